#include "WindowSuite.h"

#include "Document/MRDocumentController.h"
#include "Document/MRDocumentMessages.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRModelItem.h"
#include "SidePanels/MapModelMergePanelController.h"

#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace KeyboardUndoTestsFile {

using namespace windowsuite;

class KeyboardUndoTest : public WindowSuiteTest
{
protected:
    // Where the keyboard's keys go: the widget that has the focus in the document's window,
    // once that window is the active one again (a menu the test opened and closed may still
    // hold the activation where no window manager hands it back).
    QWidget *focusWidget(const std::shared_ptr<MyDocument> &document)
    {
        QWidget *window = document->documentWindow();
        if (!window->isActiveWindow())
            activate(document);
        return window->focusWidget() ? window->focusWidget() : window;
    }

    // A key as the user types it: modifiers down, the key, then up again in reverse order, each
    // event passing the window's shortcuts as typed keys do.
    void type(const std::shared_ptr<MyDocument> &document, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focusWidget(document), key, modifiers);
        QCoreApplication::processEvents();
    }

    // A shortcut typed the way people often do: the modifiers are let go before the letter, so
    // the letter's release arrives without them.
    void typeLettingGoOfModifiersFirst(const std::shared_ptr<MyDocument> &document, Qt::Key key,
                                       Qt::KeyboardModifiers modifiers)
    {
        QWidget *focus = focusWidget(document);
        const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {{Qt::ControlModifier, Qt::Key_Control},
                                                                          {Qt::ShiftModifier, Qt::Key_Shift}};
        Qt::KeyboardModifiers held;
        for (const auto &[modifier, modifierKey] : modifierKeys) {
            if (modifiers & modifier) {
                held |= modifier;
                QTest::keyPress(focus, modifierKey, held);
            }
        }
        QTest::keyPress(focus, key, held);
        for (const auto &[modifier, modifierKey] : modifierKeys) {
            if (modifiers & modifier) {
                held &= ~modifier;
                QTest::keyRelease(focus, modifierKey, held);
            }
        }
        QTest::keyRelease(focus, key, Qt::NoModifier);
        QCoreApplication::processEvents();
    }

    // Whether the main menu's item shows enabled when the user opens its menu.
    static bool enabledInMenu(const QString &action)
    {
        QAction *item = menuItem(action);
        EXPECT_NE(item, nullptr) << action.toStdString();
        if (!item)
            return false;
        const QList<QMenu *> path = menuPath(item);
        for (QMenu *menu : path) {
            menu->popup(QPoint(10, 10));
            waitUntil([menu] { return menu->isVisible(); }, 1000);
        }
        const bool enabled = item->isEnabled();
        for (auto menu = path.rbegin(); menu != path.rend(); ++menu)
            (*menu)->hide();
        QCoreApplication::processEvents();
        return enabled;
    }

    static void hover(MapView *map, QPoint point)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(point), QPointF(map->mapToGlobal(point)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &event);
    }

    // Route ▸ Place Way Points and two clicks, then Route ▸ Lay Out Sections and a click on each
    // way point: the section between them, in the document and selected.
    std::shared_ptr<MRSection> layOutSection(const std::shared_ptr<MyDocument> &document)
    {
        EXPECT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
        clickMap(document, {200, 300});
        clickMap(document, {500, 300});
        const auto model = document->modelController();
        EXPECT_EQ(model->wayPoints().size(), 2);
        if (model->wayPoints().size() != 2)
            return nullptr;
        const auto from = model->wayPoints().at(0);
        const auto to = model->wayPoints().at(1);
        MapView *map = document->mapView();
        EXPECT_TRUE(waitUntil([&] {
            const auto visible = map->visibleElements().visibleWayPoints();
            return visible && visible->contains(from) && visible->contains(to);
        }));
        EXPECT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
        EXPECT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
        for (const auto &wayPoint : {from, to}) {
            const QPoint point = mapPointForPlace(map, wayPoint->geoPosition());
            hover(map, point);
            clickMap(document, point);
        }
        EXPECT_EQ(model->sections().size(), 1);
        return model->sections().isEmpty() ? nullptr : model->sections().first();
    }

    // The map's tool segment in the window's status line.
    static platform::SegmentedControl *modeTools(const std::shared_ptr<MyDocument> &document)
    {
        auto *tools = document->documentWindow()->findChild<platform::SegmentedControl *>(QStringLiteral("mapViewModeTools"));
        EXPECT_NE(tools, nullptr);
        return tools;
    }

    void undoAndRedoKeepTheToolAndTheHistory(bool selectionToolFirst);

    // File ▸ Save As to the path, File ▸ Close, then File ▸ Open of the path: the document as
    // the file holds it.
    std::shared_ptr<MyDocument> saveCloseAndReopen(std::shared_ptr<MyDocument> document, const QString &path)
    {
        EXPECT_TRUE(choose(QStringLiteral("saveDocumentAs:")));
        EXPECT_TRUE(answerFileDialog(QStringLiteral("savePanel"), path));
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0 && !document->isDocumentEdited(); }));
        EXPECT_TRUE(choose(QStringLiteral("performClose:")));
        EXPECT_TRUE(waitUntil([&] { return document->isClosed(); }));
        document.reset();
        EXPECT_TRUE(choose(QStringLiteral("openDocument:")));
        EXPECT_TRUE(answerFileDialog(QStringLiteral("openPanel"), path));
        std::shared_ptr<MyDocument> reopened;
        EXPECT_TRUE(waitUntil([&] {
            reopened = std::dynamic_pointer_cast<MyDocument>(
                MRDocumentController::sharedMRDocumentController()->documentForURL(QUrl::fromLocalFile(path)));
            return reopened && reopened->documentWindow() && reopened->documentWindow()->isVisible();
        }));
        if (reopened) {
            EXPECT_TRUE(reopened->loader().integrityReport().isEmpty()) << reopened->loader().integrityReport().toStdString();
        }
        return reopened;
    }

    static bool showsSection(MapView *map, const std::shared_ptr<MRSection> &section)
    {
        const auto visible = map->visibleElements().visibleSections();
        return visible && visible->contains(section);
    }

    static QString zoomToolMessage()
    {
        return platform::Bundle::main().stringsTable(QStringLiteral("Localizable")).value(QStringLiteral("zoomToolMessageText"));
    }
};

// After a section was laid out, the user's keys for Undo and Redo take it out and bring it
// back while the map keeps its tool (the one taken with its key, or the section tool itself),
// whichever order the fingers leave the keys in. Undone once more, zoomed in and out with the
// keys and the Select tool clicked, Redo still brings the section back whole; the Edit menu then
// offers what is left to undo and redo, and the file saved then holds the section.
void KeyboardUndoTest::undoAndRedoKeepTheToolAndTheHistory(bool selectionToolFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto model = document->modelController();
    MapView *map = document->mapView();
    const auto section = layOutSection(document);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsSection(map, section); }));
    const auto from = section->startWayPoint();
    const auto to = section->endWayPoint();

    activate(document);
    map->setFocus();
    if (selectionToolFirst)
        type(document, Qt::Key_S);
    const unsigned long tool = selectionToolFirst ? MapView::MVSelectionMode : MapView::MVLayoutSectionMode;
    const int segment = selectionToolFirst ? 0 : 4;
    ASSERT_EQ(map->interactionMode(), tool);
    QLabel *status = document->messages().statusTextField();
    ASSERT_NE(status, nullptr);

    for (const bool modifiersFirst : {false, true}) {
        SCOPED_TRACE(modifiersFirst ? "modifiers let go first" : "modifiers let go last");
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            if (modifiersFirst)
                typeLettingGoOfModifiersFirst(document, key, modifiers);
            else
                type(document, key, modifiers);
        };
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return model->sections().isEmpty(); }));
        EXPECT_EQ(map->interactionMode(), tool);
        EXPECT_EQ(modeTools(document)->selectedSegment(), segment);
        EXPECT_NE(status->text(), zoomToolMessage());

        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitUntil([&] { return model->sections().size() == 1; }));
        EXPECT_EQ(map->interactionMode(), tool);
        EXPECT_EQ(modeTools(document)->selectedSegment(), segment);
        EXPECT_NE(status->text(), zoomToolMessage());
    }
    ASSERT_EQ(model->sections().size(), 1);
    ASSERT_EQ(model->sections().first(), section);

    type(document, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return model->sections().isEmpty(); }));
    const int level = map->zoomLevel();
    QTest::keySequence(focusWidget(document), QKeySequence(QKeySequence::ZoomIn));
    ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() != level; }));
    QTest::keySequence(focusWidget(document), QKeySequence(QKeySequence::ZoomOut));
    ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() == level; }));
    QToolButton *select = modeTools(document)->segmentButton(0);
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(select, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(map->interactionMode(), MapView::MVSelectionMode);
    EXPECT_TRUE(enabledInMenu(QStringLiteral("redo:")));

    type(document, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return model->sections().size() == 1; }));
    EXPECT_EQ(model->sections().first(), section);
    EXPECT_EQ(section->startWayPoint(), from);
    EXPECT_EQ(section->endWayPoint(), to);
    EXPECT_EQ(model->wayPoints().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return showsSection(map, section); }));
    EXPECT_TRUE(enabledInMenu(QStringLiteral("undo:")));
    EXPECT_FALSE(enabledInMenu(QStringLiteral("redo:")));

    model.reset();
    const auto reopened = saveCloseAndReopen(std::move(document), folder.filePath(QStringLiteral("Keys.trail")));
    ASSERT_NE(reopened, nullptr);
    const auto opened = reopened->modelController();
    EXPECT_EQ(opened->wayPoints().size(), 2);
    ASSERT_EQ(opened->sections().size(), 1);
    EXPECT_EQ(opened->sections().first()->trackPointCount(), 2u);
}

TEST_F(KeyboardUndoTest, UndoAndRedoKeysKeepTheSelectionToolAndTheHistory)
{
    undoAndRedoKeepTheToolAndTheHistory(true);
}

TEST_F(KeyboardUndoTest, UndoAndRedoKeysKeepTheSectionToolAndTheHistory)
{
    undoAndRedoKeepTheToolAndTheHistory(false);
}

// With the Tracks panel shown in a new document (the panel then watches the map's clicks), a
// section laid out through the Route menu is undone and redone with the keys, with the focus
// left on the map where the clicks put it and with the focus in the panel's list, whichever
// order the fingers leave the keys in: the map and the panel show the section gone and back,
// the map keeps its tool, the Edit menu offers Undo and Redo while there is something to take
// back or bring back, and the file saved then holds the section.
TEST_F(KeyboardUndoTest, UndoAndRedoKeysWorkWithTheTracksPanelShown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        const char *name;
        bool focusInList;
        bool modifiersFirst;
    } cases[] = {
        {"focus on the map, modifiers let go first", false, true},
        {"focus on the map, modifiers let go last", false, false},
        {"focus in the panel's list, modifiers let go first", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto press = [&](const std::shared_ptr<MyDocument> &document, Qt::KeyboardModifiers modifiers) {
            if (c.modifiersFirst)
                typeLettingGoOfModifiersFirst(document, Qt::Key_Z, modifiers);
            else
                type(document, Qt::Key_Z, modifiers);
        };
        auto document = newDocument();
        ASSERT_NE(document, nullptr);
        std::shared_ptr<DocumentSourceController> sources;
        ASSERT_TRUE(waitUntil([&] {
            sources = document->panelHost().sourceController();
            return sources && !sources->isClosed() && sources->view()->isVisible();
        }));
        QTest::mouseClick(sources->tracksButton(), Qt::LeftButton);
        MapModelMergePanelController *merge = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            merge = dynamic_cast<MapModelMergePanelController *>(sources->mapModelMergeEditor());
            return merge && merge->mergeSectionsTableView() && merge->mergeSectionsTableView()->isVisible();
        }));
        ASSERT_TRUE(waitForWindowToSettle(document));
        QTableView *list = merge->mergeSectionsTableView();

        auto model = document->modelController();
        MapView *map = document->mapView();
        const auto section = layOutSection(document);
        ASSERT_NE(section, nullptr);
        // The panel lists the new section and marks it on the map with a band of its own.
        const auto listed = [&] {
            const auto items = merge->modelItems();
            return std::any_of(items.cbegin(), items.cend(), [&](const auto &item) { return item->section() == section; });
        };
        const auto marked = [&] {
            const auto &markers = map->markers().allMarkers();
            return std::any_of(markers.cbegin(), markers.cend(),
                               [&](const auto &marker) { return marker->representedObject() == section; });
        };
        ASSERT_TRUE(waitUntil([&] { return showsSection(map, section) && listed() && marked(); }));
        EXPECT_TRUE(enabledInMenu(QStringLiteral("undo:")));
        if (c.focusInList)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, {20, 10});

        press(document, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return model->sections().isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return !showsSection(map, section) && !listed() && !marked(); }));
        EXPECT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
        EXPECT_TRUE(enabledInMenu(QStringLiteral("redo:")));
        press(document, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitUntil([&] { return model->sections().size() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return showsSection(map, section) && listed() && marked(); }));
        EXPECT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
        EXPECT_TRUE(enabledInMenu(QStringLiteral("undo:")));
        EXPECT_FALSE(enabledInMenu(QStringLiteral("redo:")));

        model.reset();
        const auto reopened = saveCloseAndReopen(
            std::move(document), folder.filePath(QStringLiteral("Tracks%1.trail").arg(&c - cases)));
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->modelController()->wayPoints().size(), 2);
        EXPECT_EQ(reopened->modelController()->sections().size(), 1);
        ASSERT_TRUE(choose(QStringLiteral("performClose:")));
        EXPECT_TRUE(waitUntil([&] { return reopened->isClosed(); }));
    }
}

} // namespace KeyboardUndoTestsFile
