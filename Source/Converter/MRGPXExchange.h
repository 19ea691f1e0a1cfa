#pragma once

#include "MRImportResult.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "CGGeometry.h"
#include "MRTrack.h"

class MRRoute;
class MRSection;
class MRWayPoint;
class MRWorkout;
class MRWorkoutLap;

// The one converter between the route model and workouts on one side and the exchange formats
// on the other. It keeps no state: any instance behaves like any other, and the readers run on
// whatever thread calls them (the history importers read in background operations).
//
// Readers answer an import result, or nothing when the input cannot be read or holds nothing
// they take. The data readers also say why through an optional error: the parser's line and
// message for input that is not well-formed XML, nothing else.
class MRGPXExchange
{
public:
    static inline const QString MRImportErrorDomain = QStringLiteral("MRImportErrorDomain");
    // The code of every import error of the other programs' store readers.
    static constexpr qint64 ImportErrorCode = -1100;

    static MRGPXExchange &sharedInstance();

    // An error of the import domain with the reason as its description and the context as its
    // failure reason, each left out when null.
    platform::Error makeErrorWithCode(qint64 code, const QString &reason, const QString &context) const;
    // Stores that error for the caller and answers nothing; a caller without an error
    // out-parameter is a programming error.
    std::nullopt_t returnNilWithError(platform::Error *error, qint64 code, const QString &reason,
                                      const QString &context) const;

    // ---- Workout points ----
    // These change the points they are given in place. An empty list stands for nothing found.

    // The points of the time window (both ends in), cleaned as their survey says: when most
    // points have positions, only positioned points are kept and missing (or too rare)
    // distances are worked out from the positions; when few have positions, those few lose
    // them; rare distances and rare times are cleared rather than trusted.
    static MRTrack::TrackPoints filterWorkoutPoints(const MRTrack::TrackPoints &points, double startTime,
                                                    double duration);
    // The laps that start within 10 s of the workout's span and hold at least 2 points of it,
    // numbered from 1, each given its points and its start distance.
    static QList<std::shared_ptr<MRWorkoutLap>> filteredLaps(const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                                             const MRTrack::TrackPoints &workoutPoints,
                                                             const std::shared_ptr<MRWorkout> &workout);
    // Shifts every distance so that the first point's is the start distance.
    static void updateDistanceForWorkoutPoints(const MRTrack::TrackPoints &points, double startDistance);

    // The two series joined into one point per window of the given length (seconds, or
    // metres): each window's first point, cloned, takes every value it lacks from the other
    // points of its window. At equal times (distances) points of the first series come first.
    // An empty series gives the other one itself.
    static MRTrack::TrackPoints mergedWorkoutPointsTimeInterval(const MRTrack::TrackPoints &first,
                                                                const MRTrack::TrackPoints &second, double timeInterval);
    // As above by distance; once a window with a time has been written, windows without one
    // are left out.
    static MRTrack::TrackPoints mergedWorkoutPointsDistanceInterval(const MRTrack::TrackPoints &first,
                                                                    const MRTrack::TrackPoints &second,
                                                                    double distanceInterval);

    // Each workout's route, or a new one made from it and linked to it; workouts without
    // positions give none.
    QList<std::shared_ptr<MRRoute>> routesForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) const;
    // Each route's workout, or a new one made from it (not linked back).
    QList<std::shared_ptr<MRWorkout>> workoutsForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const;
    // The first point of every lap of every workout, numbered by lap.
    MRTrack::TrackPoints lapTrackPointsForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) const;
    // Names the lap points "_0000 (0 m)", "_0001 (…)" with the distance covered up to each.
    void setNamesForLapPoints(const QList<std::shared_ptr<MRWayPoint>> &lapPoints) const;
    // Distances from 0 along the points in time order; the list keeps its order.
    void updateAggregateValuesForRoutePoints(const MRTrack::TrackPoints &routePoints) const;
    // The point nearest in time among the first one later than the time and the one before it
    // (the later one on a tie), searched from *index on; *index gets the later one's index.
    // nullptr when no point is later.
    static std::shared_ptr<MRTrackPoint> workoutPointFromArray(const MRTrack::TrackPoints &points, double time,
                                                               std::size_t *index = nullptr);
    // The points whose position is neither the zero point nor 0/0.
    MRTrack::TrackPoints filteredWorkoutPointsWithCoordinatesFrom(const MRTrack::TrackPoints &points) const;
    // Latitude and longitude bounds over the coordinates that are not 0: origin (minimum
    // latitude, minimum longitude), size (the spans); (180, 180, −360, −360) without any.
    CGRect getWGS84BoundsForTrackPoints(const MRTrack::TrackPoints &points) const;
    // Puts the name of the named way point nearest to a route's start (under 60 km) before the
    // route's name.
    void setNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes,
                           const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const;
    // Every point's position becomes the zero point.
    void removeCoordinatesFromWorkoutPoints(const MRTrack::TrackPoints &points) const;

    // ---- GPX reading ----
    std::optional<MRImportResult> unarchiveElementsFromGPXWithData(const QByteArray &data,
                                                                   platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithString(const QString &text,
                                                                     platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithFile(const QString &path,
                                                                   platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithXMLDocument(const platform::XMLDocument &document) const;
    // The last route of the file, or nullptr.
    std::shared_ptr<MRRoute> unarchiveRouteFromGPXWithFile(const QString &path) const;
    // The workouts of one "trk" or "rte" element, cut at gaps; the history importers read a
    // file element by element.
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromGPXTrackNode(const platform::XMLElement &node) const;
    // For pasting GPX into a network: the way points and a section per track. Tracks that make
    // no consistent section are left out, and their errors reported (several as one).
    std::optional<MRImportResult> unarchiveTrackNetworkFromGPXDocument(const platform::XMLDocument &document,
                                                                       platform::Error *error = nullptr) const;
    QList<std::shared_ptr<MRWayPoint>> unarchiveWayPointsFromGPXDocument(const platform::XMLDocument &document) const;
    QList<std::shared_ptr<MRWorkoutLap>> unarchiveWorkoutLapsFromGPXDocument(const platform::XMLDocument &document) const;

    // ---- GPX writing: element trees for the pasteboard and the way-point export ----
    // Each answers a GPX 1.1 document (creator "Moravel") as text, or a null text when there is
    // nothing to write. Points without coordinates are left out.
    QString getGPXForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    QString gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const;
    QString getGPXForTrack(const std::shared_ptr<MRTrack> &track) const;
    // The start way point, the end way point when it is another one, and the section's track.
    QString getGPXForSection(const std::shared_ptr<MRSection> &section) const;
    // A "wpt" or "trkpt" element of the point: "lat", "lon", "ele", and "name" when given.
    platform::XMLElement xmlNode(const QString &tagName, const MRTrackPoint *trackPoint, const QString &name) const;
    // The "trkseg" element of the points with coordinates; null when none has any.
    platform::XMLElement xmlNodeForTrackPoints(const MRTrack::TrackPoints &trackPoints) const;

    // ---- GPX writing: the templates "template-trk" and "template-rte" ----
    // Every text put into a template is XML-escaped, and the template is filled in one pass,
    // so that a name holding "<" or a placeholder is written as it is. Route and way-point
    // names have "&" replaced by "_", as other programs have long read them.
    QString getGPXForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const;
    QString getGPXForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The route form for "rte", else the track form.
    QString getGPXForRoute(const std::shared_ptr<MRRoute> &route, const QString &type) const;
    QString getGPXAsRteForRoute(const std::shared_ptr<MRRoute> &route) const;

    // ---- TCX sport names, both ways (compared exactly) ----
    // "Running" and "Biking" are the only sports TCX knows besides "Other".
    static unsigned sportActivityTypeForTCXString(const QString &sport);
    static QString stringTCXForSportActivityType(unsigned sportKind);

    // ---- TCX reading ----

    // ---- TCX writing ----

    // ---- KML reading and writing ----

    // ---- Property-list route text ----
    // The route as old-style property-list text: its name (its identifier when it has none) and
    // a dictionary per point, the samples of its workout when that has any, else its own points
    // (samples add heart rate, cadence and calories). The name is a quoted string with its
    // quotes, backslashes and control characters escaped, so that any name reads back as it
    // was; numbers have six decimals in the C locale. A null text for no route.
    QString getPlistForRoute(const std::shared_ptr<MRRoute> &route) const;

    // ---- GPX activities of the fitness application ----
    // A phone fitness application exports each activity as GPX with its own extensions (prefix
    // "abvio"). An activity becomes one workout with a lap per track segment that has points,
    // its route and its lap points. The application's total calories are shared out over the
    // laps by duration: a workout with laps sums its calories from them.

    // Bytes of such a file: nothing when they are not UTF-8 text naming "abvio:xmlVersion", not
    // well formed (the parser's line and message in the error), not rooted in "gpx", or when
    // they hold no or several "trk" elements.
    std::optional<MRImportResult> unarchiveElementsFromGPXActivitiesWithData(const QByteArray &data,
                                                                             platform::Error *error = nullptr) const;
    // The root "gpx" element of an activity that the history importer has recognised; its last
    // track is read. Nothing with fewer than 2 points, none inside the activity's time span, or
    // no lap left of the segments.
    std::optional<MRImportResult> unarchiveFromGPXActivity(const platform::XMLElement &gpx) const;
    // "Run" is running and "Cycle" cycling (compared exactly); anything else is the other sport.
    static unsigned sportActivityTypeForGPXString(const QString &type);
};
