#pragma once

#include "ActivityStoreTestSupport.h"
#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/Date.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace diarytest {

// A date from its UTC text ("2024-05-15T10:00:00"); the tests run in UTC.
inline platform::Date at(const QString &text)
{
    return platform::Date::fromDateTime(QDateTime::fromString(text, Qt::ISODate));
}

// A workout starting at the date with a sample every minute for the minutes, each with the
// power of its minute (the last power repeats).
inline std::shared_ptr<MRWorkout> workoutAt(platform::Date start, int minutes, const QList<std::uint64_t> &powers = {})
{
    auto workout = MRWorkout::workout();
    MRTrack::TrackPoints points;
    for (int minute = 0; minute <= minutes; ++minute) {
        auto point = MRWorkoutPoint::workoutPoint();
        point->setTime(start.timeIntervalSinceReferenceDate() + minute * 60.0);
        point->setDistance(minute * 180.0);
        if (!powers.isEmpty())
            point->setPower(powers.value(minute, powers.last()));
        points.append(point);
    }
    workout->setWorkoutPoints(points);
    workout->setStartTime(start.timeIntervalSinceReferenceDate());
    return workout;
}

// A diary window over an activity store of its own in a temporary SQLite file, with the
// athlete's first diary (running) active, and the platform clock in the test's hands.
class DiaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = activitytest::openActivityStore(dir.filePath(QStringLiteral("ActivityStore.sqlite")));
        ASSERT_TRUE(context);
        store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
        athlete = store->activeAthlete();
        ASSERT_TRUE(athlete);
        diary = store->activeSportDiary();
        ASSERT_TRUE(diary);
        diary->setKind(3);
        store->setActiveSportDiary(diary);
        window = std::make_shared<DiaryWindowController>();
        window->setStoreController(store);
    }

    void TearDown() override
    {
        if (window) {
            window->hide();
            window->close();
        }
        window.reset();
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // Ends the store's event (its change report goes out), moves the clock on and lets the main
    // task queue run what is due.
    void advance(double seconds)
    {
        if (context)
            context->processPendingChanges();
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // Sets the wall clock to the date.
    void setNow(platform::Date date)
    {
        clock.clock->setWallNanoseconds(
            std::int64_t((date.timeIntervalSinceReferenceDate() + platform::Date::referenceDateSince1970) * 1e9));
    }

    std::shared_ptr<ASActivity> entry(platform::Date date, const std::shared_ptr<ASSportDiary> &in = nullptr)
    {
        return store->addActivityToDiary(in ? in : diary, date);
    }

    // Shows the window and lets its delayed set-up (the default diary) run.
    void show()
    {
        window->orderWindowFront(nullptr);
        advance(1.1);
        advance(0.2);
    }

    ManualClockScope clock;
    QTemporaryDir dir;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ActivityStoreController> store;
    std::shared_ptr<ASAthlete> athlete;
    std::shared_ptr<ASSportDiary> diary;
    std::shared_ptr<DiaryWindowController> window;
};

} // namespace diarytest
