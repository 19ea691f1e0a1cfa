/*
 * Tests the controller that switches a document's side area between the diary, the routes and the
 * merge editor. Most tests put a panel index into the user defaults, open the controller through
 * the fixture and then check which browser exists, which button is down and which index is stored.
 * The defaults are shared by the whole process, so an index stored in one step is what the next
 * opening reads. The fixture's factory counts the diaries it makes and holds its browsers weakly,
 * which lets a test see when one has been let go.
 */
#include "DefaultsFileReader.h"
#include "SourcesPaneTestSupport.h"

#include "HVViewStyle.h"

#include <gtest/gtest.h>

namespace DocumentSourceControllerTestsFile {

using namespace sidepaneltest;
using namespace sourcespanetest;

class DocumentSourceControllerTest : public ::testing::Test, public SourcesFixture
{
public:
    static qint64 storedIndex()
    {
        return platform::UserDefaults::standard().integerForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }
    static QList<bool> buttonStates(const DocumentSourceController &sources)
    {
        return {sources.activitiesButton()->isChecked(), sources.routesButton()->isChecked(),
                sources.tracksButton()->isChecked()};
    }
    static void click(QPushButton *button) { button->click(); }
};

} // namespace DocumentSourceControllerTestsFile

using namespace DocumentSourceControllerTestsFile;

TEST_F(DocumentSourceControllerTest, OpensOnThePanelChosenLast)
{
    enum Shown { Diary, Routes, Tracks, Nothing };
    // Each row gives the stored value, the panel it should open and the index left behind. The
    // first row has an invalid variant for "nothing chosen yet" and expects the diary with index
    // 0.
    const struct
    {
        QVariant stored;
        Shown shown;
        QList<bool> buttons;
        qint64 storedAfter;
    } cases[] = {
        {QVariant(), Diary, {true, false, false}, 0},
        {1, Routes, {false, true, false}, 1},
        {2, Tracks, {false, false, true}, 2},
        // An index without a panel shows nothing and stays stored: the user picks a panel.
        {7, Nothing, {false, false, false}, 7},
        {-1, Nothing, {false, false, false}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Has to be stored before openSources(), because the panel is chosen while opening.
        platform::UserDefaults::standard().setObject(c.stored, DocumentSourceController::IndexOfDefaultViewKey);
        const auto sources = openSources();
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources->diaryBrowser() != nullptr, c.shown == Diary);
        EXPECT_EQ(sources->routesBrowser() != nullptr, c.shown == Routes);
        EXPECT_EQ(sources->mapModelMergeEditor() != nullptr, c.shown == Tracks);
        EXPECT_EQ(buttonStates(*sources), c.buttons);
        EXPECT_EQ(storedIndex(), c.storedAfter);
        // The strip comes with a browser: for 7 and -1 there is no browser, so there must be no
        // strip either.
        auto *strip = sources->contentArea()->findChild<HVBackgroundView *>(QStringLiteral("sourceTitleStrip"));
        EXPECT_EQ(strip != nullptr, c.shown != Nothing);

        // A button still brings a panel after an invalid index.
        click(sources->routesButton());
        EXPECT_NE(sources->routesBrowser(), nullptr);
        EXPECT_EQ(storedIndex(), 1);
        // Closes this row's panel so that the next row opens a new one. The click above has stored
        // 1, which the next row overwrites with its own value.
        document->panelHost().closePanelControllers(document->panelHost().activePanelControllers());
    }
}

TEST_F(DocumentSourceControllerTest, TheBrowsersViewSitsUnderATitleStrip)
{
    platform::UserDefaults::standard().setObject(1, DocumentSourceController::IndexOfDefaultViewKey);
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    auto *strip = sources->contentArea()->findChild<HVBackgroundView *>(QStringLiteral("sourceTitleStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), DocumentSourceController::TitleStripHeight);
    EXPECT_EQ(strip->gradientType(), 1u);
    EXPECT_EQ(strip->borderEdges(), 40u);
    EXPECT_EQ(strip->borderColor(), HVViewStyle::sharedDefaultStyle()->paneFrameColor());

    // Switching leaves one strip, over the new browser.
    click(sources->tracksButton());
    // Searches for all strips, since findChild would not notice one left over from the routes
    // browser.
    EXPECT_EQ(sources->contentArea()->findChildren<HVBackgroundView *>(QStringLiteral("sourceTitleStrip")).size(), 1);
}

TEST_F(DocumentSourceControllerTest, ChoosingAPanelStoresItAndChoosingItAgainKeepsItsBrowser)
{
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    // Opening has made the first diary; the count of 2 further down builds on this.
    ASSERT_EQ(factory->diariesMade, 1);

    click(sources->routesButton());
    EXPECT_EQ(storedIndex(), 1);
    // Looks at the file on disk as well: the helper writes the defaults out and lets Python read
    // them, so a value kept only in memory would not pass.
    EXPECT_EQ(defaultsFileAsPythonReadsIt(QStringLiteral("d['%1']").arg(DocumentSourceController::IndexOfDefaultViewKey)),
              QStringLiteral("1"));
    EXPECT_TRUE(factory->diary.expired()); // closed and let go
    RoutesBrowserController *routes = sources->routesBrowser();
    ASSERT_NE(routes, nullptr);
    // Gives the browser a state of its own. If choosing the panel again built a new browser, this
    // selection would be lost.
    routes->routesArrayController()->setSelectedObjects({abc});

    click(sources->routesButton());
    // No route is named and the routes panel is already open, so both the browser and its
    // selection have to stay.
    sources->showRoute(nullptr);
    EXPECT_EQ(sources->routesBrowser(), routes);
    EXPECT_EQ(routes->selectedRoute(), abc);
    EXPECT_EQ(buttonStates(*sources), (QList<bool>{false, true, false}));

    sources->showRoute(ab);
    EXPECT_EQ(sources->routesBrowser(), routes);
    EXPECT_EQ(routes->selectedRoute(), ab);

    click(sources->activitiesButton());
    // The first diary was let go on leaving its panel, so coming back makes another: 1 + 1 = 2.
    EXPECT_EQ(factory->diariesMade, 2);
    EXPECT_EQ(storedIndex(), 0);
    EXPECT_EQ(sources->routesBrowser(), nullptr);
}

TEST_F(DocumentSourceControllerTest, TheRouteOfTheActivityLookedAtLastIsSelectedInTheRoutesPanel)
{
    // Each row starts with ab as the route selected last. Only an activity whose route belongs to
    // this document replaces it, which is abc in the first row; an unknown identifier, an empty
    // one or no activity at all leaves ab.
    const struct
    {
        const char *name;
        std::shared_ptr<ASActivity> activity;
        QString expected;
    } cases[] = {
        {"route of this document", std::make_shared<RouteActivity>(abc->identifier()), abc->identifier()},
        {"route of another document", std::make_shared<RouteActivity>(QStringLiteral("elsewhere")), ab->identifier()},
        {"activity without route", std::make_shared<RouteActivity>(QString()), ab->identifier()},
        {"nothing selected", nullptr, ab->identifier()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        document->model().setLastSelectedRouteIdentifier(ab->identifier());
        // With no index stored the diary opens first, and it is the diary's activity that the
        // routes panel has to take into account.
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
        factory->nextActivity = c.activity;
        const auto sources = openSources();
        ASSERT_NE(sources, nullptr);
        ASSERT_NE(sources->diaryBrowser(), nullptr);

        // Leaves the diary for the routes panel without naming a route, so the choice falls to the
        // activity or to the identifier stored in the model.
        sources->showRoute(nullptr);
        EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), c.expected);
        ASSERT_NE(sources->routesBrowser(), nullptr);
        const auto selected = sources->routesBrowser()->selectedRoute();
        EXPECT_EQ(selected ? selected->identifier() : QString(), c.expected);
        document->panelHost().closePanelControllers(document->panelHost().activePanelControllers());
    }
}

TEST_F(DocumentSourceControllerTest, AnActivityIsSelectedOnceTheDiaryHadTimeToLoad)
{
    // Starts on the routes panel, so that showActivity() has to bring up a new diary first.
    platform::UserDefaults::standard().setObject(1, DocumentSourceController::IndexOfDefaultViewKey);
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    const auto activity = std::make_shared<RouteActivity>(QString());

    sources->showActivity(activity);
    // The locked pointer keeps the diary alive after it is closed, so its counter can still be
    // read at the end.
    const auto diary = factory->diary.lock();
    ASSERT_NE(diary, nullptr);
    EXPECT_EQ(sources->currentPanelIndex(), DocumentSourceController::ActivitiesPanelIndex);
    // The selection is put off: it has not happened before the clock moves, and 0.2 seconds later
    // it has happened once.
    EXPECT_EQ(diary->selections, 0);
    advance(0.2);
    EXPECT_EQ(diary->selections, 1);
    EXPECT_EQ(diary->activity, activity);

    // A diary closed before its turn is asked nothing.
    sources->showActivity(activity);
    // Leaves the diary while the second selection is still waiting. The count stays 1 because the
    // waiting call must not reach a closed diary.
    click(sources->routesButton());
    advance(0.2);
    EXPECT_EQ(diary->selections, 1);
}

TEST_F(DocumentSourceControllerTest, DisposingClosesTheBrowserShown)
{
    platform::UserDefaults::standard().setObject(2, DocumentSourceController::IndexOfDefaultViewKey);
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    // Held strongly, since isClosed() is asked after the controller has dropped its browser.
    const auto merge = factory->merge.lock();
    ASSERT_NE(merge, nullptr);
    ASSERT_FALSE(merge->isClosed());
    sources->dispose();
    EXPECT_TRUE(merge->isClosed());
    EXPECT_EQ(sources->mapModelMergeEditor(), nullptr);
}
