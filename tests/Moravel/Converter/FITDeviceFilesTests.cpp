// FIT files in the shapes devices write (tests/oracles/fitsdk/device-files.mjs wrote them with
// the format owner's SDK): a triathlon of five sessions with transitions, a home-trainer ride
// without position or distance, a pool swim with rest laps, a foot-pod run whose records pack
// speed and distance, a GPS run whose laps state a calibrated distance and a pause. Each
// workout the importer makes must hold what the SDK reads in the file's own session and lap
// messages.

#include "FITHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "FITSDKOracle.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace FITDeviceFilesTests {

using moraveltest::FITSDKOracle;

// Distances agree within 1 % or 10 m, whichever is more; times within a second; heart rates
// within a beat, as a device rounds each lap's average to whole beats.
double distanceTolerance(double metres)
{
    return std::max(10.0, 0.01 * std::fabs(metres));
}
constexpr double TimeTolerance = 1;
constexpr double HeartRateTolerance = 1;

struct DeviceFile
{
    const char *name;
    int sessions; // as the device wrote them
};

void PrintTo(const DeviceFile &file, std::ostream *out)
{
    *out << file.name;
}

class FITDeviceFileTest : public ::testing::TestWithParam<DeviceFile>
{
};

double number(const QJsonObject &message, const char *key)
{
    return message.value(QLatin1String(key)).toDouble(NAN);
}

TEST_P(FITDeviceFileTest, EveryWorkoutHoldsTheTotalsOfItsSessionAndLaps)
{
    if (const QString reason = FITSDKOracle::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString path =
        moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/%1").arg(QLatin1String(GetParam().name)));
    QString problem;
    const QJsonObject file = FITSDKOracle::decode(path, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QJsonArray sessions = file.value(QLatin1String("sessionMesgs")).toArray();
    const QJsonArray laps = file.value(QLatin1String("lapMesgs")).toArray();
    const QJsonArray records = file.value(QLatin1String("recordMesgs")).toArray();
    ASSERT_EQ(sessions.size(), GetParam().sessions);

    OutputCapture quiet;
    auto importer = std::make_shared<FITHistoryImporter>(nullptr, path);
    importer->loadList();
    const auto items = importer->scheduledItems();
    ASSERT_EQ(items.size(), sessions.size());

    // A record at the moment one session ends and the next begins is the earlier one's last.
    double takenUntil = -INFINITY;
    for (qsizetype s = 0; s < sessions.size(); ++s) {
        SCOPED_TRACE(QStringLiteral("session %1").arg(s + 1).toStdString());
        const QJsonObject session = sessions[s].toObject();
        const double start = number(session, "startTime");
        const double elapsed = number(session, "totalElapsedTime");
        const auto result = importer->loadContentItem(items[s]);
        ASSERT_TRUE(result && result->workouts.size() == 1);
        const auto workout = result->workouts.first();

        EXPECT_NEAR(workout->startTime(), start - FITSDKOracle::FITEpochToReferenceDate, TimeTolerance);
        EXPECT_NEAR(workout->duration(), elapsed, TimeTolerance);
        EXPECT_NEAR(workout->movingDuration(), number(session, "totalTimerTime"), TimeTolerance);
        const double distance = number(session, "totalDistance");
        EXPECT_NEAR(workout->distance(), distance, distanceTolerance(distance));
        if (session.contains(QLatin1String("avgHeartRate"))) {
            EXPECT_NEAR(workout->avgHeartRate(), number(session, "avgHeartRate"), HeartRateTolerance);
            EXPECT_NEAR(workout->maxHeartRate(), number(session, "maxHeartRate"), HeartRateTolerance);
        }

        const int firstLap = int(number(session, "firstLapIndex"));
        const int lapCount = int(number(session, "numLaps"));
        ASSERT_EQ(workout->laps().size(), lapCount);
        for (int l = 0; l < lapCount; ++l) {
            SCOPED_TRACE(QStringLiteral("lap %1").arg(l + 1).toStdString());
            const QJsonObject lap = laps[firstLap + l].toObject();
            const auto &ours = workout->laps()[l];
            const double lapDistance = number(lap, "totalDistance");
            EXPECT_NEAR(ours->startTime(), number(lap, "startTime") - FITSDKOracle::FITEpochToReferenceDate,
                        TimeTolerance);
            EXPECT_NEAR(ours->duration(), number(lap, "totalElapsedTime"), TimeTolerance);
            EXPECT_NEAR(ours->distance(), lapDistance, distanceTolerance(lapDistance));
            EXPECT_EQ(ours->round(), std::uint64_t(l + 1));
        }

        // Every record of the session's span is a sample of its workout, once.
        qsizetype samples = 0;
        for (const QJsonValue &record : records) {
            const double time = number(record.toObject(), "timestamp");
            samples += time >= start && time <= start + elapsed && time > takenUntil;
        }
        takenUntil = std::max(takenUntil, start + elapsed);
        EXPECT_EQ(workout->workoutPoints().size(), samples);
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceFiles, FITDeviceFileTest,
                         ::testing::Values(DeviceFile{"triathlon-multisport.fit", 5}, DeviceFile{"indoor-trainer.fit", 1},
                                           DeviceFile{"pool-swim.fit", 1}, DeviceFile{"foot-pod-packed-speed.fit", 1},
                                           DeviceFile{"calibrated-run.fit", 1}),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.name).section(QLatin1Char('.'), 0, 0);
                             name.remove(QLatin1Char('-'));
                             return name.toStdString();
                         });

} // namespace FITDeviceFilesTests
