// Finding and adding diary entries: the one rule of "an entry at that date" that every import
// relies on, the entry made for a workout or a route, and the entries that form the web log.

#include "DiaryTestSupport.h"

#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Error.h"

#include <QDateTime>

using namespace diarytest;

namespace DiaryWindowControllerEntriesTests {

using Entries = DiaryTest;

// Checks how the window finds, adds, replaces and removes diary entries, against the window,
// store, diary and athlete that the fixture shares. Tests place entries with entry(at(...)), hand
// the window a workout, a date or a route, and compare the returned pointer with the entry they
// made. A refusal shows as a null result together with a filled platform::Error, so both are read.
// Tests that look at the selection call show() first and advance(0.2) before reading it.
TEST_F(Entries, AWorkoutCloseToAnEntryIsRefusedAndOneFurtherAwayIsAdded)
{
    struct Case
    {
        const char *existing;
        // Seconds from the existing entry to the start of the workout; a negative offset puts the
        // workout before the entry.
        double offset;
        bool refused;
    };
    // Within 300 s of an entry (720 s before 2009) the diary has an entry at that time already.
    const Case cases[] = {
        {"2024-05-15T10:00:00", 299, true},
        {"2024-05-15T10:00:00", -299, true},
        {"2024-05-15T10:00:00", 300, false},
        {"2008-06-04T10:00:00", 719, true},
        {"2008-06-04T10:00:00", 720, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.existing)).arg(c.offset).toStdString());
        const auto existing = entry(at(QString::fromLatin1(c.existing)));
        // The limit itself is outside: 299 s gives 10:04:59 and is refused, 300 s gives 10:05:00
        // and is added. For the 2008 rows the same edge lies between 10:11:59 and 10:12:00.
        const platform::Date start = existing->date().addingTimeInterval(c.offset);
        // A fresh error for each row, so that isNull() in an accepted row cannot be spoiled by an
        // earlier refusal.
        platform::Error error;
        const auto added = window->addEntryForWorkout(workoutAt(start, 30), diary, &error);
        if (c.refused) {
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(error.domain(), DiaryWindowController::ErrorDomain);
            EXPECT_EQ(error.code(), 1001);
            EXPECT_EQ(error.localizedDescription(), window->localizedStringForKey(QStringLiteral("entryAlreadyExists")));
            EXPECT_TRUE(error.localizedRecoverySuggestion().contains(diary->title()));
        } else {
            // The lines below dereference the new entry, so the test has to stop here if there is
            // none.
            ASSERT_NE(added, nullptr);
            EXPECT_TRUE(error.isNull());
            EXPECT_EQ(added->date().timeIntervalSinceReferenceDate(), start.timeIntervalSinceReferenceDate());
            EXPECT_TRUE(added->workout());
            store->deleteActivity(added);
        }
        // The rows reuse the same dates. Removing the entries after each row leaves the next one
        // to judge just its own pair.
        store->deleteActivity(existing);
    }
}

TEST_F(Entries, AnEntryJustAcrossTheWeekEdgeStillCountsAsTheSameTime)
{
    // Sunday 23:58 and Monday 00:01 lie in two weeks; the store looks into the neighbouring week,
    // so the import does not make a second entry for the same run.
    entry(at("2024-05-19T23:58:00"));
    platform::Error error;
    EXPECT_EQ(window->addEntryForWorkout(workoutAt(at("2024-05-20T00:01:00"), 30), diary, &error), nullptr);
    EXPECT_EQ(error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(),
              window->localizedStringForKey(DiaryWindowController::EntryAlreadyExistsError));
    // Lookup follows the same rule as adding: asked for Monday 00:01, it finds the Sunday entry
    // 180 s earlier.
    EXPECT_NE(window->entryForDate(at("2024-05-20T00:01:00"), diary), nullptr);
}

TEST_F(Entries, AWorkoutWithoutDurationGivesAnEntryDatedNowWithoutWorkout)
{
    // With the clock fixed, the date of the new entry can be compared exactly at the end.
    setNow(at("2024-06-01T08:00:00"));
    auto workout = workoutAt(at("2024-05-01T07:00:00"), 0);
    // Guards the setup: the fallback tested here depends on a duration of exactly 0.
    ASSERT_EQ(workout->duration(), 0);
    platform::Error error;
    const auto added = window->addEntryForWorkout(workout, diary, &error);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(added->workout(), nullptr);
    // The date comes from the clock, 1 June, and not from the workout's start on 1 May.
    EXPECT_EQ(added->date().timeIntervalSinceReferenceDate(), at("2024-06-01T08:00:00").timeIntervalSinceReferenceDate());
}

TEST_F(Entries, AReplacedEntryGivesWayToTheWorkoutsEntryWhichIsSelected)
{
    // The old entry lies within the time that counts as "an entry at that date": unless it goes
    // first, the diary refuses the workout's entry.
    show();
    const auto old = entry(at("2024-05-15T10:00:00"));
    // A day away from the workout, so it must survive the replacement.
    const auto other = entry(at("2024-05-16T10:00:00"));
    const auto workout = workoutAt(at("2024-05-15T10:02:00"), 30);

    // The window gets only the workout, not the entry to replace. It has to find the old one by
    // its date, 120 s before the workout.
    window->replaceEntryWithWorkout(workout, nullptr);
    advance(0.2);

    const auto replaced = window->entryForDate(at("2024-05-15T10:02:00"), diary);
    ASSERT_NE(replaced, nullptr);
    // A new object is expected, not the old entry with a workout attached. The test still holds
    // old, so its address cannot have been reused for the replacement.
    EXPECT_NE(replaced, old);
    EXPECT_EQ(replaced->workout(), workout);
    EXPECT_EQ(window->diaryEntries().size(), 2);
    EXPECT_TRUE(window->diaryEntries().contains(other));
    EXPECT_FALSE(window->diaryEntries().contains(old));
    EXPECT_EQ(window->selectedActivity(), replaced);
}

TEST_F(Entries, ADiaryWithoutAthleteTakesNoEntry)
{
    const auto orphan = store->addDiaryWithSportKind(3, athlete);
    // Adding the diary ties it to the athlete; the null value cuts that tie again and leaves a
    // diary without owner.
    orphan->setValueForKey(QVariant(), QStringLiteral("belongsToAthlete"));
    platform::Error error;
    // The orphan diary has no entries, so the refusal cannot come from the rule about entries
    // close in time.
    EXPECT_EQ(window->addEntryForWorkout(workoutAt(at("2024-05-01T07:00:00"), 30), orphan, &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), window->localizedStringForKey(DiaryWindowController::InvalidDiaryError));
    // A refused workout must leave nothing behind in the diary.
    EXPECT_TRUE(orphan->objectsForKey(QStringLiteral("activities")).isEmpty());
}

TEST_F(Entries, TheOlderDiaryAnswersFirstForADate)
{
    const auto newer = store->addDiaryWithSportKind(4, athlete);
    // The dates are set by hand, so the order of the diaries does not hang on when the test
    // created them.
    diary->setValueForKey(QVariant::fromValue(at("2010-01-01T00:00:00")), QStringLiteral("date"));
    newer->setValueForKey(QVariant::fromValue(at("2020-01-01T00:00:00")), QStringLiteral("date"));
    const auto inNewer = entry(at("2024-05-15T10:00:00"), newer);
    const auto inOlder = entry(at("2024-05-15T10:01:00"), diary);
    // 10:00:30 lies 30 s from both entries, so closeness cannot decide; the diary dated 2010 wins
    // over the one dated 2020.
    EXPECT_EQ(window->entryForDate(std::optional<platform::Date>(at("2024-05-15T10:00:30"))), inOlder);
    // Naming a diary limits the search to it, even though the older diary also has a match.
    EXPECT_EQ(window->entryForDate(at("2024-05-15T10:00:30"), newer), inNewer);
    EXPECT_EQ(window->entryForDate(std::optional<platform::Date>()), nullptr);
    EXPECT_EQ(window->entryForWorkout(workoutAt(at("2024-05-15T10:00:30"), 10)), inOlder);
}

TEST_F(Entries, RouteLookupsWithoutIdentifierAnswerNothing)
{
    EXPECT_EQ(window->entriesForRouteIdentifier(QString()), std::nullopt);
    EXPECT_EQ(window->entriesForRouteIdentifier(QStringLiteral("")), std::nullopt);
    // An unknown identifier gives nullopt, not an empty list, while the lookup for a single entry
    // answers with a null pointer.
    EXPECT_EQ(window->entriesForRouteIdentifier(QStringLiteral("no such route")), std::nullopt);
    EXPECT_EQ(window->entryForRouteIdentifier(QStringLiteral("no such route")), nullptr);
    EXPECT_EQ(window->entriesForRoute(nullptr), std::nullopt);
}

TEST_F(Entries, EntriesOfAStoredRouteComeOldestFirstAndTheNewestIsTheRoutesEntry)
{
    const auto route = store->addStoredRouteWithIdentifier(QStringLiteral("route-1"));
    // Made newest first, so the expected order cannot simply be the order of insertion.
    const auto late = entry(at("2024-05-15T10:00:00"));
    const auto early = entry(at("2023-05-15T10:00:00"));
    for (const auto &e : {late, early})
        e->setValueForKey(platform::toVariant(route), QStringLiteral("storedRoute"));
    const auto entries = window->entriesForRouteIdentifier(QStringLiteral("route-1"));
    // The optional is dereferenced next, so it must hold a list.
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (QList<std::shared_ptr<ASActivity>>{early, late}));
    EXPECT_EQ(window->entryForRouteIdentifier(QStringLiteral("route-1")), late);
}

TEST_F(Entries, TheWebLogTakesTheNewest200CommentedPublicEntries)
{
    const platform::Date first = at("2024-01-01T08:00:00");
    for (int day = 0; day < 250; ++day) {
        // One entry a day: day 0 is 1 January 2024 and day 249 is 6 September 2024.
        const auto e = entry(first.addingTimeInterval(day * 86400.0));
        e->setComment(QStringLiteral("day %1").arg(day));
        e->setAnnotationsArePublic(true);
    }
    // Newer than all of them, but private or without comment.
    const auto secret = entry(at("2025-01-01T08:00:00"));
    secret->setComment(QStringLiteral("private"));
    secret->setAnnotationsArePublic(false);
    const auto silent = entry(at("2025-01-02T08:00:00"));
    silent->setAnnotationsArePublic(true);

    const auto weblog = window->weblogEntries();
    ASSERT_TRUE(weblog);
    // first() and last() need a list with content, hence the assertion. The two unsuitable entries
    // must be dropped before the cut to 200; dropped afterwards, they would leave 198.
    ASSERT_EQ(weblog->size(), 200);
    EXPECT_EQ(weblog->first()->comment(), QStringLiteral("day 249"));
    // 200 entries counted back from day 249 end at day 50, because 249 - 199 = 50.
    EXPECT_EQ(weblog->last()->comment(), QStringLiteral("day 50"));
    EXPECT_FALSE(weblog->contains(secret));
    EXPECT_FALSE(weblog->contains(silent));
}

TEST_F(Entries, AnEmptyWebLogIsNothing)
{
    // The entry has a comment but is never made public, so nothing qualifies, and the answer is
    // nullopt instead of an empty list.
    entry(at("2024-01-01T08:00:00"))->setComment(QStringLiteral("not public"));
    EXPECT_EQ(window->weblogEntries(), std::nullopt);
}

TEST_F(Entries, TheEntrySegmentsAddAndRemoveAndAThirdSegmentDoesNothing)
{
    show();
    platform::SegmentedControl control;
    control.setSegmentCount(3);
    // Asks the store anew on each call, so the checks see the effect of the action just before
    // them.
    const auto count = [&] { return store->allActivitiesForActiveSportDiary().size(); };

    // The segment without an action goes first, while the diary is empty, so that an entry added
    // by mistake would show.
    control.setSelectedSegment(2);
    window->entryAction(&control);
    EXPECT_EQ(count(), 0);

    control.setSelectedSegment(0);
    window->entryAction(&control);
    ASSERT_EQ(count(), 1);
    advance(0.2);
    EXPECT_EQ(window->selectedActivity(), store->allActivitiesForActiveSportDiary().first());

    // The entry just added is the selection at this point, and removing it empties the diary
    // again.
    control.setSelectedSegment(1);
    window->entryAction(&control);
    EXPECT_EQ(count(), 0);
}

TEST_F(Entries, TheErrorSuggestionNamesTheDetailAndKeepsTheEarlierError)
{
    const platform::Error earlier = window->errorForKey(QStringLiteral("invalidDiary"), QStringLiteral("first"), {});
    const platform::Error error = window->errorForKey(QStringLiteral("cannotAddDiaryEntry"), QStringLiteral("disk full"), earlier);
    // The same code as for a refused duplicate entry: the code does not tell the kinds of error
    // apart, the texts do.
    EXPECT_EQ(error.code(), 1001);
    // The earlier error's suggestion comes first and the new one follows on its own line, so a
    // chain reads from cause to consequence.
    const QStringList lines = error.localizedRecoverySuggestion().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], earlier.localizedRecoverySuggestion());
    EXPECT_TRUE(lines[1].contains(QStringLiteral("disk full")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("first")));
}

} // namespace DiaryWindowControllerEntriesTests
