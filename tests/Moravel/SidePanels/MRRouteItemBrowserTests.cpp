/*
 * Exercises a browser of route items that is open on the fixture's document: filling its list,
 * looking items up, checking, selecting, and undoing changes. Selecting an item ends in a preview
 * route on the document's map, but by way of delayed steps, so tests call advance() to let the
 * fixture's time pass before they look. Removals, additions and property changes go through the
 * document's undo manager and are checked in both directions. SetUp() opens the browser and
 * TearDown() closes it, which is also fine for a test that closed it itself.
 */
#include "SidePanelTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Exception.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace MRRouteItemBrowserTestsFile {

using namespace sidepaneltest;
using Routes = QList<std::shared_ptr<MRRoute>>;

// A browser with a plain content view, whose modifier keys the test holds down.
class TestBrowser : public MRRouteItemBrowser
{
public:
    using MRRouteItemBrowser::MRRouteItemBrowser;

    QString windowNibName() const override { return QStringLiteral("TestBrowser"); }
    // Answers from the field below instead of the keyboard, so a test can hold down Option without
    // any key event.
    quint64 currentModifierFlags() const override { return modifierFlags; }

    quint64 modifierFlags = 0;

protected:
    // An empty widget is all the content these tests need; they work on items and selection, not
    // on controls.
    void loadWindow() override { setCentralWidget(new QWidget); }
};

// The identifier and the offset are independent: two routes may share a name and lie apart, which
// is how the tests tell a match by identifier from a match by position.
std::shared_ptr<MRRoute> namedRoute(const QString &identifier, double offset = 0)
{
    auto route = straightRoute(offset);
    route->setIdentifier(identifier);
    return route;
}

std::shared_ptr<MRImportItem> itemWithRoute(const std::shared_ptr<MRRoute> &route)
{
    auto item = MRImportItem::importItem();
    item->setRoute(route);
    return item;
}

class MRRouteItemBrowserTest : public ::testing::Test, public DocumentFixture
{
public:
    void SetUp() override
    {
        browser = MRPanelEditorController::paneControllerWithDelegate<TestBrowser>(document.get());
        browser->open(nullptr);
    }
    void TearDown() override { browser->close(); }

    // Lists the identifiers of the routes, not those of the items. Every item passed in must have
    // a route, since it is dereferenced unchecked.
    QStringList identifiers(const MRRouteItemBrowser::RouteItemList &items) const
    {
        QStringList list;
        for (const auto &item : items)
            list << item->route()->identifier();
        return list;
    }

    std::shared_ptr<TestBrowser> browser;
};

} // namespace MRRouteItemBrowserTestsFile

using namespace MRRouteItemBrowserTestsFile;

TEST_F(MRRouteItemBrowserTest, RefillingFromRoutesChecksTheOnlyRouteOrTheSelectedOnes)
{
    const auto a = namedRoute("a");
    const auto b = namedRoute("b", 200);
    const auto sameAsA = namedRoute("a", 400);
    struct Case
    {
        Routes routes;
        Routes selected;
        QStringList listed;
        QStringList checked;
    };
    // A single route is checked without being selected; with several, only selected ones are. In
    // the last case sameAsA repeats the identifier "a" and is dropped, so three routes give two
    // items. Selecting the dropped route checks nothing, not even the listed item with the same
    // identifier.
    for (const Case &c : {
             Case{{a}, {}, {"a"}, {"a"}},
             Case{{a, b}, {b}, {"a", "b"}, {"b"}},
             Case{{a, b}, {}, {"a", "b"}, {}},
             Case{{a, sameAsA, b}, {sameAsA}, {"a", "b"}, {}},
         }) {
        // The list is not emptied between the cases: each call replaces what the case before has
        // left.
        browser->setContentForRoutes(c.routes, c.selected);
        EXPECT_EQ(identifiers(browser->routeItems()), c.listed);
        EXPECT_EQ(identifiers(browser->checkedRouteItems()), c.checked);
        EXPECT_EQ(browser->hasCheckedRouteItems(), !c.checked.isEmpty());
    }
    EXPECT_TRUE(browser->routeItems().first()->isPublic());

    // No routes leave the list as it is.
    browser->setContentForRoutes({}, {a});
    // The list is still that of the last case. An empty list of routes therefore cannot be used to
    // clear the browser.
    EXPECT_EQ(identifiers(browser->routeItems()), (QStringList{"a", "b"}));
    // A route already listed is not added again.
    EXPECT_EQ(browser->addRouteItemWithRoute(namedRoute("b"), true), nullptr);
}

// Every query has an answer for an empty list, null or false, so callers need not check the list
// first.
TEST_F(MRRouteItemBrowserTest, AnEmptyListHasNothingCheckedNorSelected)
{
    EXPECT_TRUE(browser->routeItems().isEmpty());
    EXPECT_TRUE(browser->checkedRouteItems().isEmpty());
    EXPECT_FALSE(browser->hasCheckedRouteItems());
    EXPECT_EQ(browser->selectedRouteItem(), nullptr);
    EXPECT_EQ(browser->selectedRoute(), nullptr);
    EXPECT_FALSE(browser->hasSingleSelectedRouteItem());
}

TEST_F(MRRouteItemBrowserTest, LookUpsFindTheFirstMatchingItem)
{
    const auto first = itemWithRoute(namedRoute("r1"));
    // With an empty identifier on a listed item, a plain comparison would find it when asked for
    // an empty string. The lookup below must return null all the same.
    first->setIdentifier(QString());
    const auto second = itemWithRoute(namedRoute("r2", 5000));
    second->setIdentifier(QStringLiteral("file.gpx"));
    second->setDate(platform::Date(1000));
    browser->addRouteItems({first, second});

    EXPECT_EQ(browser->routeItemWithIdentifier(QStringLiteral("file.gpx")), second);
    EXPECT_EQ(browser->routeItemWithIdentifier(QString()), nullptr); // empty identifiers never match
    EXPECT_EQ(browser->routeItemWithRouteIdentifier(QStringLiteral("r1")), first);
    EXPECT_EQ(browser->routeItemWithDate(platform::Date(1000)), second);
    // A missing date finds nothing, even though the list has items.
    EXPECT_EQ(browser->routeItemWithDate(std::nullopt), nullptr);
    // Within 50 m of the first item's route.
    EXPECT_EQ(browser->routeItemWithMatchingRoute(straightRoute(10)), first);
    // Matching has a limit: the nearest route is not returned when it is too far away.
    EXPECT_EQ(browser->routeItemWithMatchingRoute(straightRoute(20000)), nullptr);
    EXPECT_EQ(browser->routeItemWithMatchingRoute(nullptr), nullptr);
}

TEST_F(MRRouteItemBrowserTest, ABurstOfAdditionsIsReloadedOnceAndTheFirstItemSelected)
{
    // Otherwise the array controller could select the items as they are inserted, and the
    // selection would not show when the reload happens.
    browser->routeItemsArrayController()->setSelectsInsertedObjects(false);
    QSignalSpy announcements(browser.get(), &MRRouteItemBrowser::hasCheckedRouteItemsChanged);
    for (int i = 0; i < 3; ++i)
        browser->addRouteItem(itemWithRoute(namedRoute(QString::number(i), i * 1000)));
    EXPECT_EQ(browser->selectedRouteItem(), nullptr);
    // Still too early: the reload comes somewhere between 0.05 and 0.15 s after the additions.
    advance(0.05);
    EXPECT_EQ(browser->selectedRouteItem(), nullptr);

    advance(0.1);
    ASSERT_NE(browser->selectedRouteItem(), nullptr);
    EXPECT_EQ(browser->selectedRouteItem(), browser->routeItems().first());
    // A lower bound, because the number of announcements is not part of the promise.
    EXPECT_GE(announcements.count(), 1);

    // The selected item's route becomes the preview 0.1 s after the selection, not before.
    advance(0.09);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // Counted from the step that made the selection, 0.09 s falls short of the delay and 0.09 +
    // 0.02 = 0.11 s is past it.
    advance(0.02);
    EXPECT_EQ(document->map().previewRoute(), browser->routeItems().first()->route());
}

// The browser compares the item with the one it previewed last when the delay has run out, not at
// each change of selection. A preview that someone else has set meanwhile survives as long as the
// item is the same.
TEST_F(MRRouteItemBrowserTest, TheSameItemSelectedAgainLeavesThePreviewAlone)
{
    const auto a = itemWithRoute(namedRoute("a"));
    const auto b = itemWithRoute(namedRoute("b", 1000));
    browser->addRouteItems({a, b});
    browser->setSelectedRouteItem(a);
    advance(0.2);
    EXPECT_EQ(document->map().previewRoute(), a->route());

    const auto other = straightRoute(3000);
    document->map().setPreviewRoute(other);
    // No time passes between these two calls, so the empty selection is never acted on. By the
    // time the delay is over, a is selected again and the preview stays at the other route.
    browser->setSelectedRouteItem(nullptr);
    browser->setSelectedRouteItem(a);
    advance(0.2);
    EXPECT_EQ(document->map().previewRoute(), other);

    browser->setSelectedRouteItemWithRoute(b->route());
    advance(0.2);
    EXPECT_EQ(browser->selectedRouteItem(), b);
    EXPECT_EQ(document->map().previewRoute(), b->route());

    // No item: no preview.
    browser->setSelectedRouteItemWithRoute(straightRoute());
    // A route that belongs to no item clears the selection instead of leaving b selected, and the
    // preview follows after the delay.
    advance(0.2);
    EXPECT_EQ(browser->selectedRouteItem(), nullptr);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

TEST_F(MRRouteItemBrowserTest, AnOptionClickOnOneCheckBoxSetsEveryItem)
{
    browser->setContentForRoutes({namedRoute("a"), namedRoute("b", 1000), namedRoute("c", 2000)}, {});
    const auto items = browser->routeItems();
    QSignalSpy announcements(browser.get(), &MRRouteItemBrowser::hasCheckedRouteItemsChanged);

    browser->modifierFlags = platform::ModifierFlagOption;
    // The new value of the clicked box is copied to all items; they are not toggled one by one.
    // Checking the middle one checks all three, and unchecking the first one below clears all
    // three.
    items.at(1)->setChecked(true);
    EXPECT_EQ(browser->checkedRouteItems(), items);
    EXPECT_GE(announcements.count(), 1);
    items.at(0)->setChecked(false);
    EXPECT_TRUE(browser->checkedRouteItems().isEmpty());

    // With Command as well, or without Option, only the one box changes.
    for (quint64 flags : {quint64(platform::ModifierFlagOption | platform::ModifierFlagCommand), quint64(0)}) {
        browser->modifierFlags = flags;
        items.at(2)->setChecked(true);
        EXPECT_EQ(browser->checkedRouteItems(), MRRouteItemBrowser::RouteItemList{items.at(2)}) << flags;
        // Done with the same keys still held, so just this box is cleared and the next round
        // starts with nothing checked.
        items.at(2)->setChecked(false);
    }
}

// The undo step has to keep the item itself, not a copy, since the test compares pointers. Adding
// is the mirror image: its undo removes the item again.
TEST_F(MRRouteItemBrowserTest, UndoingARemovalAddsBackTheSameItem)
{
    const auto item = itemWithRoute(namedRoute("a"));
    browser->addRouteItem(item);
    browser->undoableRemoveRouteItem(item);
    EXPECT_TRUE(browser->routeItems().isEmpty());

    const auto undoManager = document->hvUndoManager();
    undoManager->undo();
    ASSERT_EQ(browser->routeItems().size(), 1);
    EXPECT_EQ(browser->routeItems().first(), item);
    // Leaves the list empty, which the undoable addition below starts from.
    undoManager->redo();
    EXPECT_TRUE(browser->routeItems().isEmpty());

    browser->undoableAddRouteItem(item);
    EXPECT_EQ(browser->routeItems().size(), 1);
    undoManager->undo();
    EXPECT_TRUE(browser->routeItems().isEmpty());
}

TEST_F(MRRouteItemBrowserTest, UndoingAPropertyChangeRestoresTheValuesAndTheirPreview)
{
    const auto oldWorkout = std::make_shared<MRWorkout>();
    const auto oldRoute = namedRoute("old");
    const auto item = itemWithRoute(oldRoute);
    item->setWorkout(oldWorkout);
    browser->addRouteItem(item);

    const auto newWorkout = std::make_shared<MRWorkout>();
    const auto newRoute = namedRoute("new", 1000);
    // The values are given by property name, and one call is one undo step: a single undo() brings
    // back both the workout and the route.
    browser->undoableSetPropertiesForRouteItem(
        {{QStringLiteral("workout"), platform::toVariant(newWorkout)}, {QStringLiteral("route"), platform::toVariant(newRoute)}},
        item);
    EXPECT_EQ(item->workout(), newWorkout);
    EXPECT_EQ(item->route(), newRoute);
    // No advance() is needed here: a changed route is previewed at once, unlike one that comes
    // with a selection.
    EXPECT_EQ(document->map().previewRoute(), newRoute);

    document->hvUndoManager()->undo();
    EXPECT_EQ(item->workout(), oldWorkout);
    EXPECT_EQ(item->route(), oldRoute);
    EXPECT_EQ(document->map().previewRoute(), oldRoute);

    // A value that was nil before is not put back.
    const auto bare = MRImportItem::importItem();
    // The item was never added to the browser, so the change does not depend on its being listed.
    // It had no workout before, and undo therefore leaves the new one in place.
    browser->undoableSetPropertiesForRouteItem({{QStringLiteral("workout"), platform::toVariant(newWorkout)}}, bare);
    document->hvUndoManager()->undo();
    EXPECT_EQ(bare->workout(), newWorkout);
}

TEST_F(MRRouteItemBrowserTest, AClosedBrowserTakesNoItemsAndPreviewsNothing)
{
    browser->addRouteItem(itemWithRoute(namedRoute("a")));
    // Long enough for both delays in a row, the reload that selects the item and then the preview.
    advance(0.3);
    ASSERT_NE(document->map().previewRoute(), nullptr);

    browser->close();
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // Adding to a closed browser is ignored without an exception, so late results of an import may
    // still arrive.
    browser->addRouteItems({itemWithRoute(namedRoute("b", 1000))});
    EXPECT_TRUE(browser->routeItems().isEmpty()); // the content went with the dispose
    EXPECT_TRUE(browser->selectedRouteItems().isEmpty());
}

// Updating the data sources is left to subclasses: the base throws instead of doing nothing, so a
// subclass that calls it must supply its own version.
TEST_F(MRRouteItemBrowserTest, TheBaseHasNoDataSource)
{
    EXPECT_THROW(browser->updateDataSourcesWithError(nullptr), platform::InternalInconsistencyException);
    EXPECT_EQ(browser->selectedWorkout(), nullptr);
    EXPECT_EQ(browser->modelController(), document->modelController());
}
