#pragma once

#include "Platform/Foundation/Date.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What a GPX file says, as plain values: the GPX parser hands these to the readers that make
// objects of them, so that every reader of GPX sees a file alike.

// A point element ("wpt", "trkpt", "rtept", "gpxdata:dataPt").
struct GPXParsedPoint
{
    // The attributes "lat" and "lon": whether they are there, and their numbers (nothing when
    // no finite number stands at the start of the text).
    bool hasLatitude = false;
    bool hasLongitude = false;
    std::optional<double> latitude;
    std::optional<double> longitude;
    // The number of the last "ele" child, 0 when its text holds none.
    std::optional<double> elevation;
    // Whether a "time" child is there, and the date of the last one (nothing when it reads no
    // date).
    bool hasTime = false;
    std::optional<platform::Date> time;
    // The trimmed texts of the last "name" and "desc" children. A child without text may give
    // a null or an empty string: whether the child is there is told apart.
    bool hasName = false;
    bool hasDescription = false;
    QString name;
    QString description;
    // What fitness recorders add, 0 when nothing says it: an unprefixed child ("distance",
    // "speed", "cadence", "hr") when it gives a value, else the first tag of the gpxdata or
    // Garmin track point extension inside the last "extensions" child that does, and for the
    // heart rate then a plain "hr", "heartrate" or "bpm" there.
    double distance = 0;
    double speed = 0;
    std::uint64_t cadence = 0;
    std::uint64_t heartRate = 0;
    // The texts of the own extension's ("mrv") children of "extensions", by local name: the
    // last of each among all "extensions" children, and those of the last "extensions" child.
    QHash<QString, QString> ownExtensions;
    QHash<QString, QString> lastOwnExtensions;
};

// Where a point stands in a "trk" or "rte" element.
enum class GPXPointPlace {
    SegmentPoint,      // a "trkpt" child of a "trkseg" child
    // A "trkpt" child of the track itself, or deeper inside a segment (read only when nested
    // points are searched)
    NestedTrackPoint,
    RoutePoint,        // an "rtept" child
    DataPoint,         // a "gpxdata:dataPt" in a segment's extensions (nested points only)
};

// What a "trk" or "rte" element says besides its points.
struct GPXParsedTrack
{
    bool isRoute = false;
    // The trimmed texts of the last "name", "desc", "type" and "time" children.
    bool hasName = false;
    bool hasDescription = false;
    bool hasType = false;
    QString name;
    QString description;
    QString type;
    QString time;
    // Whether we wrote it with our mark on times planned rather than recorded.
    bool plannedTimes = false;
};

// One "mrv:collection": the texts of its own-extension children by local name (the last of
// each).
struct GPXParsedCollection
{
    QHash<QString, QString> values;
};

// The last "metadata" child of the root.
struct GPXParsedMetadata
{
    bool hasName = false;
    bool hasDescription = false;
    QString name;
    QString description;
    std::optional<platform::Date> time; // of the last "time"
    // The own extension's children of "extensions" by local name, the last of each.
    QHash<QString, QString> ownExtensions;
    // The children of the last "mrv:collections".
    bool hasCollections = false;
    QList<GPXParsedCollection> collections;
};

// A "gpxdata:lap" in the root's extensions, as its texts give it (null when missing).
struct GPXParsedLap
{
    QString startTime;
    QString elapsedTime;
    QString calories;
    QString distance;
    QString averageCadence;
    QString maximumSpeed;
    QString averageHeartRate;
    QString maximumHeartRate;
    // Of "gpxdata:startPoint" and "gpxdata:startTime": where and when the lap began.
    std::optional<QString> startLatitude;
    std::optional<QString> startLongitude;
    QString startPointTime;
};
