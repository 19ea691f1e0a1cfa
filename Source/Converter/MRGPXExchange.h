#pragma once

#include "GPXParser.h"
#include "MRImportResult.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "CGGeometry.h"
#include "MRTrack.h"

class ASActivity;
class MRRoute;
class MRRoutePoint;
class MRSection;
class MRWayPoint;
class MRWorkout;
class MRWorkoutLap;
class MRWorkoutPoint;
class MRWorkoutSamples;
struct MRWorkoutCollection;
struct TCXDocument;

namespace platform {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectID;
class ManagedObjectModel;
} // namespace platform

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
    // The same for a recording's samples held as values, changed in place as the points would be:
    // the samples kept, in order.
    static std::shared_ptr<MRWorkoutSamples> filterWorkoutSamples(MRWorkoutSamples &samples, double startTime,
                                                                  double duration);
    // Laps may start this much (seconds) before the workout or after its end and still belong
    // to it; a workout's samples are taken with the same slack.
    static constexpr double LapStartSlack = 10;
    // The laps that start within LapStartSlack of the workout's span and hold at least 2 points
    // of it, numbered from 1, each given its points and its start distance.
    static QList<std::shared_ptr<MRWorkoutLap>> filteredLaps(const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                                             const MRTrack::TrackPoints &workoutPoints,
                                                             const std::shared_ptr<MRWorkout> &workout);
    // The same for a recording's samples held as values: each lap takes its samples as values
    // (MRWorkout::setWorkoutSamples), cleaned and measured exactly as the points would be. The
    // samples are changed in place as the points would be.
    static QList<std::shared_ptr<MRWorkoutLap>> filteredLaps(const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                                             MRWorkoutSamples &workoutSamples,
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
    // The start points of the document's laps, as way points of the lap type.
    QList<std::shared_ptr<MRWayPoint>> unarchiveLapWayPointsPointsFromXMLDocument(const platform::XMLDocument &document) const;
    // A track of each "trk" element that has a valid point.
    QList<std::shared_ptr<MRTrack>> unarchiveTracksFromGPXDocument(const platform::XMLDocument &document) const;
    // The workouts of the "trk" elements, or of the "rte" elements when there is no "trk", before
    // they are cut into laps.
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromGPXWithXMLDocument(const platform::XMLDocument &document) const;
    // A route point of every "rte/rtept" element, with its "desc" as directions.
    QList<std::shared_ptr<MRRoutePoint>> unarchiveRoutePointsGPXWithDocument(const platform::XMLDocument &document) const;
    // One workout of a "trk" or "rte" element from the point at *index on, to the end or the
    // next gap; *index then tells where the next one starts, or holds the largest qint64 when
    // the element is done. nullptr when that piece gives no workout.
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromGPXWithNode(const platform::XMLElement &node, qint64 *index) const;

    // The element readers: one element of a parsed document, its names matched as the
    // document's root declares them. Handing them an element of another name is a programming
    // error.
    // A point element ("wpt", "trkpt", "rtept", "gpxdata:dataPt") as read, valid or not.
    GeoPoint unarchiveGeoPointFromGPXWithNode(const platform::XMLElement &node) const;
    // nullptr for a point that is not valid.
    std::shared_ptr<MRTrackPoint> unarchiveTrackPointFromGPXWithNode(const platform::XMLElement &node) const;
    // nullptr for a point that is not valid or has a name that receivers keep for themselves.
    std::shared_ptr<MRWayPoint> unarchiveWayPointFromGPXWithNode(const platform::XMLElement &node) const;
    // Every point, valid or not, with its heart rate and cadence.
    std::shared_ptr<MRWorkoutPoint> unarchiveWorkoutPointFromGPXWithNode(const platform::XMLElement &node) const;
    // A "gpxdata:lap"; nullptr when it lasts no time.
    std::shared_ptr<MRWorkoutLap> unarchiveWorkoutLapFromGPXWithNode(const platform::XMLElement &node) const;
    // The start point of a "gpxdata:lap"; nullptr when it has no valid one.
    std::shared_ptr<MRWayPoint> unarchiveLapWayPointFromGPXWithNode(const platform::XMLElement &node) const;
    // The track of a "trk" element, when it has a valid point.
    QList<std::shared_ptr<MRTrack>> unarchiveTracksFromGPXWithNode(const platform::XMLElement &node) const;

    // ---- GPX writing: element trees for the pasteboard and the way-point export ----
    // Each answers a GPX 1.1 document (creator "Moravel") as text, or a null text when there is
    // nothing to write. Points without coordinates are left out.
    QString getGPXForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    QString gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const;
    QString getGPXForTrack(const std::shared_ptr<MRTrack> &track) const;
    // The start way point, the end way point when it is another one, and the section's track.
    QString getGPXForSection(const std::shared_ptr<MRSection> &section) const;
    // The way points, each once, then the sections' end way points not yet among them, then a
    // track of each section.
    QString getGPXForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                               const QList<std::shared_ptr<MRSection>> &sections) const;
    // A "wpt" or "trkpt" element of the point: "lat", "lon", "ele", and "name" when given.
    platform::XMLElement xmlNode(const QString &tagName, const MRTrackPoint *trackPoint, const QString &name) const;
    // The "trkseg" element of the points with coordinates; null when none has any.
    platform::XMLElement xmlNodeForTrackPoints(const MRTrack::TrackPoints &trackPoints) const;

    // ---- GPX writing: the templates "template-trk" and "template-rte" ----
    // Every text put into a template is XML-escaped, and the template is filled in one pass,
    // so that a name holding "<" or a placeholder is written as it is. Route and way-point
    // names have "&" replaced by "_", as other programs have long read them.
    //
    // A route without a workout times its points from its speed, starting at the moment of
    // writing: devices want a course with times. Those times were never recorded, so each such
    // "trk" or "rte" carries the extension element below, and our reader takes an element that
    // carries it as a route rather than as a workout.
    static inline const QString RouteExtensionNamespace = QString::fromLatin1(GPXParser::RouteExtensionNamespace);
    static inline const QString PlannedTimesElementName = QString::fromLatin1(GPXParser::PlannedTimesElementName);
    QString getGPXForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const;
    QString getGPXForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The route form for "rte", else the track form.
    QString getGPXForRoute(const std::shared_ptr<MRRoute> &route, const QString &type) const;
    QString getGPXAsRteForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The template with its author, creation date and the bounds filled in.
    QString metadataForGPXTemplate(const QString &templateText, const GeoRect &bounds) const;
    // The per-route text of "template-trk" filled with the route's name and points.
    QString gpxForRoute(const std::shared_ptr<MRRoute> &route, const QString &perRouteText) const;
    // The per-way-point text filled for each way point that has a name, one after the other.
    QString gpxForWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints, const QString &perWayPointText) const;

    // ---- TCX sport names, both ways (compared exactly) ----
    // "Running" and "Biking" are the only sports TCX knows besides "Other".
    static unsigned sportActivityTypeForTCXString(const QString &sport);
    static QString stringTCXForSportActivityType(unsigned sportKind);

    // ---- TCX reading ----
    // Activities become workouts of laps, cut where laps start more than 12 hours apart, keeping
    // the laps that agree with the activity's majority on positions; courses become one
    // workout each. A file with activities is read for its activities only.
    std::optional<MRImportResult> unarchiveElementsFromTCXWithData(const QByteArray &data,
                                                                   platform::Error *error = nullptr) const;
    // The same from the document as the TCX parser read it; its points are used up.
    std::optional<MRImportResult> unarchiveFromTCXDocument(TCXDocument document) const;
    // Activity and Course elements of a parsed document, as the TCX history import hands them.
    std::optional<MRImportResult> unarchiveFromTCXActivities(const QList<platform::XMLElement> &activities) const;
    std::optional<MRImportResult> unarchiveFromTCXCourses(const QList<platform::XMLElement> &courses) const;
    // The cleaned points of one Lap element, after the last kept point of the activity's
    // previous lap (which may be nullptr).
    MRTrack::TrackPoints unarchiveWorkoutPointsFromActivitiesTCXForLapNode(
        const platform::XMLElement &lapNode, const std::shared_ptr<MRWorkoutPoint> &lastLapWorkoutPoint) const;
    // The cleaned points of one Course element, in the collection's current lap; the
    // collection must have a previous lap date.
    MRTrack::TrackPoints unarchiveWorkoutPointsFromCourseTCXForLapNode(const platform::XMLElement &lapNode,
                                                                       const MRWorkoutCollection &collection) const;
    // The workout of a collection (its averages worked out into it), or nullptr when it counts
    // no laps or covers less than 100 m; a workout with positions is given its route.
    std::shared_ptr<MRWorkout> workoutForWorkoutCollection(MRWorkoutCollection &collection) const;
    // A new collection for the laps after this one: same name, one lap already counted.
    MRWorkoutCollection splitWorkoutCollection(const MRWorkoutCollection &collection) const;

    // ---- TCX writing ----
    // Courses for GPS devices through the template "template-Course": a name reference and a
    // course per route, in order. A course is named after its route (its identifier when it has
    // no name), cut to the 15 characters the format allows, with "&" written as "_". Every text
    // put into the template is XML-escaped and the template is filled in one pass.
    QString getTCXForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const;
    QString getTCXForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The course template (the content of its "Course-Iterator" block) filled with the route
    // points: start, end, total time and distance, and one "trkpt-iterator" copy per point,
    // whose elevation carries the last altitude over points without one. "@route-name@" and
    // "@author@" are left for the caller.
    QString getTCXForTrackPoints(const MRTrack::TrackPoints &routePoints, const QString &courseTemplate) const;
    // The activity file of a diary entry: the template "template-Activity" with an Activity
    // appended, one lap per lap of the workout (the workout itself without laps), in the order
    // of the published schema. A point without position or distance has no element for it.
    // A null document without activity or workout.
    platform::XMLDocument getTCXDocumentForActivity(const std::shared_ptr<ASActivity> &activity) const;

    // ---- KML reading and writing ----
    // Routes, one per placemark with line geometry, each with its workout; or, when the first
    // placemark is a timed point, one workout of all the placemarks' points and its route.
    std::optional<MRImportResult> unarchiveElementsFromKMLWithData(const QByteArray &data,
                                                                   platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromKMLWithXMLDocument(const platform::XMLDocument &document) const;
    // One route of the points of the line geometries ("LineString" elements) of one placemark;
    // nullptr without points, or for a closed ring of four corners (an outline, not a way).
    std::shared_ptr<MRRoute> unarchiveRouteFromKMLWithNodes(const QList<platform::XMLNode> &lineGeometries) const;
    // One workout of the valid points of the timed placemarks, with its route when it has one.
    std::optional<MRImportResult> unarchiveWorkoutFromKMLWithNodes(const QList<platform::XMLNode> &placemarks) const;
    // Through the template "template": the points' longitude, latitude and elevation (the last
    // elevation carried over points without one), named when a name is given. The name is
    // XML-escaped with "&" as "_", and the template filled in one pass. A null text when the
    // template is missing.
    QString getKMLForTrackPoints(const MRTrack::TrackPoints &points, const QString &name) const;
    // The route's arranged track points, named by its name or else its identifier.
    QString getKMLForRoute(const std::shared_ptr<MRRoute> &route) const;

    // A developer's check of the route writers: the route written as GPX (track form) and as
    // KML and read back must keep its distance within 0.00001 m. A failure raises.
    void unitTestForRoute(const std::shared_ptr<MRRoute> &route) const;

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

    // ---- Other programs' files and stores ----
    // Read leniently: a missing value reads as 0 or absent, and a file of another kind, or one
    // whose content cannot be read soundly, gives nothing, with the reason in the log. Only the
    // Training Center store reports errors. Key/value texts are read with scanners of their own
    // separators, so readers on other threads are never disturbed.

    // Garmin 301 text: one workout per stretch of samples without a gap of 12 hours, with
    // "workouts" and, for positioned samples, "routes".
    std::optional<MRImportResult> unarchiveElementsFromGarmin301WithData(const QByteArray &data) const;

    // The Training Center store. Its compiled data model belongs to the vendor's application,
    // which is looked up through the user default "MRGarminTrainingCenterApplicationPath" (the
    // application's folder); the readers below work on any store context whose entities and
    // keys are the vendor's.
    static inline const QString GarminTrainingCenterApplicationPathKey =
        QStringLiteral("MRGarminTrainingCenterApplicationPath");
    static inline const QString GarminTrainingCenterBundleIdentifier = QStringLiteral("com.garmin.TrainingCenter");
    // The whole store at the path: "workouts", "routes" and "lappoints"; nothing (and the error)
    // when the store cannot be opened.
    std::optional<MRImportResult> unarchiveElementsFromGTCWithFile(const QString &path,
                                                                   platform::Error *error = nullptr) const;
    // An object context on the store, or nullptr with the error (required): -1100 with
    // "storeNotFound", "appNotFound", "bundleNotFound" or "modelNotFound", or the store error.
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContextForGTCWithFile(const QString &path,
                                                                                      platform::Error *error) const;
    std::optional<MRImportResult> unarchiveElementsFromGTCWithStore(
        const std::shared_ptr<platform::ManagedObjectContext> &context) const;
    // One run of the store that the history importer lists, read in the given context.
    std::optional<MRImportResult> unarchiveElementsFromGTCWithRunID(
        const std::shared_ptr<const platform::ManagedObjectID> &runID,
        const std::shared_ptr<platform::ManagedObjectContext> &context) const;
    // Every "CDRun", newest first; empty when there is none.
    QList<std::shared_ptr<platform::ManagedObject>> sortedGarminTrainingCenterStoreRuns(
        const std::shared_ptr<platform::ManagedObjectContext> &context) const;
    // The run's workouts, cut where laps start more than 12 hours apart; empty for a run without
    // track or laps.
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromGTCWithRun(
        const std::shared_ptr<platform::ManagedObject> &run) const;
    // The track's points in time order, cleaned; empty for none. The collection must have a
    // previous lap date.
    MRTrack::TrackPoints unarchiveWorkoutPointsFromGTCWithCDTrack(const std::shared_ptr<platform::ManagedObject> &cdTrack,
                                                                  const MRWorkoutCollection &collection) const;
    // 3 or 2 by the model files of the vendor's application, NSNotFound without; for the trace.
    qint64 modelVersionForGTCWithFile(const QString &path) const;
    // The track-based reading: the tracks of runs, newest run first, and one track's workouts.
    QList<std::shared_ptr<platform::ManagedObject>> sortedGarminTrainingCenterStoreRunTracks(
        const std::shared_ptr<platform::ManagedObjectContext> &context) const;
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromGTCWithTrack(
        const std::shared_ptr<platform::ManagedObject> &cdTrack) const;

    // Nike+ workout XML: one running workout, or nullptr.
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromiPodWithURL(const QUrl &url) const;
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromNikePlusWithURL(const QUrl &url) const;
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromNikeXMLWithURL(const QUrl &url, const QString &rootNode) const;
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromNikeXMLWithXMLDoc(const platform::XMLDocument &document,
                                                                     const QString &rootNode,
                                                                     platform::Error *error = nullptr) const;

    // PaceLedger. The store form needs PaceLedger's compiled model, which cannot be loaded here:
    // that form reports a store error; the model form reads a store of the vendor's entities.
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromPaceLedgerStore(const QUrl &storeURL,
                                                                           const QUrl &modelURL) const;
    QList<std::shared_ptr<MRWorkout>> unarchiveWorkoutsFromPaceLedgerStore(
        const QUrl &storeURL, const std::shared_ptr<platform::ManagedObjectModel> &model) const;
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromPaceLedgerRunSession(
        const std::shared_ptr<platform::ManagedObject> &session) const;
    // The point at the end of the lap (the start point without a lap).
    std::shared_ptr<MRWorkoutPoint> unarchiveWorkoutPointFromPaceLedgerLap(const std::shared_ptr<platform::ManagedObject> &lap,
                                                                          double time, double distance) const;
    bool canUnarchivePaceLedgerWorkoutFromURL(const QUrl &url) const;
    std::shared_ptr<MRWorkout> unarchivePaceLedgerWorkoutFromURL(const QUrl &url) const;

    // Polar HRM files of format version 106 or later with speed data: one workout, or nullptr.
    std::shared_ptr<MRWorkout> unarchivePolarWorkoutFromURL(const QUrl &url) const;
};
