/*
 * Runs RouteSelectionController against a real document and map view, with an editor double as its
 * delegate. Each test hands the pane its routes, opens it and ends it by choosing, by cancelling
 * or by an opening that throws. A selection made on the pane's array controller has to reach the
 * map's preview, and the choice has to reach the editor. The double's log holds the order of the
 * calls, which the end state alone would not show.
 */
#include "SidePanelTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "HVExtendedArrayController.h"
#include "OutputCapture.h"
#include "SidePanels/MREditorControllerCommitting.h"
#include "SidePanels/MREditorPaneHost.h"
#include "SidePanels/RouteSelectionController.h"

#include "Platform/Foundation/Exception.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace RouteSelectionControllerTestsFile {

using namespace sidepaneltest;

// The editor that opens the pane, as the local network route editor does: it shows the pane,
// takes it away when it closes and records the route handed back.
class PickingEditor : public HVWindowControllerDelegate,
                      public MREditorPaneHost,
                      public MREditorControllerRemoving,
                      public MREditorControllerCommitting
{
public:
    void showEditorPane(QWidget *view) override
    {
        log << QStringLiteral("show");
        shown = view;
    }
    void removeEditorController(MRPanelEditorController *) override { log << QStringLiteral("remove"); }
    void commitEditorController(MRPanelEditorController *controller, const platform::ObjectPtr &context) override
    {
        log << QStringLiteral("commit");
        committedBy = controller;
        committed = context;
    }
    void windowControllerDidClose(HVWindowController *) override { log << QStringLiteral("didClose"); }

    QStringList log;
    QWidget *shown = nullptr;
    MRPanelEditorController *committedBy = nullptr;
    // Null before a commit as well as after a commit of nothing, so a test of the empty choice has
    // to look for "commit" in the log too.
    platform::ObjectPtr committed;
};

class RouteSelectionTest : public ::testing::Test, public DocumentFixture
{
protected:
    // Runs while the editor, the document and the map still exist, which closing needs: it calls
    // back into the editor. The pane is null if a test stopped before making it.
    void TearDown() override
    {
        if (pane && !pane->isClosed())
            pane->close();
    }

    // The pane as the editor opens it: the document's routes as content, then open.
    void openPane(const QList<std::shared_ptr<MRRoute>> &routes)
    {
        pane = MRPanelEditorController::paneControllerWithDelegate<RouteSelectionController>(&editor);
        pane->setContentRoutes(routes);
        pane->setDocument(std::static_pointer_cast<platform::Document>(document));
        pane->open(nullptr);
    }
    // A null route becomes an empty selection, not a list holding a null entry.
    void select(const std::shared_ptr<MRRoute> &route)
    {
        pane->routesArrayController()->setSelectedObjects(route ? platform::ObjectList{route} : platform::ObjectList());
    }

    // Declared before the pane, so destroyed after it: the pane is given the editor's bare
    // address.
    PickingEditor editor;
    std::shared_ptr<MRRoute> first = straightRoute(0);
    std::shared_ptr<MRRoute> second = straightRoute(500);
    std::shared_ptr<RouteSelectionController> pane;
};

} // namespace RouteSelectionControllerTestsFile

using namespace RouteSelectionControllerTestsFile;

TEST_F(RouteSelectionTest, TheSelectedRouteIsPreviewedAndHandedBackOnChoosing)
{
    first->setName(QStringLiteral("First"));
    second->setName(QStringLiteral("Second"));
    openPane({first, second});
    EXPECT_EQ(editor.shown, pane->contentView());
    EXPECT_EQ(pane->routesTableView()->model()->rowCount(), 2);
    EXPECT_EQ(pane->routesTableView()->model()->index(1, 0).data().toString(), QStringLiteral("Second"));

    select(second);
    EXPECT_EQ(pane->selectedRoute(), second);
    EXPECT_EQ(map.preview().previewRoute(), second);
    select(nullptr);
    EXPECT_EQ(map.preview().previewRoute(), nullptr);

    select(first);
    pane->chooseButton()->click();
    EXPECT_EQ(editor.committed, first);
    EXPECT_EQ(editor.committedBy, pane.get());
    EXPECT_TRUE(pane->isClosed());
    // The choice is handed back before the pane leaves; the close clears the preview.
    EXPECT_EQ(editor.log, (QStringList{QStringLiteral("show"), QStringLiteral("commit"), QStringLiteral("remove"),
                                       QStringLiteral("didClose")}));
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

TEST_F(RouteSelectionTest, ChoosingWithNothingSelectedHandsBackNothingAndCloses)
{
    openPane({});
    ASSERT_EQ(pane->selectedRoute(), nullptr);
    // Called directly instead of through the button, so the outcome does not depend on whether the
    // button is enabled while nothing is selected.
    pane->chooseSelection(nullptr);
    EXPECT_TRUE(editor.log.contains(QStringLiteral("commit")));
    EXPECT_EQ(editor.committed, nullptr);
    EXPECT_TRUE(pane->isClosed());
}

TEST_F(RouteSelectionTest, CancelLeavesWithoutAChoice)
{
    openPane({first, second});
    select(second);
    pane->cancelButton()->click();
    EXPECT_TRUE(pane->isClosed());
    EXPECT_FALSE(editor.log.contains(QStringLiteral("commit")));
    EXPECT_TRUE(editor.log.contains(QStringLiteral("remove")));
}

// A delegate that can show the pane but takes no choice: the pane refuses to set up.
TEST_F(RouteSelectionTest, ADelegateWithoutTheEditorsOperationsIsAFailedCheck)
{
    // Offers installContentView and removeEditorController, but neither showEditorPane nor a
    // commit.
    RecordingHost host;
    pane = MRPanelEditorController::paneControllerWithDelegate<RouteSelectionController>(&host);
    pane->setContentRoutes({first});
    OutputCapture capture;
    EXPECT_THROW(pane->open(nullptr), platform::InternalInconsistencyException);
    EXPECT_TRUE(capture.standardError().contains("showEditorPane:")) << capture.standardError().constData();
    // The host is a local of this test and gone by TearDown, which leaves the pane alone only
    // because the failed opening counts as closed.
    EXPECT_TRUE(pane->isClosed());
}
