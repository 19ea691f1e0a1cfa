/*
 * Exercises the diary browser panel together with the document, the activity store and the stored
 * defaults. Cases on the DiaryBrowserTest fixture put activities into the store with entry(), open
 * the panel, change filters or the selection, and then compare the list, the model, the map or the
 * messages the document collected. Filters and the last selection outlive a panel, so several
 * cases close and reopen it to see what returns. Some effects of a selection come late, and
 * advance() lets the given seconds pass before they are checked.
 */
#include "DiaryBrowserTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "HVActionToolbarItem.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRWorkoutLap.h"
#include "Diary/WorkoutLapCell.h"
#include "SidePanels/DefaultsFileReader.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UndoManager.h"

#include <QTableView>

using namespace diarybrowsertest;

namespace DiaryBrowserControllerTestsFile {

// The item carries nothing but the action name, so the answer depends on that name and on what the
// panel has selected at this moment.
bool enabled(DiaryBrowserController &panel, const QString &action)
{
    HVActionToolbarItem item(QStringLiteral("item"));
    item.setAction(action);
    return panel.validateUserInterfaceItem(&item);
}

QStringList titlesOf(const QList<std::shared_ptr<ASActivity>> &activities)
{
    QStringList titles;
    for (const auto &activity : activities)
        titles << activity->title();
    return titles;
}

void name(const std::shared_ptr<ASActivity> &activity, const QString &title)
{
    activity->setValueForKey(title, QStringLiteral("title"));
}

} // namespace DiaryBrowserControllerTestsFile

using namespace DiaryBrowserControllerTestsFile;

// ---- The list and its filters ----

TEST_F(DiaryBrowserTest, ListsEveryDiaryNewestFirstAndTheDiaryFilterKeepsOneDiary)
{
    // A second diary beside the one of the fixture, which entry() uses when no diary is passed.
    const auto cycling = store->addDiaryWithSportKind(1, store->activeAthlete());
    ASSERT_TRUE(cycling);
    // The entries are created out of date order, so the order of creation cannot pass for newest
    // first.
    const auto run = entry(QStringLiteral("2024-05-10T08:00:00"));
    const auto ride = entry(QStringLiteral("2024-05-12T08:00:00"), cycling);
    const auto older = entry(QStringLiteral("2024-05-01T08:00:00"));
    // The same title in both diaries: the diary itself decides.
    name(run, QStringLiteral("Morning"));
    name(ride, QStringLiteral("Morning"));
    name(older, QStringLiteral("Older"));
    openPanel();
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{ride, run, older}));

    applyFilters({{QStringLiteral("diary"), platform::toVariant(diary)}});
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{run, older}));
    // Applying a filter under the same key replaces the earlier one. If both diaries were required
    // together, nothing would be listed.
    applyFilters({{QStringLiteral("diary"), platform::toVariant(cycling)}});
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{ride}));
}

TEST_F(DiaryBrowserTest, CalendarFiltersStartAtTheMondayNoonOfTheWeekSoManyWeeksBack)
{
    // Wednesday 15 May 2024: ten weeks back is Wednesday 6 March, whose week starts on
    // Monday 4 March at noon.
    EXPECT_EQ(DiaryBrowserController::calendarLimitForValue(QStringLiteral("tenWeeksBack"), platform::Date::now()),
              dateAt(QStringLiteral("2024-03-04T12:00:00")));
    // Twenty-six weeks before 15 May 2024 is Wednesday 15 November 2023, in the week of Monday the
    // 13th. Fifty-two weeks back is Wednesday 17 May 2023, in the week of Monday the 15th.
    EXPECT_EQ(DiaryBrowserController::calendarLimitForValue(QStringLiteral("sixMonthsBack"), platform::Date::now()),
              dateAt(QStringLiteral("2023-11-13T12:00:00")));
    EXPECT_EQ(DiaryBrowserController::calendarLimitForValue(QStringLiteral("oneYearBack"), platform::Date::now()),
              dateAt(QStringLiteral("2023-05-15T12:00:00")));
    // Starts as true, so that the false expected below can only have been written by the call.
    bool found = true;
    DiaryBrowserController::calendarLimitForValue(QStringLiteral("lastWeek"), platform::Date::now(), &found);
    EXPECT_FALSE(found);

    const auto before = entry(QStringLiteral("2024-03-04T11:00:00"));
    const auto atLimit = entry(QStringLiteral("2024-03-04T12:00:00"));
    const auto after = entry(QStringLiteral("2024-03-05T09:00:00"));
    const auto undated = entry(QStringLiteral("2024-01-01T09:00:00"));
    // The entry is created with a date and loses it here, to see what a calendar filter does with
    // an activity that has none.
    undated->setValueForKey(QVariant(), QStringLiteral("date"));
    openPanel();
    ASSERT_EQ(listed().size(), 4);

    applyFilters({{QStringLiteral("calendar"), QStringLiteral("tenWeeksBack")}});
    // The limit itself belongs to the period: noon is shown, while 11:00 on the same Monday is
    // not. An activity without a date is never hidden by the period.
    const auto shown = listed();
    EXPECT_FALSE(shown.contains(before));
    EXPECT_TRUE(shown.contains(atLimit));
    EXPECT_TRUE(shown.contains(after));
    EXPECT_TRUE(shown.contains(undated));

    applyFilters({{QStringLiteral("calendar"), QStringLiteral("oneYearBack")}});
    // The limit is now in May 2023, so the entry that was an hour too early returns as well.
    EXPECT_EQ(listed().size(), 4);
}

TEST_F(DiaryBrowserTest, ProfileFilters)
{
    const auto flagged = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto unflagged = entry(QStringLiteral("2024-05-02T08:00:00"));
    const auto unset = entry(QStringLiteral("2024-05-03T08:00:00"));
    // The flag has three states here: true, false and no value at all. No value must count as not
    // flagged, just like false.
    flagged->setValueForKey(true, QStringLiteral("flagged"));
    unflagged->setValueForKey(false, QStringLiteral("flagged"));
    unset->setValueForKey(QVariant(), QStringLiteral("flagged"));
    openPanel();

    applyFilters({{QStringLiteral("profile"), QStringLiteral("flagged")}});
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{flagged});

    // Something unknown restricts nothing.
    applyFilters({{QStringLiteral("profile"), QStringLiteral("favourites")}});
    EXPECT_EQ(listed().size(), 3);
}

TEST_F(DiaryBrowserTest, SimilarDistanceFollowsTheActivitySelectedWhenTheListWasArranged)
{
    const auto ten = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto close = entry(QStringLiteral("2024-05-02T08:00:00"));
    const auto far = entry(QStringLiteral("2024-05-03T08:00:00"));
    // With 10000 as the reference, a difference of 250 is still similar and one of 300 is not.
    ten->setValueForKey(10000.0, QStringLiteral("distance"));
    close->setValueForKey(10250.0, QStringLiteral("distance"));
    far->setValueForKey(10300.0, QStringLiteral("distance"));
    openPanel();

    // Nothing selected: everything is listed.
    applyFilters({{QStringLiteral("profile"), QStringLiteral("similarDistance")}});
    EXPECT_EQ(listed().size(), 3);

    // The list is arranged before the new selection takes effect: the next arrangement uses it.
    panel->setSelectedActivity(ten);
    EXPECT_EQ(listed().size(), 3);
    // The same activity is set a second time only to have the list arranged again, now with ten as
    // the reference.
    panel->setSelectedActivity(ten);
    const auto shown = listed();
    EXPECT_TRUE(shown.contains(ten));
    EXPECT_TRUE(shown.contains(close));
    EXPECT_FALSE(shown.contains(far));
    // Taking activities out of the list must not lose the selection that the filter depends on.
    EXPECT_EQ(panel->selectedActivity(), ten);
}

TEST_F(DiaryBrowserTest, EquipmentAndWorkoutTypeFiltersLastOnlyAsLongAsThePanel)
{
    const auto withShoes = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto interval = entry(QStringLiteral("2024-05-02T08:00:00"));
    const auto plain = entry(QStringLiteral("2024-05-03T08:00:00"));
    withShoes->setEquipmentTitle(QStringLiteral("Trail shoes"));
    interval->setValueForKey(QStringLiteral("Interval"), QStringLiteral("workoutType"));
    // The filter takes the equipment object and not its title, so the object is fetched from the
    // store by the title given to the activity above.
    const auto shoes = store->equimentWithTitle(QStringLiteral("Trail shoes"));
    ASSERT_TRUE(shoes);
    openPanel();

    applyFilters({{QStringLiteral("equipment"), platform::toVariant(shoes)},
                  {QStringLiteral("calendar"), QStringLiteral("oneYearBack")}});
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{withShoes});
    // An invalid value takes the equipment filter away. The calendar filter is not named here and
    // stays in force, as the check after reopening shows.
    applyFilters({{QStringLiteral("equipment"), QVariant()},
                  {QStringLiteral("workoutType"), QStringLiteral("Interval")}});
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{interval});

    // Reopened, only what the defaults keep comes back.
    panel->close();
    openPanel();
    // Workout type and equipment are gone because they are not written to the defaults. The
    // calendar filter is written and returns, and its year covers all three entries.
    EXPECT_FALSE(panel->filterPredicateCollection().contains(QStringLiteral("workoutType")));
    EXPECT_FALSE(panel->filterPredicateCollection().contains(QStringLiteral("equipment")));
    EXPECT_EQ(panel->filterPredicateCollection().value(QStringLiteral("calendar")), QStringLiteral("oneYearBack"));
    EXPECT_EQ(listed().size(), 3);
}

TEST_F(DiaryBrowserTest, StoredFiltersAreWhatAnotherProgramReadsAndComeBackWithTheDiary)
{
    entry(QStringLiteral("2024-05-01T08:00:00"));
    ASSERT_TRUE(context->save(nullptr));
    openPanel();
    applyFilters({{QStringLiteral("diary"), platform::toVariant(diary)},
                  {QStringLiteral("calendar"), QStringLiteral("sixMonthsBack")},
                  {QStringLiteral("profile"), QStringLiteral("flagged")},
                  {QStringLiteral("workoutType"), QStringLiteral("Race")}});
    // Reading the file with Python checks the stored form independently of the code that wrote it.
    // The diary is an object in memory but is stored as its identifier, under a key of its own.
    // The workout type is missing from the file. Sorting makes the comparison independent of the
    // key order.
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("sorted(d['DiaryBrowser FilterPredicate'].items())")),
              QStringLiteral("[('calendar', 'sixMonthsBack'), ('diaryIdentifier', '%1'), ('profile', 'flagged')]")
                  .arg(diary->valueForKey(QStringLiteral("identifier")).toString()));

    panel->close();
    openPanel();
    const QVariantMap restored = panel->filterPredicateCollection();
    // Four filters were applied and three return. The stored identifier has been turned back into
    // the diary object under the key "diary".
    EXPECT_EQ(restored.size(), 3);
    EXPECT_EQ(platform::objectFromVariant<ASSportDiary>(restored.value(QStringLiteral("diary"))), diary);
    EXPECT_EQ(restored.value(QStringLiteral("calendar")), QStringLiteral("sixMonthsBack"));
    EXPECT_EQ(restored.value(QStringLiteral("profile")), QStringLiteral("flagged"));

    // "Show all" for the calendar takes it out of the stored filters too.
    applyFilters({{QStringLiteral("calendar"), platform::null()}});
    // The key itself must be gone from the file; a stored empty value would not do.
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("'calendar' in d['DiaryBrowser FilterPredicate']")),
              QStringLiteral("False"));
}

TEST_F(DiaryBrowserTest, AStoredDiaryThatIsGoneRestoresTheOtherFilters)
{
    entry(QStringLiteral("2024-05-01T08:00:00"));
    // A diary deleted since, an empty identifier and none at all.
    const QList<QVariant> identifiers = {QStringLiteral("no-such-diary"), QString(), QVariant()};
    for (const QVariant &identifier : identifiers) {
        QVariantMap stored{{QStringLiteral("calendar"), QStringLiteral("tenWeeksBack")},
                           {QStringLiteral("profile"), QStringLiteral("flagged")}};
        // An empty string is still a valid QVariant and is stored, so only the last round leaves
        // the key out altogether.
        if (identifier.isValid())
            stored.insert(QStringLiteral("diaryIdentifier"), identifier);
        // The defaults are written directly and before the panel opens, because opening is when
        // the stored filters are taken over.
        platform::UserDefaults::standard().setObject(stored, DiaryBrowserController::FilterPredicateDefaultsKey);
        openPanel();
        const QVariantMap restored = panel->filterPredicateCollection();
        // The diary that cannot be found is left out completely, so no null entry remains to
        // filter by, and the other two filters do not suffer from it.
        EXPECT_FALSE(restored.contains(QStringLiteral("diary"))) << identifier.toString().toStdString();
        EXPECT_EQ(restored.value(QStringLiteral("calendar")), QStringLiteral("tenWeeksBack"));
        EXPECT_EQ(restored.value(QStringLiteral("profile")), QStringLiteral("flagged"));
        // Closed within the loop so that the next round opens a panel that reads the newly stored
        // filters.
        panel->close();
    }

    // Nothing stored: nothing restored.
    platform::UserDefaults::standard().setObject(QVariantMap(), DiaryBrowserController::FilterPredicateDefaultsKey);
    openPanel();
    EXPECT_TRUE(panel->filterPredicateCollection().isEmpty());
}

// ---- Selection and its effects ----

TEST_F(DiaryBrowserTest, TheLatestSelectedActivityStandsForTheSelectionAndDeleteRemovesAll)
{
    // The latest activity is neither the first nor the last to be created or selected, so only its
    // date can make it stand for the selection.
    const auto first = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto latest = entry(QStringLiteral("2024-05-03T08:00:00"));
    const auto middle = entry(QStringLiteral("2024-05-02T08:00:00"));
    const auto kept = entry(QStringLiteral("2024-04-02T08:00:00"));
    openPanel();
    EXPECT_EQ(panel->selectedActivity(), nullptr);
    EXPECT_FALSE(panel->canDeleteSelection());

    select({first, latest, middle});
    EXPECT_EQ(panel->selectedActivity(), latest);
    // The choice is also noted in the model of the document, by identifier and not by pointer.
    EXPECT_EQ(document->model().lastSelectedActivityIdentifier(), latest->identifier());
    EXPECT_TRUE(panel->canDeleteSelection());

    // Deletion covers all three selected activities, not just the one that stands for them. The
    // unselected entry shows that nothing else goes.
    panel->deleteSelection(nullptr);
    advance(0);
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{kept});
}

TEST_F(DiaryBrowserTest, ManyQuickSelectionsPreviewOnlyTheLastOneASecondLater)
{
    const auto a = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto b = entry(QStringLiteral("2024-05-02T08:00:00"));
    // Tracks of 10 and 20 steps differ widely in length, so the distance tells below whose route
    // is previewed.
    a->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, true));
    b->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 20, true));
    openPanel();

    select({a});
    advance(0.6);
    select({b});
    advance(0.6);
    // By now 1.2 s have passed since a was selected but only 0.6 s since b. No preview yet means
    // that the second selection cancelled the first one's and began the wait anew.
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // This brings the time since b was selected to 1.1 s, just past the wait.
    advance(0.5);
    ASSERT_TRUE(document->map().previewRoute());
    EXPECT_NEAR(document->map().previewRoute()->distance(), b->mergedRoute()->distance(), 1.0);
}

TEST_F(DiaryBrowserTest, TheLastSelectedActivityIsSelectedAgainWhenThePanelReopens)
{
    entry(QStringLiteral("2024-05-01T08:00:00"));
    // Older than the other entry and so not at the top of the list; merely selecting the first row
    // on opening would not pass.
    const auto chosen = entry(QStringLiteral("2024-04-01T08:00:00"));
    openPanel();
    select({chosen});
    panel->close();
    ASSERT_TRUE(context->save(nullptr));

    openPanel();
    // The selection is looked at a moment after opening and not at once, which leaves time for it
    // to be restored.
    advance(0.2);
    EXPECT_EQ(panel->activitiesArrayController()->selectedObjects(), platform::ObjectList{chosen});
}

TEST_F(DiaryBrowserTest, WhileOpenUndoActsOnTheActivityStore)
{
    platform::UndoManager *own = document->undoManager();
    // The document's own manager is kept for comparison, since the document must return to exactly
    // this one when the panel closes.
    ASSERT_TRUE(own);
    // Without an undo manager of the store the document keeps its own.
    openPanel();
    EXPECT_EQ(document->undoManager(), own);
    panel->close();

    platform::UndoManager storeUndo;
    context->setUndoManager(&storeUndo);
    const auto activity = entry(QStringLiteral("2024-05-01T08:00:00"));
    name(activity, QStringLiteral("Before"));
    advance(0);
    // Creating and naming the entry may have left actions behind. They are cleared so that the
    // undo below can only meet the later edit.
    storeUndo.removeAllActions();
    openPanel();
    EXPECT_EQ(document->undoManager(), &storeUndo);
    // The panel holds on to the replaced manager, which lets it put that one back on closing.
    EXPECT_EQ(panel->savedUndoManager(), own);

    // An edit of the diary made while the panel is open is undone through the document.
    storeUndo.beginUndoGrouping();
    name(activity, QStringLiteral("After"));
    storeUndo.endUndoGrouping();
    // Changes still pending in the context are processed first, so that the edit is known to the
    // undo manager when canUndo is asked.
    context->processPendingChanges();
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    EXPECT_EQ(activity->title(), QStringLiteral("Before"));

    panel->close();
    EXPECT_EQ(document->undoManager(), own);
    // The manager is a local of this case while the context belongs to the fixture, so the pointer
    // is withdrawn before the manager is destroyed.
    context->setUndoManager(nullptr);
}

// ---- Actions ----

TEST_F(DiaryBrowserTest, ActionsAreEnabledByWhatTheSelectionHas)
{
    const auto noTrack = entry(QStringLiteral("2024-05-01T08:00:00"));
    // The last argument decides whether the samples have positions. With false there is a workout
    // but no track.
    noTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, false));
    const auto withTrack = entry(QStringLiteral("2024-05-02T08:00:00"));
    withTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true));
    openPanel();
    const QStringList all = {QStringLiteral("addRouteFromSelection:"), QStringLiteral("openDiary:"),
                             QStringLiteral("mergeTrackFromSelection:"), QStringLiteral("playbackCourse:"),
                             QStringLiteral("sendCourseToGoogleEarth:"), QStringLiteral("addWayPointAtSelection:")};
    // With nothing selected all six actions are off, including those that need no track.
    for (const QString &action : all)
        EXPECT_FALSE(enabled(*panel, action)) << action.toStdString();

    select({noTrack});
    // Making a route is offered for any selected activity, even one without a track; the action
    // itself then reports that there is nothing to import. Merging and playback are already
    // refused here.
    EXPECT_TRUE(enabled(*panel, QStringLiteral("addRouteFromSelection:")));
    EXPECT_TRUE(enabled(*panel, QStringLiteral("openDiary:")));
    EXPECT_FALSE(enabled(*panel, QStringLiteral("mergeTrackFromSelection:")));
    EXPECT_FALSE(enabled(*panel, QStringLiteral("playbackCourse:")));

    select({withTrack});
    for (const char *action : {"mergeTrackFromSelection:", "playbackCourse:", "sendCourseToGoogleEarth:"})
        EXPECT_TRUE(enabled(*panel, QString::fromUtf8(action))) << action;
    // A track is not enough for a way point: a point on it has to be selected as well.
    EXPECT_FALSE(enabled(*panel, QStringLiteral("addWayPointAtSelection:")));
    // An action the panel does not know is refused, even with a selection that enables nearly
    // everything else.
    EXPECT_FALSE(enabled(*panel, QStringLiteral("somethingElse:")));
}

TEST_F(DiaryBrowserTest, MakeRouteAddsTheTrackAsARouteOrSaysThereIsNothingToImport)
{
    const auto noTrack = entry(QStringLiteral("2024-05-01T08:00:00"));
    noTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, false));
    const auto withTrack = entry(QStringLiteral("2024-05-02T08:00:00"));
    withTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true));
    openPanel();
    const auto model = document->modelController();

    // Called first with no selection and then with an activity that has no track. Both end in the
    // same message, so two are expected, and the model stays untouched.
    panel->addRouteFromSelection(nullptr);
    select({noTrack});
    panel->addRouteFromSelection(nullptr);
    EXPECT_EQ(document->assistanceMessages,
              (QStringList{QStringLiteral("nothingToImport"), QStringLiteral("nothingToImport")}));
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_TRUE(model->sections().isEmpty());

    select({withTrack});
    panel->addRouteFromSelection(nullptr);
    ASSERT_EQ(model->routes().size(), 1);
    EXPECT_FALSE(model->routes().first()->name().isEmpty());
    // A track of 10 steps is about 1800 m long, some 180 m a step. The tolerance of 40 leaves room
    // for the way the distance is computed.
    EXPECT_NEAR(model->routes().first()->distance(), 1800, 40);
    // Still the two messages from before: a successful import adds none.
    EXPECT_EQ(document->assistanceMessages.size(), 2);
}

TEST_F(DiaryBrowserTest, MergeTrackAddsOneSectionOrPresentsAnError)
{
    const auto noTrack = entry(QStringLiteral("2024-05-01T08:00:00"));
    noTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, false));
    const auto withTrack = entry(QStringLiteral("2024-05-02T08:00:00"));
    withTrack->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true));
    openPanel();
    const auto model = document->modelController();

    select({noTrack});
    panel->mergeTrackFromSelection(nullptr);
    // Unlike making a route, merging without a track presents an error and sends no assistance
    // message.
    ASSERT_EQ(document->presented.size(), 1);
    EXPECT_EQ(document->presented.first().localizedDescription(), QStringLiteral("Nothing to merge"));
    EXPECT_TRUE(model->sections().isEmpty());

    select({withTrack});
    panel->mergeTrackFromSelection(nullptr);
    ASSERT_EQ(model->sections().size(), 1);
    // Ten steps have eleven points, and all of them arrive in the one new section.
    EXPECT_EQ(model->sections().first()->trackPoints().size(), 11);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

TEST_F(DiaryBrowserTest, EditInDiaryHandsTheSelectionToTheDiaryWindowTwoSecondsLater)
{
    const auto activity = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto diaryWindow = std::make_shared<sidepaneldoubles::DiaryWindowDouble>();
    // The double must be in place before the action runs, since the panel reaches the diary window
    // through the shared instance.
    DiaryWindowController::setSharedInstance(diaryWindow);
    openPanel();
    select({activity});
    panel->openDiary(nullptr);
    // At 1.9 s nothing has been handed over yet; 0.2 s later the two seconds are past. Checking
    // both sides pins the delay and not just the result.
    advance(1.9);
    EXPECT_EQ(diaryWindow->selected, nullptr);
    advance(0.2);
    EXPECT_EQ(diaryWindow->selected, activity);
}

// ---- Details ----

TEST_F(DiaryBrowserTest, TheRouteRowIsOfferedOnlyForAWorkoutWithoutPositions)
{
    const auto model = document->modelController();
    auto longer = sidepaneltest::straightRoute();
    auto shorter = sidepaneltest::straightRoute(500);
    longer->setName(QStringLiteral("Long"));
    shorter->setName(QStringLiteral("Short"));
    model->addRoute(longer);
    model->addRoute(shorter);
    // Both workouts have samples and differ only in having positions, so that alone decides about
    // the route row.
    const auto indoor = entry(QStringLiteral("2024-05-01T08:00:00"));
    indoor->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, false));
    const auto outdoor = entry(QStringLiteral("2024-05-02T08:00:00"));
    outdoor->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true));
    openPanel();
    HVLabelGridView *grid = panel->infoDetailsGrid();
    ASSERT_TRUE(grid);

    // With no selection there is no route row either.
    EXPECT_FALSE(grid->rowWithIdentifier(QStringLiteral("route")));
    select({outdoor});
    EXPECT_FALSE(grid->rowWithIdentifier(QStringLiteral("route")));
    for (const char *row : {"targetDiary", "laps", "workoutType", "equipment", "mood", "weatherConditions",
                            "temperature", "flagged", "title", "comment"})
        EXPECT_TRUE(grid->rowWithIdentifier(QString::fromUtf8(row))) << row;
    // This row must stay away although the others are present for the same activity.
    EXPECT_FALSE(grid->rowWithIdentifier(QStringLiteral("calories")));

    select({indoor});
    const auto row = grid->rowWithIdentifier(QStringLiteral("route"));
    // The row has to exist before its content is used, and the cast below gives null if that
    // content is no combo box.
    ASSERT_TRUE(row);
    auto *popup = qobject_cast<QComboBox *>(row->contentView());
    ASSERT_TRUE(popup);
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i) {
        if (!popup->itemText(i).isEmpty()) // not the separator
            titles << popup->itemText(i);
    }
    // "none" first, then the routes by distance.
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles.at(0), QStringLiteral("none"));
    EXPECT_TRUE(titles.at(1).startsWith(QStringLiteral("Long, ")) || titles.at(1).startsWith(QStringLiteral("Short, ")));
    // No route has been assigned to the indoor activity, so "none" is the current choice.
    EXPECT_EQ(popup->currentText(), QStringLiteral("none"));
}

TEST_F(DiaryBrowserTest, TheLapsViewShowsTheLapsOrTheEmptyView)
{
    const auto plain = entry(QStringLiteral("2024-05-01T08:00:00"));
    plain->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, true));
    const auto withLaps = entry(QStringLiteral("2024-05-02T08:00:00"));
    auto workout = trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true);
    MRTrack::TrackPoints points = workout->workoutPoints();
    // The eleven points are split into six and five. At about 180 m a step the seventh point lies
    // at 6 * 180 = 1080 m, which is the start distance given to the second lap.
    auto first = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(0, 6));
    auto second = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(6));
    second->setStartDistance(1080);
    workout->setLaps(MRWorkout::Laps{first, second});
    withLaps->setWorkout(workout);
    openPanel();
    EXPECT_EQ(panel->installedDetailView(), panel->infoView());
    EXPECT_TRUE(panel->infoSelectButton()->isChecked());

    select({plain});
    // Waits out the second by which the effects of a selection are delayed before the view is
    // switched.
    advance(1.1);
    // Switches from the details to the laps. This activity has a workout but no laps, so the empty
    // view stands in, and the laps button is checked all the same.
    panel->toggleDetailView(nullptr);
    EXPECT_EQ(panel->installedDetailView(), panel->workoutLapsEmptyView());
    EXPECT_TRUE(panel->lapsSelectButton()->isChecked());
    EXPECT_FALSE(panel->infoSelectButton()->isChecked());

    // No second toggle is needed: the panel stays on the laps, and the new selection only replaces
    // the empty view with the table.
    select({withLaps});
    advance(1.1);
    EXPECT_EQ(panel->installedDetailView(), panel->workoutLapsView());
    EXPECT_EQ(panel->workoutLapsController()->arrangedObjects().size(), 2);
    EXPECT_EQ(panel->workoutLapForRow(1), panel->selectedActivity()->workout()->laps().at(1));
    // Rows outside the two laps give null on either side, so a caller may ask with -1 for no row.
    EXPECT_EQ(panel->workoutLapForRow(2), nullptr);
    EXPECT_EQ(panel->workoutLapForRow(-1), nullptr);
    // The height is computed per lap as a floating point value and cut to whole pixels for the
    // table.
    EXPECT_EQ(panel->workoutLapsTableView()->rowHeight(0),
              int(WorkoutLapCell::cellHeightForLap(panel->workoutLapForRow(0))));

    // The same call leads back to the details.
    panel->toggleDetailView(nullptr);
    EXPECT_EQ(panel->installedDetailView(), panel->infoView());
}

TEST_F(DiaryBrowserTest, LapCellsShowPaceForRunningAndSpeedOtherwise)
{
    const auto cycling = store->addDiaryWithSportKind(1, store->activeAthlete());
    const auto run = entry(QStringLiteral("2024-05-01T08:00:00"));
    const auto ride = entry(QStringLiteral("2024-05-02T08:00:00"), cycling);
    openPanel();
    // One cell serves both activities, so the second call must overwrite the type left by the
    // first.
    WorkoutLapCell cell;
    select({run});
    // The cell is prepared directly and neither activity has a workout, so the type follows from
    // the diary of the selected activity and not from a lap.
    panel->tableViewWillDisplayCell(panel->workoutLapsTableView(), &cell, 0, 0);
    EXPECT_EQ(cell.speedFormatterType(), 2u);
    select({ride});
    panel->tableViewWillDisplayCell(panel->workoutLapsTableView(), &cell, 0, 0);
    EXPECT_EQ(cell.speedFormatterType(), 1u);
}

TEST_F(DiaryBrowserTest, SplitViewLimits)
{
    openPanel();
    // A divider position below 100 is raised to 100, and a larger one passes unchanged.
    EXPECT_EQ(panel->splitViewConstrainMinCoordinate(panel->detailSplitView(), 40, 0), 100.0);
    EXPECT_EQ(panel->splitViewConstrainMinCoordinate(panel->detailSplitView(), 140, 0), 140.0);
    // The divider may go no lower than leaves room for the details grid at its proposed height
    // plus the margin. The limit is computed from the live layout because both heights depend on
    // it.
    const double limit = panel->detailSplitView()->height()
                         - (panel->infoDetailsGrid()->proposedSize().height() + DiaryBrowserController::DetailAreaMargin);
    EXPECT_EQ(panel->splitViewConstrainMaxCoordinate(panel->detailSplitView(), limit - 1, 0), limit - 1);
    EXPECT_EQ(panel->splitViewConstrainMaxCoordinate(panel->detailSplitView(), limit + 50, 0), limit);
}

TEST(DiaryBrowserLastLocation, IsTheCentreOfTheBoundsOrTheZeroPoint)
{
    // Either condition alone gives the zero point: empty bounds although the flag is true, or
    // usable bounds with the flag false.
    EXPECT_EQ(DiaryBrowserController::lastLocationForGeoBounds(HVZeroGeoRect, true), HVZeroGeoPoint);
    GeoRect bounds;
    bounds.botLeft = GeoPoint{10, 20, 8.0, 47.0};
    bounds.topRight = GeoPoint{30, 60, 9.0, 48.0};
    EXPECT_EQ(DiaryBrowserController::lastLocationForGeoBounds(bounds, false), HVZeroGeoPoint);
    // Each coordinate is the mean of the two corners: x is (10 + 30) / 2 = 20, y is (20 + 60) / 2
    // = 40, and the position is 8.5 and 47.5.
    const GeoPoint centre = DiaryBrowserController::lastLocationForGeoBounds(bounds, true);
    EXPECT_EQ(centre.x, 20);
    EXPECT_EQ(centre.y, 40);
    EXPECT_EQ(centre.lon, 8.5);
    EXPECT_EQ(centre.lat, 47.5);
    // These fields do not come from the corners but have fixed values in the result.
    EXPECT_EQ(centre.weightCount, 1u);
    EXPECT_EQ(centre.distance, -9999999.999999);
    EXPECT_EQ(centre.speed, -1);
    // Corners off the world keep the screen centre only.
    bounds.topRight.lon = 200;
    const GeoPoint outside = DiaryBrowserController::lastLocationForGeoBounds(bounds, true);
    EXPECT_EQ(outside.lon, HVGeoZeroLongitude);
    EXPECT_EQ(outside.lat, HVGeoZeroLatitude);
    EXPECT_EQ(outside.x, 20);
}

TEST_F(DiaryBrowserTest, AWayPointIsAddedOnceAtTheSelectedTrackPoint)
{
    const auto run = entry(QStringLiteral("2024-05-01T08:00:00"));
    run->setWorkout(trackedWorkout(dateAt(QStringLiteral("2024-05-01T08:00:00")), 10, true));
    openPanel();
    select({run});
    const auto model = document->modelController();
    const auto tracks = document->hiliteTrackController();
    ASSERT_TRUE(tracks);
    // The activity is selected and has a track, but no point of it is selected yet.
    EXPECT_FALSE(panel->canAddWayPointAtSelection());

    // The track controller is filled by hand with the points of the selected workout, so that an
    // index in it names one of them. Index 3 is the fourth of eleven.
    platform::ObjectList points;
    for (const auto &point : panel->selectedWorkout()->workoutPoints())
        points << point;
    tracks->setContent(points);
    ASSERT_TRUE(tracks->setSelectionIndexes({3}));
    EXPECT_TRUE(panel->canAddWayPointAtSelection());
    panel->addWayPointAtSelection(nullptr);
    ASSERT_EQ(model->wayPoints().size(), 1);
    // The new way point becomes the selected one in the model.
    EXPECT_EQ(model->selectedWayPoint(), model->wayPoints().first());

    // A way point stands there now: the action is off and does nothing but say so.
    EXPECT_FALSE(panel->canAddWayPointAtSelection());
    EXPECT_FALSE(enabled(*panel, QStringLiteral("addWayPointAtSelection:")));
    panel->addWayPointAtSelection(nullptr);
    EXPECT_EQ(model->wayPoints().size(), 1);
    // The single message comes from the second call, so the first one added its way point without
    // any.
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("nothingToImport")});
}

TEST_F(DiaryBrowserTest, ALapStartingPastTheWorkoutsEndSelectsFromTheTracksEnd)
{
    const auto run = entry(QStringLiteral("2024-05-02T08:00:00"));
    auto workout = trackedWorkout(dateAt(QStringLiteral("2024-05-02T08:00:00")), 10, true);
    MRTrack::TrackPoints points = workout->workoutPoints();
    auto first = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(0, 6));
    auto second = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(6));
    // The start distance is set by hand because the points themselves could not yield one beyond
    // the track.
    second->setStartDistance(50000); // far past the 1.8 km of the workout
    workout->setLaps(MRWorkout::Laps{first, second});
    run->setWorkout(workout);
    openPanel();
    select({run});
    advance(1.1);
    // The table of laps must be showing before one of them is selected.
    panel->toggleDetailView(nullptr);
    ASSERT_EQ(panel->installedDetailView(), panel->workoutLapsView());
    const auto tracks = document->hiliteTrackController();
    platform::ObjectList content;
    for (const auto &point : panel->selectedWorkout()->workoutPoints())
        content << point;
    // The selection of a lap is expressed on this controller, which needs the points of the
    // workout as its content for that.
    tracks->setContent(content);

    panel->workoutLapsController()->setSelectionIndexes({1});
    advance(0.2);
    // Starts at a value outside the range, so a call that wrote nothing would fail the check.
    double from = -1;
    tracks->selectionPercentFrom(&from, nullptr);
    // The start is given as a fraction of the track. Unlimited, 50000 of about 1800 m would be
    // near 28, so it is held at the end, 1.0.
    EXPECT_DOUBLE_EQ(from, 1.0);
}
