#pragma once

#include "GeoUtils.h"
#include "HVRange.h"
#include "MRMapModelObject.h"
#include "MRPositionable.h"
#include "MRSerializable.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {
class UndoManager;
}

class MRSection;
using MRSectionPtr = std::shared_ptr<MRSection>;

// How the route finder and the model controller currently use a section. Not archived.
enum MRSectionInteractionState : std::uint64_t {
    MRSectionInteractionStateBlocked = 0,         // never visited by route finding
    MRSectionInteractionStateIdle = 1,            // not used by the current route
    MRSectionInteractionStateUsed = 2,            // used once, or reached by the search
    MRSectionInteractionStateUsedRepeatedly = 3,  // used more than once
};

// An edge of a route document's network: a track running from a start way point to an end way
// point, with the user's attributes (rating, comment, label colour, multi-use flag), an accuracy
// that weighs its geometry against parallel sections, dates, a stable identifier and the
// transient interaction state of route finding.
//
// Invariant: the track's first point sits at the start way point and, once the section is
// closed, its last point at the end way point. The section holds its way points strongly; they
// are shared with other sections and routes. Sections live on the main thread and must be held
// by a std::shared_ptr.
class MRSection : public MRMapModelObject, public MRPositionable, public platform::Coding, public MRSerializable
{
public:
    static constexpr std::uint64_t DefaultLabelColor = 111;
    // The colour a section gets when its track no longer meets its way points.
    static constexpr std::uint64_t InvalidLabelColor = 200;
    static constexpr std::int64_t MaximumRating = 5;
    static constexpr double DefaultMatchAccuracy = 50.0;
    // The error domain and code of failed validation.
    static inline const QString ModelErrorDomain = QStringLiteral("MRModelDomain");
    static constexpr qint64 InvalidSectionErrorCode = 1;

    MRSection();
    ~MRSection() override;

    // ---- Construction ----

    // Selection none, accuracy 1.0, a generated identifier, idle, caches dropped. Also the
    // first step of reading an archive.
    virtual void initValues();
    // A section of one track point at the way point's position (all zero for nullptr).
    static MRSectionPtr initWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // The way point must be given and have a position (failed assertion otherwise).
    static MRSectionPtr sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    static MRSectionPtr sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                 const MRSection *templateSection);
    // nullptr when fewer than two points have coordinates. A first or last point that is a way
    // point becomes the end itself.
    static MRSectionPtr sectionWithTrackPoints(const MRTrack::TrackPoints &trackPoints);
    // The track must have points. nullptr with the error filled when the result is
    // inconsistent; nullptr without an error for fewer than two usable points.
    static MRSectionPtr sectionWithTrack(const std::shared_ptr<MRTrack> &track, platform::Error *error);
    static MRSectionPtr sectionWithSection(const MRSection &section) { return section.sectionAsClone(); }
    static MRSectionPtr sectionWithReversedSection(const MRSection &section) { return section.sectionWithReverse(); }
    // Shares the way points; the track points are new objects.
    MRSectionPtr sectionAsClone() const;
    // From the end to the start, with new track points.
    MRSectionPtr sectionWithReverse() const;

    // ---- Copying attributes and geometry ----

    void copyPropertiesFromSection(const MRSection &section, bool merge);
    // Takes over the other's way points and point objects (not clones), then its attributes.
    void setSection(const MRSection &section, bool merge);
    void setSection(const MRSection &section) { setSection(section, true); }
    static MRTrack::TrackPoints cloneTrackPoints(const MRTrack::TrackPoints &trackPoints);

    // ---- Way points ----

    const std::shared_ptr<MRWayPoint> &startWayPoint() const { return _startWayPoint; }
    const std::shared_ptr<MRWayPoint> &endWayPoint() const { return _endWayPoint; }
    // Stores only.
    void setPrimitiveStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Re-tracks the start edge and touches the modification date.
    void setStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Stores and, for a different non-nil way point, re-tracks the end edge.
    void setPrimitiveEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool isClosed() const { return _startWayPoint && _endWayPoint; }

    // ---- Track ----

    const std::shared_ptr<MRTrack> &track() const { return _track; }
    void setTrack(const std::shared_ptr<MRTrack> &track);
    MRTrack::TrackPoints trackPoints() const;
    // Stores clones; the array the track already holds changes nothing.
    void setTrackPoints(const MRTrack::TrackPoints &trackPoints);
    // Hands the array itself to the track, which becomes the points' owner.
    void setTrackPointsNoCopy(const MRTrack::TrackPoints &trackPoints);
    std::size_t count() const { return trackPointCount(); }
    std::size_t trackPointCount() const { return _track ? _track->count() : 0; }
    // trackPointCount - 1, 0 without points.
    std::size_t segmentCount() const;
    // Fewer than two points.
    bool isEmpty() const { return segmentCount() == 0; }
    // 0 (not NSNotFound) without points.
    std::size_t indexOfLastTrackPoint() const;
    NSRange allTrackPointsRange() const { return NSRange{0, trackPointCount()}; }
    // nullptr for NSNotFound; an index beyond the points raises the range failure.
    std::shared_ptr<MRTrackPoint> trackPointAtIndex(std::size_t index) const;
    // The index of that very object, NSNotFound when absent or nullptr.
    std::size_t indexOfTrackPoint(const MRTrackPoint *trackPoint) const;
    std::shared_ptr<MRTrackPoint> lastTrackPoint() const;
    double scale() const { return _track ? _track->scale() : 1.0; }
    void setScale(double scale);
    bool validScaleFactor() const { return scale() > 0; }
    double distance() const;
    bool calibratedForWGS84() const;

    // Moves point i to the position (no change notification for "trackPoints"); the index must
    // lie within the track.
    void setTrackPointPosition(const GeoPoint &geoPosition, std::size_t index);
    // Moves the track's point at the way point's end to the way point; the way point must be an
    // end of the section.
    void updateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    const GeoPoint &movingLastPoint() const { return _movingLastPoint; }
    void setMovingLastPoint(const GeoPoint &geoPoint) { _movingLastPoint = geoPoint; }

    // ---- Measures along the track ----

    GeoPoint geoPointOnLegBeforeTrackPointAtIndex(std::size_t index, double fraction) const;
    double distanceOnPathFromTrackPointAtIndex(std::size_t startIndex, std::size_t endIndex) const;
    double distanceOnPathForTrackPointRange(NSRange range) const;
    double distanceOnPathForGeoRange(const GeoRange &geoRange) const;

    // ---- Attributes ----

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    const QString &comment() const { return _comment; }
    void setComment(const QString &comment) { changeValueForKey("comment", _comment, comment); }
    bool multiuse() const { return _multiuse; }
    void setMultiuse(bool multiuse) { changeValueForKey("multiuse", _multiuse, multiuse); }
    double accuracy() const { return _accuracy; }
    void setAccuracy(double accuracy) { changeValueForKey("accuracy", _accuracy, accuracy); }
    std::int64_t rating() const { return _rating; }
    // Caps at 5; no lower bound.
    void setRating(std::int64_t rating);
    QString ratingString() const;
    void setRatingString(const QString &) {}
    // nil for 0, else the integer part clamped to 0..5 as stars.
    static QString stringForRatingLabelWithSection(double rating);
    std::uint64_t labelColor() const { return _labelColor; }
    // Also given to both end way points.
    void setLabelColor(std::uint64_t labelColor);
    double creationDate() const { return _creationDate; }
    void setCreationDate(double date) { changeValueForKey("creationDate", _creationDate, date); }
    double modificationDate() const { return _modificationDate; }
    void setModificationDate(double date) { changeValueForKey("modificationDate", _modificationDate, date); }
    void touchModificationDate();
    void setNilValueForKey(const QString &key) override;

    // ---- Selection and position ----

    std::size_t selectedTrackPointIndex();
    void setSelectedTrackPointIndex(std::size_t index);
    std::shared_ptr<MRTrackPoint> selectedTrackPoint();
    void setSelectedTrackPoint(const MRTrackPoint *trackPoint);
    double selectedAltitude();
    void setSelectedAltitude(double altitude);
    GeoPoint geoPosition() const override;
    void setGeoPosition(const GeoPoint &geoPosition) override;
    GeoRect geoBounds() const override;

    // ---- Interaction state ----

    std::uint64_t interactionState() const { return _interactionState; }
    // Always notifies, even for the same value.
    void setInteractionState(std::uint64_t state);
    bool hasInteractionState(std::uint64_t state) const { return _interactionState == state; }
    bool canBeVisited() const;
    // Ascending by state.
    int compareInteractionState(const MRSection &other) const;

    // ---- Identity ----

    // Computed once from names, comment and distance, then kept; "invalid-signature" (not
    // kept) while the section is not valid.
    QString signature();
    QString shortDescription() const;
    QString description() const override { return shortDescription(); }

    // ---- Caches ----

    void flushCaches(bool deep);
    void flushCaches() { flushCaches(true); }
    // The sections connected to this one, itself included; nullptr when there is no cache. The
    // entry of the section itself does not own it, so the cache makes no cycle.
    const QList<MRSectionPtr> *cachedConnectedSections() const { return _cachedConnectedSections.get(); }

    // ---- Observation ----

    void didChangeValueForKey(const QString &key) override;
    static QStringList keyPathsForValuesAffectingGeoBounds();
    static QStringList keyPathsForValuesAffectingDistance();

    // ---- Validation ----

    // At least one way point and a track.
    bool valid() const { return (_startWayPoint || _endWayPoint) && _track; }
    bool validateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool validateForConsistencyWithError(platform::Error *error);
    bool failValidationWithReason(const QString &reason, platform::Error *error) const;

    // ---- Relations to way points ----

    // The other end for an end (by identity, else by matching within 10 m); the section must
    // be valid and the way point one of its ends.
    std::shared_ptr<MRWayPoint> opositeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The end within the accuracy that is nearer to the point; the start on a tie.
    std::shared_ptr<MRWayPoint> wayPointNearGeoPoint(const GeoPoint &geoPoint, double accuracy) const;
    std::shared_ptr<MRWayPoint> wayPointNearGeoPoint(const GeoPoint &geoPoint) const;
    // Start and end, missing ones left out; empty when both are missing. A loop lists its way
    // point twice.
    QList<std::shared_ptr<MRWayPoint>> arrangedWayPoints() const;
    bool containsWayPoint(const MRWayPoint *wayPoint) const;
    // The end shared with the other section; raises the invalid-argument failure for two
    // sections that build a circle.
    std::shared_ptr<MRWayPoint> wayPointOnEdgeToSection(const MRSection *section) const;
    std::shared_ptr<MRWayPoint> wayPointNotOnEdgeToSection(const MRSection *section) const;

    // ---- Relations between sections ----

    bool buildsLoop() const { return _startWayPoint == _endWayPoint; }
    bool isParallelWith(const MRSection *section) const;
    bool connectedWith(const MRSection *section) const;
    bool buildsCircleWithSection(const MRSection *section) const;
    // Higher accuracy, then the earlier creation; the sections must be parallel.
    bool isBetterQualityAs(const MRSection *section) const;
    // Orders by the grid cell (about one metre) of the start way points, longitude first.
    // Cells are compared exactly, so the order is a strict weak order that sorts can rely on.
    int compareLocation(const MRSection *section) const;

    // ---- Measures from an end ----

    std::shared_ptr<MRTrack> trackFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    MRTrack::TrackPoints trackPointsFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double ascentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double descentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double altitudeDiffWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // Percent; not finite for a section of zero length.
    double slopeWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;

    // ---- Connection cache ----

    void addSectionToCachedConnectedSections(const MRSectionPtr &section);
    void removeSectionFromCachedConnectedSections(const MRSection *section);
    void keepCachedConnectedSections(bool keep);
    void flushCachedConnectedSections() { _cachedConnectedSections.reset(); }

    // ---- Track editing ----

    // ---- Distances, hit ranges and angles ----

    // ---- Positions along the track ----

    // The track's position at the course distance (metres, clamped to the track's length) and
    // at a share (0 … 1) of its length; a GeoPoint of all zeros without a track.
    GeoPoint geoPointAtDistance(double distance) const;
    GeoPoint geoPointAtDistancePercent(double percent) const;

    // ---- Dictionary form ----

    // The identifier, or a generated id when it is empty.
    QString serializedObjectID() const override;
    // "id", "start" and "end" (the way points' ids; left out for a missing way point), "name"
    // (the comment, the empty text when there is none) and "track" (the track's form).
    QVariantMap serialize() const override;
    // The way points are the mapping's objects for "start" and "end" (none when not found),
    // the track is rebuilt from "track" with the same mapping, and the section enters the
    // mapping under its identifier. A form with a value of the wrong kind, or whose track is
    // refused, is refused before anything enters the mapping.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

    // ---- Undo ----

    static const QStringList &undoableKeys();
    void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath);
    void undoControllerWillUnregister() {}
    void undoableSetTrack(const std::shared_ptr<MRTrack> &track, platform::UndoManager *undoManager);
    void undoableSetSection(const MRSectionPtr &section, platform::UndoManager *undoManager);

    // ---- Lifecycle and archive ----

    void dispose() override;
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    void reportDistanceChange();
    MRSectionPtr self() const;

    mutable QMutex _identifierLock;
    QString _identifier;
    std::shared_ptr<MRTrack> _track;
    bool _multiuse = false;
    std::int64_t _rating = 0;
    double _accuracy = 1.0;
    QString _comment;
    std::uint64_t _labelColor = DefaultLabelColor;
    double _creationDate = 0;
    double _modificationDate = 0;
    GeoPoint _movingLastPoint = HVZeroGeoPoint;
    std::uint64_t _interactionState = MRSectionInteractionStateIdle;
    std::unique_ptr<QList<MRSectionPtr>> _cachedConnectedSections;
    QString _signature;
    std::size_t _selectedTrackPointIndex = NSNotFound;
    std::shared_ptr<MRWayPoint> _startWayPoint;
    std::shared_ptr<MRWayPoint> _endWayPoint;
};
