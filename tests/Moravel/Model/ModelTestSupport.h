#pragma once

#include "MRModelControlling.h"
#include "MRTrackPoint.h"
#include "MRTrackPointOwner.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace modeltest {

// The standard output of a fixture script under tests/Moravel, named from there, run by Debian's python3; empty when
// the script failed (the failure is reported).
QByteArray runFixtureScript(const QString &script, const QStringList &arguments);
// A keyed archive written by Python's plistlib from the JSON description the script takes
// (called as: script leadingArguments... path json); empty when the script failed.
QByteArray pythonArchive(const QString &json, const QString &script = QStringLiteral("Model/KeyedArchiveFixture.py"),
                         const QStringList &leadingArguments = {});

// The text (what()) of the internal-inconsistency failure the call raises; empty when it raises
// none.
inline QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::InternalInconsistencyException &exception) {
        return QString::fromUtf8(exception.what());
    }
    return QString();
}

// Decodes the root object of an archive as T, accepting the classes given.
template<typename T>
std::shared_ptr<T> decode(const QByteArray &data, platform::Error *error = nullptr)
{
    return platform::KeyedUnarchiver::unarchivedObjectOfClass<T>(data, error);
}

// A track as far as its points see it: its points, its scale and the aggregate requests it got.
class TestTrack : public platform::Object, public MRTrackPointOwner
{
public:
    QList<std::shared_ptr<MRTrackPoint>> trackPoints() const override { return points; }
    double scale() const override { return trackScale; }
    void setNeedsUpdateAggregateValues(bool update) override { aggregateRequests.append(update); }

    // Makes the track own the points.
    void adopt(const QList<std::shared_ptr<MRTrackPoint>> &newPoints)
    {
        points = newPoints;
        for (const auto &point : points)
            point->setOwner(shared_from_this());
    }

    QList<std::shared_ptr<MRTrackPoint>> points;
    double trackScale = 1.0;
    QList<bool> aggregateRequests;
};

// A model controller that records what elements tell it.
class RecordingModelController : public MRModelControlling
{
public:
    struct Call
    {
        QString what; // "will" or "did"
        MRModelChange change;
        const platform::Object *object;
    };

    bool shouldChange(MRModelChange, platform::Object *, const QVariant &) override { return true; }
    void willChange(MRModelChange change, platform::Object *object, const QVariant &) override
    {
        calls.append({QStringLiteral("will"), change, object});
    }
    void didChange(MRModelChange change, platform::Object *object, const QVariant &) override
    {
        calls.append({QStringLiteral("did"), change, object});
    }
    double distanceToOriginForWayPoint(const MRWayPoint *) const override { return distanceToOrigin; }
    platform::UndoManager *undoManager() const override { return undo.get(); }
    void appendToChangeNotificationQueue(const MRChangeNotificationEntry &entry) override { queuedEntries.append(entry); }
    void appendChangeNotificationForKeyPath(const QString &keyPath, platform::Object *target) override
    {
        changeNotifications.append({keyPath, target});
    }
    void handleModelChangeException(const std::exception_ptr &) override { ++modelChangeExceptions; }

    struct ChangeNotification
    {
        QString keyPath;
        const platform::Object *target;
    };

    QList<Call> calls;
    QList<ChangeNotification> changeNotifications;
    QList<MRChangeNotificationEntry> queuedEntries;
    int modelChangeExceptions = 0;
    double distanceToOrigin = 0;
    std::unique_ptr<platform::UndoManager> undo = std::make_unique<platform::UndoManager>();
};

// A GeoPoint at the coordinates with the other fields of HVZeroGeoPoint.
GeoPoint geoPoint(double lon, double lat, double alt = 0);

} // namespace modeltest
