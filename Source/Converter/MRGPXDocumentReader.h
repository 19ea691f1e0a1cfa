#pragma once

#include "GPXParser.h"

#include "GeoUtils.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class MRWayPoint;
class MRWorkoutLap;
class MRWorkoutPoint;

// What the converter makes model objects of in a GPX document, gathered while the GPX parser
// reads it: named way points, laps and lap points of the gpxdata extension, and the points of
// every "trk" and "rte" element (its own "trkpt" children and those at any depth in its
// segments too).
class MRGPXDocumentReader : private GPXParser::Delegate
{
public:
    // A point element ("wpt", "trkpt", "rtept", "gpxdata:dataPt") as read.
    struct Point
    {
        GeoPoint geoPoint = HVZeroGeoPoint;
        std::uint64_t heartRate = 0;
        std::uint64_t cadence = 0;
        QString name;
        QString description; // child "desc", the directions of a route point
    };

    // A "trk" or "rte" element.
    struct Track
    {
        QString name;
        QString time;
        // "trkpt" children of the element and "trkpt" at any depth in its segments, for reading
        // it as a track.
        QList<Point> trackPoints;
        // "trkpt" of its "trkseg" children, for reading it as a workout: in files as they come
        // the same points, kept once.
        const QList<Point> &segmentPoints() const { return _ownSegmentPoints ? _segmentPoints : trackPoints; }
        void appendTrackPoint(const Point &point, bool ofSegment);
        QList<Point> routePoints; // its "rtept" children
        QList<Point> dataPoints;  // "gpxdata:dataPt" in the extensions of its "trkseg" children
        // Whether we wrote it with our mark on times planned rather than recorded: a route.
        bool plannedTimes = false;

    private:
        bool _ownSegmentPoints = false;
        QList<Point> _segmentPoints;
    };

    explicit MRGPXDocumentReader(platform::XMLStreamReader &reader);
    // For reading one element of a document whose root declares these names.
    MRGPXDocumentReader(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Reads the reader's first element as a "trk" or "rte" element; nothing when it is neither.
    std::optional<Track> readTrackElement();
    // Reads the reader's first element as a point element, whatever its name.
    Point readPointElement();
    // Reads the reader's first element as a "gpxdata:lap" into laps and lapPoints.
    void readLapElement();

    // Reads to the end; false when the input is not well formed (the reader holds the error).
    bool read();

    // The way points to import, in document order: valid, within the coordinate ranges, and
    // not named as device software names its own.
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    // The way points left out because a coordinate lies outside -90...90 or -180...180.
    qsizetype refusedWayPoints = 0;
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    QList<std::shared_ptr<MRWayPoint>> lapPoints;
    QList<Track> tracks; // "./gpx/trk"
    QList<Track> routes; // "./gpx/rte"

    // Whether a way point of that name is left out: names beginning with "_" and the fixed
    // names of GPS receivers' own points.
    static bool isReservedWayPointName(const QString &name);
    // Whether the point's position lies outside the coordinate ranges: it is refused, never
    // moved onto the edge.
    static bool isOutsideRanges(const Point &point);
    // The way point to import of a "wpt" element, or nullptr.
    static std::shared_ptr<MRWayPoint> wayPointOf(const Point &point);

    // Other GPX readers (the fitness application's activities) make their samples with these.

    // The workout sample of a point as read.
    static std::shared_ptr<MRWorkoutPoint> workoutPointOf(const Point &point);
    // The point as the converter reads one.
    static Point pointOf(const GPXParsedPoint &parsed);

private:
    static GPXParser::Options parserOptions();

    void parserFoundWayPoint(const GPXParsedPoint &point) override;
    void parserFoundLap(const GPXParsedLap &lap) override;
    void parserBeganTrack(bool isRoute) override;
    void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment) override;
    void parserEndedTrack(const GPXParsedTrack &track) override;

    GPXParser _parser;
    // The "trk" or "rte" element being read.
    Track _track;
};

// Moved as bytes when a list of them grows: a long recording's points are many.
Q_DECLARE_TYPEINFO(MRGPXDocumentReader::Point, Q_RELOCATABLE_TYPE);
