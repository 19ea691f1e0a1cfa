#pragma once

#include "GeoUtils.h"
#include "HVCollectionValues.h"
#include "HVRange.h"
#include "MRMapModelObject.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRSerializable.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkoutRoute.h"

#include "HVDebug.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HVKeyValueCollectionObserver;
class HVKeyValueObserver;
class HVNotificationObserver;
class MRRoute;
class MRRouteCheckPoint;
class MRRoutePoint;
class MRWorkout;

namespace platform {
struct Notification;
class UndoManager;
}

using MRRoutePtr = std::shared_ptr<MRRoute>;

// The key path of a route's section sequence, observed by views that follow a route.
inline const QString MRSectionSequenceKeyPath = QStringLiteral("routeSectionsPath");

// A path through the route network: a start way point and an ordered chain of sections, each
// leading from the way point where the walk stands to that section's other end. The end way
// point follows from the chain. A route carries its identity (identifier, name, dates, run
// count, speed) and may carry an attached workout whose recorded times give it its timing.
//
// Every derived value (track, bounds, rating, arranged points, check points, the timed
// route-point track) is cached, computed on first use and dropped together by flushCaches();
// every change of the chain, the speed or the workout flushes. Routes live on the main thread
// and must be held by a std::shared_ptr.
class MRRoute : public MRMapModelObject,
                public MRWorkoutRoute,
                public platform::KeyValueObserver,
                public platform::Coding,
                public MRSerializable
{
public:
    using Sections = QList<std::shared_ptr<MRSection>>;
    using WayPoints = QList<std::shared_ptr<MRWayPoint>>;
    using RoutePoints = QList<std::shared_ptr<MRRoutePoint>>;
    using CheckPoints = QList<std::shared_ptr<MRRouteCheckPoint>>;

    // The class version that archives record.
    static constexpr int ClassVersion = 8;
    // The speed (metres per second) read while none is stored.
    static constexpr double DefaultSpeed = 3.33;
    // The mark of a rating that was not computed yet.
    static constexpr double RatingNotComputed = -9999999.999999;
    // Way-point index directions: search from the start or from the end.
    static constexpr int NSPositionBeginning = 2;
    static constexpr int NSPositionEnd = 3;
    // The index that sectionAtIndex() reads as "the last section".
    static constexpr std::size_t LastSectionIndex = 9999;

    MRRoute();
    ~MRRoute() override;

    // ---- Identity, names and dates ----

    // The stored identifier; the first read of a route without one stores a generated one.
    QString identifier() const override;
    void setIdentifier(const QString &identifier);
    void setDefaultIdentifier();
    bool hasName() const { return !_name.isNull(); }
    // The stored name; while debugging, a route with a workout shows "|H" (heart rate) or "|W".
    QString name() const override;
    void setName(const QString &name);
    // The prefix followed by the distance in tens of metres ("%@%.f").
    void setDefaultNameWithPrefix(const QString &prefix);
    // Identifier, name, date, modification date and run count of the other route.
    void copyPropertiesFromRoute(const MRRoute &route);
    // Never empty: the stored date, else the first section's first point's time, else now.
    platform::Date date();
    // The stored date alone; nullopt while none is stored.
    const std::optional<platform::Date> &primitiveDate() const { return _date; }
    // nullopt clears the date (the next read derives one).
    void setDate(const std::optional<platform::Date> &date);
    void updateDateFromTrack();
    platform::Date lastModifiedDate() const { return _lastModifiedDate.value_or(platform::Date()); }
    void updateLastModifiedDate();
    // The later of the workout's start and the route's date.
    platform::Date lastWorkoutDate();
    void setLastWorkoutDate(const platform::Date &date) { setDate(date); }
    std::uint64_t runs() const { return _runs; }
    void setRuns(std::uint64_t runs);
    // Metres per second; DefaultSpeed while none is stored.
    double speed() const;
    // Invalid values (negative, not finite, about 0) are logged and replaced by DefaultSpeed.
    void setSpeed(double speed);
    // The stored speed; 0 while none is stored.
    double primitiveSpeed() const { return _speed; }

    // ---- Workout link ----

    bool hasWorkout() const { return _workout != nullptr; }
    const std::shared_ptr<MRWorkout> &workout() const { return _workout; }
    // Attaches without giving the workout its back link.
    void primitiveSetWorkout(const std::shared_ptr<MRWorkout> &workout);
    // Gives a workout this route as its route, then attaches it.
    void setWorkout(const std::shared_ptr<MRWorkout> &workout) override;
    const QString &activityIdentifier() const { return _activityIdentifier; }
    void setActivityIdentifier(const QString &identifier);

    // ---- Setting the chain ----

    const Sections &sections() const { return _sections; }
    const Sections &routeSectionsPath() const { return _sections; }
    // Store only (no change notification); the sections' observation is renewed.
    void setPrimitiveSections(const Sections &sections);
    void setPrimitiveStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setPrimitiveEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    const std::shared_ptr<MRWayPoint> &startWayPoint() const { return _startWayPoint; }
    const std::shared_ptr<MRWayPoint> &endWayPoint() const { return _endWayPoint; }
    // The way point must be given; derives the end way point from the chain where it can.
    void setStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // A way point that editing must not move off the route.
    void setLockWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) { lockedWayPoint = wayPoint; }
    // The end way point with sections, else the start way point.
    std::shared_ptr<MRWayPoint> lastWayPoint() const;
    // Whether the first two sections fix the direction of the walk.
    bool canCalulateWayPointSequence() const;
    // Where the walk of the chain from the start way point ends.
    std::shared_ptr<MRWayPoint> calculateLastWayPoint() const;
    // The setter of "sections": derives start and end way point where it can.
    void setSections(const Sections &sections);
    // The sequence must be given; one course change.
    void setSequence(const std::shared_ptr<MRSequence> &sequence);
    // Takes over the other's chain, properties, speed and workout.
    void setRoute(const MRRoutePtr &route);
    // The sections must not be empty. With both ends given the chain is set as one course
    // change; otherwise through "sections" and, when the start got lost, "startWayPoint".
    void replaceSectionsPathWith(const Sections &sections, const std::shared_ptr<MRWayPoint> &start,
                                 const std::shared_ptr<MRWayPoint> &end);
    void replaceSectionsPathWith(const Sections &sections) { replaceSectionsPathWith(sections, nullptr, nullptr); }

    // ---- Change propagation ----

    bool isMutatingCourse() const { return _duringCourseUpdateStack > 0; }
    // Runs the block between change notifications of "course", expecting the route consistent
    // before and after; nothing happens on a disposed route.
    void performChangeCourse(const std::function<void()> &block);
    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;
    // Announces "geoBounds" unless an announcement is already running.
    void updateForGeoBoundsChange();
    void updateSectionsKeyValueObservation();
    void observeCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    void unobserveCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    void unobserveAllCheckPoints();
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;
    void flushCaches();

    static QStringList keyPathsForValuesAffectingDistance();
    static QStringList keyPathsForValuesAffectingGeoBounds();
    static QStringList keyPathsForValuesAffectingArrival();
    static QStringList keyPathsForValuesAffectingDuration();

    // ---- Queries: shape and membership ----

    // No sections, or no start or no end way point.
    bool isEmpty() const;
    // No section occurs more than twice.
    bool validSectionPath(const Sections &path) const;
    bool validRoute(bool checkSectionPath);
    bool isClosedRoundTrip() const;
    // Whether the route's open end lies on the section.
    bool edgesOnSection(const MRSection *section) const;
    // Whether the route turns back at the way point.
    bool isTurnPoint(const MRWayPoint *wayPoint);
    bool containsSection(const MRSection *section) const;
    bool containsSequence(const MRSequence *sequence);
    bool containsRoute(const MRRoute *route);
    bool containsWayPoint(const MRWayPoint *wayPoint);
    std::size_t countUsesOfSection(const MRSection *section) const;
    static std::size_t countUsesOfSection(const MRSection *section, const Sections &path);
    std::size_t countUsesOfWayPoint(const MRWayPoint *wayPoint) const;
    HVIndexSet indexesForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    // ---- Queries: aggregates ----

    double distance() override;
    double ascent();
    double descent();
    double duration();
    platform::Date arrival();
    double rating();
    GeoRect geoBounds();

    // ---- Queries: sections ----

    std::size_t sectionsCount() const { return std::size_t(_sections.size()); }
    // NSNotFound for an empty chain.
    std::size_t lastSectionIndex() const;
    std::shared_ptr<MRSection> firstSection() const { return sectionAtIndex(0); }
    std::shared_ptr<MRSection> lastSection() const { return sectionAtIndex(LastSectionIndex); }
    // nullptr for an empty chain; LastSectionIndex is the last section; another index beyond
    // the chain is the caller's error.
    std::shared_ptr<MRSection> sectionAtIndex(std::size_t index) const;
    std::shared_ptr<MRSection> sectionAtDistance(double distance) const;
    std::shared_ptr<MRSection> sectionAtTrackPointIndex(std::size_t index) const;
    std::shared_ptr<MRSection> sectionContainingWayPoint(const MRWayPoint *wayPoint) const;
    // Distinct, in order of first occurrence; empty when none.
    Sections sectionsContainingWayPoint(const MRWayPoint *wayPoint) const;
    std::shared_ptr<MRSection> sectionParallelToSection(const MRSection *section) const;
    // The section crossed after the occurrence (counted from 0) of the way point.
    std::shared_ptr<MRSection> sectionFollowingWayPoint(const MRWayPoint *wayPoint, std::size_t occurrence) const;

    // ---- Queries: way points ----

    std::shared_ptr<MRWayPoint> wayPointAtIndex(std::size_t index) const;
    std::size_t firstIndexOfWayPoint(const MRWayPoint *wayPoint) const;
    std::size_t indexOfLastWayPoint() const;
    // direction NSPositionBeginning (first occurrence) or NSPositionEnd (last occurrence);
    // another direction raises the invalid-argument failure.
    std::size_t indexOfWayPoint(const MRWayPoint *wayPoint, int direction) const;
    // Whether a comes after b along the route.
    bool wayPoint(const MRWayPoint *a, const MRWayPoint *b);
    // Metres from a to the next arrival at b; -1 when the walk does not arrive at b.
    double distanceFromWayPoint(const MRWayPoint *a, const MRWayPoint *b);
    // Whether the stretch from a (included) to b (excluded) holds the locked way point.
    bool segmentIsLockedFromWayPoint(const MRWayPoint *a, const MRWayPoint *b) const;

    // ---- Queries: derived tracks and texts ----

    // Copies of the arranged track points; nullptr for an empty route.
    std::shared_ptr<MRTrack> track() override;
    // The same copies for a route of one section walked from its start whose track views a
    // block of coordinates (a recording's route): they share that block and are made only when
    // read. nullptr where the copies would differ from those of the arranged points.
    std::shared_ptr<MRTrack> trackSharingSectionCoordinates();
    // The track of the route-point proxies, timed from the speed or the workout.
    std::shared_ptr<MRTrack> routePointProxiesTrack();
    void setRoutePointProxiesTrack(const std::shared_ptr<MRTrack> &track)
    {
        _pendingSpeedTiming.reset();
        _routePointProxiesTrack = track;
    }
    void flushRoutePointProxiesTrack();
    void updateRoutePointProxiesTrackObservation();
    void routePointProxiesTrackChangedNotifiation(const platform::Notification &notification);
    std::shared_ptr<MRRoutePoint> routePointAtDistance(double distance) override;
    // The timed route points along the route (built with the arranged points).
    MRTrack::TrackPoints arrangedRoutePoints() override;
    QString searchableString();
    QString description() const override;
    QString shortDescription() const;
    QString longDescription() const;

    // ---- Consistency checks ----

    bool selfCheckBasic();
    bool selfCheckUnsharp();
    bool validateForConsistency();

    // ---- Sub-routes and factories ----

    // The route's track cut between the distances (start below end), as a route of one new
    // section; nullptr when the cut is empty. The answer is an MRRoute.
    std::shared_ptr<MRWorkoutRoute> makeRouteFromDistance(double startDistance, double endDistance) override;
    // The part between way-point indexes start < end <= indexOfLastWayPoint().
    MRRoutePtr makeRouteFromWayPointAt(std::size_t startIndex, std::size_t endIndex);
    static MRRoutePtr route();
    static MRRoutePtr routeFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    static MRRoutePtr routeWithSection(const std::shared_ptr<MRSection> &section);
    static MRRoutePtr routeWithTrack(const std::shared_ptr<MRTrack> &track);
    static MRRoutePtr routeWithTrackPoints(const MRTrack::TrackPoints &trackPoints);
    static MRRoutePtr routeWithWorkout(const std::shared_ptr<MRWorkout> &workout);
    static MRRoutePtr routeWithWorkoutPoints(const MRTrack::TrackPoints &workoutPoints, const QString &identifier);
    static MRRoutePtr routeWithSequence(const std::shared_ptr<MRSequence> &sequence);
    static MRRoutePtr routeWithRoute(const MRRoutePtr &route);
    // The same as a scratch copy that is rewritten and handed to undoableSetRoute: it does not
    // follow its sections' ratings, which a copy of a long route would start and stop doing
    // for every section on every rewrite.
    static MRRoutePtr workingCopyOfRoute(const MRRoutePtr &route);
    // A contiguous run of the other's sections.
    static MRRoutePtr routeWithRoute(const MRRoutePtr &route, const HVIndexSet &indexes);

    // ---- Editing ----

    // Whether the section may follow: not when it is the last section already and not
    // multi-use. Does not test that it touches the route's end.
    bool canAppendSection(const MRSection *section) const;
    // Appends the section and derives the end way point (and, for a route of one section
    // without start, the start); the new end way point. nullptr, with nothing changed, when the
    // route has no start and the section builds a circle with its only section.
    std::shared_ptr<MRWayPoint> appendSection(const std::shared_ptr<MRSection> &section);
    // NO for no sections, else canAppendSection of the first.
    bool canAppendSections(const Sections &sections) const;
    void appendSections(const Sections &sections);
    // Whether the other route starts where this one ends.
    bool canAppendRoute(const MRRoute *route) const;
    // The other route's sections appended; it must start where this one ends.
    void appendRoute(const MRRoute *otherRoute);
    // Course changes; the start stays.
    void removeAllSections();
    // The start way point afterwards.
    std::shared_ptr<MRWayPoint> removeFirstSection();
    // The end way point afterwards.
    std::shared_ptr<MRWayPoint> removeLastSection();
    // Removes from the list only (no flush, ends unchanged): for removals that keep the chain
    // connected. NSNotFound raises "invalid index".
    void removeSectionAtIndex(std::size_t index);
    // Every occurrence.
    void removeSection(const MRSection *section);
    // Every occurrence of the sections walked from the first stand at `from` to the next stand
    // at `to`; the ends stay.
    void removeSectionsFrom(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to);
    // Removes sections crossed there and straight back that are shorter than twice the
    // accuracy (metres); the ends stay.
    void compressWithAccuracy(double accuracy);
    // replaceSection with the route's section parallel to the given one; NO when none is.
    bool replaceSectionsWithParallelSection(const std::shared_ptr<MRSection> &section);
    // Every occurrence of the old section by the new, parallel one, then spur compression at
    // 10 m; YES when something was replaced.
    bool replaceSection(const std::shared_ptr<MRSection> &oldSection, const std::shared_ptr<MRSection> &newSection);
    // Every occurrence, without compression or parallel test; NO when the old is absent.
    bool new_replaceSection(const std::shared_ptr<MRSection> &oldSection, const std::shared_ptr<MRSection> &newSection);
    // Every run of the old sequence in the route's walk as it stands, in one pass; YES when one
    // was replaced. A new sequence that holds the old one is fine: its runs are not searched.
    bool replaceSequence(const MRSequence *oldSequence, const MRSequence *newSequence);
    // The sections from index `from` up to (not including) `to` replaced by the given ones;
    // NO, with the route unchanged, when a section would then occur more than twice.
    bool replaceSectionsFromWayPointIndex(std::size_t from, std::size_t to, const Sections &sections);
    // The stretch between the way points replaced by the sections (inserted for from == to).
    bool replaceSectionsFrom(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to,
                             const Sections &sections);
    // Behind the first occurrence of the section; an absent one raises the invalid-argument
    // failure.
    void insertSection(const std::shared_ptr<MRSection> &newSection, const MRSection *section);
    // The start way point and the sections as a new sequence; nullptr without a start.
    std::shared_ptr<MRSequence> asSequence() const;
    // The attached workout takes the route as its course.
    void updateWorkout();
    // Drops the workout and the activity identifier.
    void detachWorkout();
    // Sets the sequence, registering the restoration of the present one.
    void undoableSetSequence(const std::shared_ptr<MRSequence> &sequence, platform::UndoManager *undoManager);
    // Takes the other's chain, date and speed, registering the restoration of a copy of this
    // route.
    void undoableSetRoute(const MRRoutePtr &route, platform::UndoManager *undoManager);

    // ---- Timing and arranged points ----

    // The way points met walking the chain, the start first; empty without start and sections.
    WayPoints arrangedWayPoints();
    // All track points in travel order (the way points themselves at the joints); empty
    // without sections, while the chain is being changed, or when a section has fewer than two
    // points.
    MRTrack::TrackPoints arrangedTrackPoints();
    // New route points standing for the track points in travel order, with cumulative distance
    // and a time from the route's speed (the first one now). Not cached: the route-point
    // proxies track is their cache.
    MRTrack::TrackPoints arrangedRoutePointProxies();
    // The turn-by-turn check points; compact lists leave out straight and sharp turns. Building
    // them sets the state of the way points at turns.
    CheckPoints arrangedRouteCheckPointsWithCompact(bool compact);
    // Route points every kilometre (metric units) or every mile; empty for a route not longer
    // than that.
    RoutePoints arrangedLapMarkers();
    // Times the route points as the workout passed the same share of its length. NO with error
    // 1000 for a workout of infinite distance; YES without change for no workout, an empty
    // route or a workout without duration.
    bool updateTimingWithWorkout(const std::shared_ptr<MRWorkout> &workout, platform::Error *error = nullptr);
    // Whether the middle arranged track point has coordinates.
    bool hasCoordinates();
    // Whether both tracks, compressed at half the accuracy (metres), run within 50 m.
    bool matchesRoute(MRRoute *route, double accuracy);

    // ---- Archive, dictionary form and life cycle ----

    // Date and modification date now, caches dropped: the state of a new route.
    void initValues();
    // A new route starting at the way point; a way point with a time dates the route.
    static MRRoutePtr initWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // A new route that takes the other's chain, properties, speed and workout over; nullptr
    // (after a failed expectation) without the other route or its start way point.
    static MRRoutePtr initWithRoute(const MRRoutePtr &route);
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    // Reads every stored version. Values of the wrong kind fail the decoding (a document
    // error); a chain whose start, end or sections do not fit together is repaired and logged.
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;
    // The identifier (generated on first use), else the generated serialized id.
    QString serializedObjectID() const override;
    // "id", "start", "sections", "name", ending before the first missing value.
    QVariantMap serialize() const override;
    // The start way point and the sections come from the mapping; a missing start or no known
    // section is a failed expectation. The route enters the mapping under its identifier.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;
    // Clears every reference the route holds; a second call does nothing.
    void dispose() override;
    // Makes a chain read from an archive or a dictionary fit together: a start way point that
    // the first section does not hold is replaced by the chain's own start, the chain is cut
    // before the first section the walk cannot cross, and the end becomes the walked end.
    // Answers the repairs made as text (empty when the chain fitted); nothing raises.
    QStringList repairChain();

    // ---- Reversal and loop ordering ----

    // Travels the route the other way: the chain reversed, start and end exchanged. A single
    // section is reversed only when it is a loop; an empty route stays as it is.
    void reverse();
    // Reverses the loop that starts and ends at the way point. A loop with an inner loop has its
    // two stems exchanged, with longSequenceFirst only when that puts the longer stem first.
    // NO (route unchanged) when there is no such loop, the loops interleave or the stems are as
    // long as each other.
    bool reverseFrom(const std::shared_ptr<MRWayPoint> &wayPoint, bool longSequenceFirst);
    bool reverseFrom(const std::shared_ptr<MRWayPoint> &wayPoint) { return reverseFrom(wayPoint, false); }
    bool reverseForLongSequenceFirstFrom(const std::shared_ptr<MRWayPoint> &wayPoint)
    {
        return reverseFrom(wayPoint, true);
    }
    // With options 0: leaves every repeated way point along its longer stem first. Other
    // options do nothing.
    void optimizeWith(std::uint64_t options);

protected:
    MRRoutePtr self() const;
    // Whether the way point is an end of the section; NO for a missing way point.
    static bool sectionContainsWayPoint(const MRSection &section, const MRWayPoint *wayPoint)
    {
        return wayPoint && section.containsWayPoint(wayPoint);
    }

    std::optional<platform::Date> _date;
    std::optional<platform::Date> _lastModifiedDate;
    QString _name;
    mutable QString _identifier;
    std::shared_ptr<MRWayPoint> _startWayPoint;
    std::shared_ptr<MRWayPoint> _endWayPoint;
    std::shared_ptr<MRWayPoint> lockedWayPoint;
    double _speed = 0;
    std::uint64_t _sequenceMutationStack = 0;
    std::int64_t _suspendUpdateForGeoBoundsChangeStack = 0;
    std::uint64_t _duringCourseUpdateStack = 0;
    std::shared_ptr<MRTrack> _cachedTrack;
    GeoRect _cachedGeoBounds = HVZeroGeoRect;
    // nullopt: not cached; an empty list is a cached list.
    std::optional<CheckPoints> _cachedCheckPoints;
    std::optional<WayPoints> _cachedArrangedWayPoints;
    bool _cachedCheckPointsCompactState = false;
    std::optional<MRTrack::TrackPoints> _cachedArrangedTrackPoints;
    std::optional<RoutePoints> _cachedArrangedLapMarkers;
    double _cachedRating = RatingNotComputed;
    QString _activityIdentifier;
    std::uint64_t _runs = 0;
    std::shared_ptr<MRWorkout> _workout;
    std::shared_ptr<HVKeyValueCollectionObserver> _sectionsObserver;
    // Whether the route follows its sections' ratings (through _sectionsObserver); undo's
    // snapshots of a route do not.
    bool _observesSectionRatings = true;
    // The sections _sectionsObserver observes, held until it lets them go.
    QHash<const MRSection *, platform::ObjectPtr> _observedSections;
    std::shared_ptr<HVNotificationObserver> _routePointProxyTrackObserver;
    std::shared_ptr<HVKeyValueObserver> _workoutObserver;
    // The chain; an empty list stands for no chain at all.
    Sections _sections;
    std::shared_ptr<MRTrack> _routePointProxiesTrack;
    // The speed timing a new speed gives the proxies track while the track is not built: it is
    // applied when the track is built, so a route whose speed is set (as every working copy's
    // is) builds the timed points of its whole walk only when somebody reads them. Dropped
    // with the track.
    struct SpeedTiming
    {
        double startTime = 0;
        double speed = 0;
    };
    std::optional<SpeedTiming> _pendingSpeedTiming;
};

// The route's expectations: the text names the failed condition as the route's messages do
// ("#ensure failed for [self validateForConsistency]"); they raise like HVAssert.
#define MRRouteExpect(cond, text) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text))
#define MRRouteExpectNotNil(expr, text) \
    ((expr) != nullptr || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text " != nil"))
