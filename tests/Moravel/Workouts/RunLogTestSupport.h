#pragma once

#include "ModelTestSupport.h"
#include "MRRun.h"
#include "MRRunLogDataStore.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace runlogtest {

// Metres of one degree of latitude, near enough for the checks here.
inline constexpr double MetresPerDegree = 111195.0;

// n samples going north from 48° N, 11° E, `step` metres and 30 s apart from T0.
inline MRTrack::TrackPoints northbound(int n, double step = 100)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < n; ++i) {
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(modeltest::geoPoint(11, 48 + i * step / MetresPerDegree));
        point->setTime(workouttest::T0 + 30 * i);
        points.append(point);
    }
    return points;
}

inline std::shared_ptr<MRWorkout> northboundWorkout(int n, double step = 100)
{
    return MRWorkout::workoutWithWorkoutPoints(northbound(n, step));
}

// Gives the entry a WorkoutStore row holding the archive of the workout.
inline platform::ManagedObjectPtr storeWorkout(const std::shared_ptr<MRRun> &run, const std::shared_ptr<MRWorkout> &workout)
{
    auto row = run->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("WorkoutStore"));
    row->setValueForKey(workout->encode(), QStringLiteral("workoutData"));
    row->setValueForKey(QVariant::fromValue(workout->startTimeDate()), QStringLiteral("date"));
    row->setValueForKey(platform::toVariant(run), QStringLiteral("belongsToRun"));
    return row;
}

// The keyed archive of an array of track points, as the older layout keeps a route in `track`.
inline QByteArray trackArchive(const MRTrack::TrackPoints &points)
{
    platform::ObjectList list;
    for (const auto &point : points)
        list.append(point);
    return platform::KeyedArchiver::archivedData(QVariant::fromValue(list));
}

inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A run log in a folder of its own.
struct RunLogFolder
{
    QTemporaryDir folder;
    QString path() const { return QDir(folder.path()).filePath(QStringLiteral("RunLog.xml")); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }
};

} // namespace runlogtest
