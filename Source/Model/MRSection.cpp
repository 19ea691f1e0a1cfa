/*
 * Builds sections of a map, each a track that runs from a start way point to an end way point, and
 * keeps the ends of the track on those way points. Changes to the track or its points flow through
 * the key notifications into didChangeValueForKey(), which flushes the caches and reports the new
 * distance to the model controller. The way point setters pull the first or last track point onto
 * the new place, so a track has to be in place before its end way point is set. The rest measures,
 * compares and validates sections, records undo steps, and writes and reads the archive and
 * dictionary forms.
 */
#include "MRSection.h"

#include "MRModelShared.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelControlling.h"
#include "Object+MRVAdditions.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UndoManager.h"

#include <QHash>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// The archive keys are part of the file format: encodeWithCoder() writes under them and
// initWithCoder() looks them up, so a changed spelling loses the value in existing files. The key
// "version" and the weight count are read here but not written.
const QString SectionVersionKey = QStringLiteral("MRSection_version");
const QString OldVersionKey = QStringLiteral("version");
const QString SectionStartKey = QStringLiteral("sectionStart");
const QString TrackDataKey = QStringLiteral("trackData");
using MRModelShared::TrackPointsKey;
const QString SectionEndKey = QStringLiteral("sectionEnd");
// The archive holds the multiuse flag under this name.
const QString BidirectionalKey = QStringLiteral("bidirectional");
const QString RatingKey = QStringLiteral("rating");
using MRModelShared::CommentKey;
const QString LabelColorKey = QStringLiteral("labelColor");
const QString AccuracyKey = QStringLiteral("accuracy");
const QString WeightCountKey = QStringLiteral("weightCount");
const QString CreationDateKey = QStringLiteral("creationDate");
const QString ModificationDateKey = QStringLiteral("modificationDate");
using MRModelShared::IdentifierKey;

// Returned by signature() for a section that is not valid. It is not stored, so a section that
// becomes valid later still gets its hash.
const QString InvalidSignature = QStringLiteral("invalid-signature");

// The version given here is what encodeWithCoder() stores and what the version branches of
// initWithCoder() test, so a change of the archive needs a new number and a branch for the old
// one. Some getters go through const_cast because reading may write: the selection drops a stale
// index and the signature fills its cache. Keys listed for manual notification are silent unless
// their setters post the change themselves.
const auto mrSectionRegistration =
    platform::ClassRegistration<MRSection, MRMapModelObject>(QStringLiteral("MRSection"))
        .version(12)
        .property("identifier", &MRSection::identifier, &MRSection::setIdentifier)
        .property("comment", &MRSection::comment, &MRSection::setComment)
        .property("multiuse", &MRSection::multiuse, &MRSection::setMultiuse)
        .property("accuracy", &MRSection::accuracy, &MRSection::setAccuracy)
        .property("rating", &MRSection::rating, &MRSection::setRating)
        .property("ratingString", &MRSection::ratingString, &MRSection::setRatingString)
        .property("labelColor", &MRSection::labelColor, &MRSection::setLabelColor)
        .property("creationDate", &MRSection::creationDate, &MRSection::setCreationDate)
        .property("modificationDate", &MRSection::modificationDate, &MRSection::setModificationDate)
        .property("interactionState", &MRSection::interactionState, &MRSection::setInteractionState)
        .property(
            "selectedTrackPointIndex",
            [](const MRSection &section) { return const_cast<MRSection &>(section).selectedTrackPointIndex(); },
            &MRSection::setSelectedTrackPointIndex)
        .property(
            "selectedAltitude", [](const MRSection &section) { return const_cast<MRSection &>(section).selectedAltitude(); },
            &MRSection::setSelectedAltitude)
        .property("track", &MRSection::track, &MRSection::setTrack)
        .property("trackPoints", &MRSection::trackPoints, &MRSection::setTrackPoints)
        .property("startWayPoint", &MRSection::startWayPoint, &MRSection::setStartWayPoint)
        .property("endWayPoint", &MRSection::endWayPoint, &MRSection::setEndWayPoint)
        .property("distance", &MRSection::distance)
        .property("count", &MRSection::count)
        // Read by the map view's observers of every section's bounds.
        .property("geoBounds", [](const MRSection &section) { return section.geoBounds(); })
        .property("signature", [](const MRSection &section) { return const_cast<MRSection &>(section).signature(); })
        .property("selectedTrackPoint",
                  [](const MRSection &section) { return const_cast<MRSection &>(section).selectedTrackPoint(); })
        .manualNotification({QStringLiteral("trackPoints"), QStringLiteral("interactionState"),
                             QStringLiteral("selectedTrackPointIndex")})
        .dependentKeys(QStringLiteral("geoBounds"), MRSection::keyPathsForValuesAffectingGeoBounds())
        .dependentKeys(QStringLiteral("distance"), MRSection::keyPathsForValuesAffectingDistance());

// Seconds since the platform's reference date, the unit in which the creation and modification
// dates are kept and archived.
double now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

// Not nil and not the empty string (the archive's null object reads as a null string).
bool hasText(const QString &text)
{
    return !text.isEmpty();
}

// The handler must not come back: control would run into Q_UNREACHABLE(), which is undefined
// behaviour. In return, functions such as opositeWayPoint() may end in a failure without returning
// a value.
[[noreturn]] void raiseAssertion(const char *function, const char *file, long line, const QString &description)
{
    platform::AssertionHandler::current().handleFailure(QString::fromUtf8(function), QString(), QString::fromUtf8(file),
                                                        line, description);
    Q_UNREACHABLE();
}

// An assertion with its own description, naming the failing function and line.
#define MRSectionAssertionFailure(description) raiseAssertion(Q_FUNC_INFO, __FILE__, __LINE__, (description))

} // namespace

// initValues() runs while there is no track yet, which flushCaches() allows for by testing _track.
// The colour is assigned directly, as there are no way points to pass it on to, and both dates
// start out equal.
MRSection::MRSection()
{
    initValues();
    _labelColor = DefaultLabelColor;
    _creationDate = now();
    _modificationDate = _creationDate;
    _track = std::make_shared<MRTrack>();
    _movingLastPoint = HVZeroGeoPoint;
}

// The track is released before dispose(), which empties a track it still finds. trackFromEdge()
// and undo records hold the same track object, so its points stay intact for them when the section
// goes.
MRSection::~MRSection()
{
    _track.reset();
    _cachedConnectedSections.reset();
    dispose();
}

// Works only while a shared pointer owns the section; within the constructor or destructor
// shared_from_this() throws std::bad_weak_ptr. The result is not const, even when asked of a const
// section.
MRSectionPtr MRSection::self() const
{
    return std::static_pointer_cast<MRSection>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}

// ---- Construction ----

void MRSection::initValues()
{
    // Shared by construction and by initWithCoder(). The identifier made here stays in place
    // unless an archive or a dictionary brings its own.
    _selectedTrackPointIndex = NSNotFound;
    _accuracy = 1.0;
    setIdentifier(generatedIdentifierForObject(this));
    _interactionState = MRSectionInteractionStateIdle;
    flushCaches(true);
}

// The new track holds one point at the way point, so it has no leg yet. Coordinates appended later
// absorb that point if their first position equals it; otherwise it stays in front of them.
// Without a way point the point sits at a default position.
MRSectionPtr MRSection::initWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    auto section = std::make_shared<MRSection>();
    section->setPrimitiveStartWayPoint(wayPoint);
    const GeoPoint position = wayPoint ? wayPoint->geoPosition() : GeoPoint{};
    section->_track->setTrackPoints({MRTrackPoint::trackPointWithGeoPosition(position)});
    section->_track->updateOwner();
    return section;
}

// For a section without a model to follow: the scale is 1, so distances in track units and scaled
// distances agree.
MRSectionPtr MRSection::sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        MRSectionAssertionFailure(QStringLiteral("sectionWithStartWayPoint invalid NULL wayPoint"));
    HVAssert(!HVIsZeroGeoPoint(wayPoint->geoPosition()));
    auto section = initWithStartWayPoint(wayPoint);
    section->setScale(1.0);
    return section;
}

// The template gives its scale and nothing else; comment, rating and the other attributes need a
// call of copyPropertiesFromSection(). A null template leaves the scale of the new track as it is.
MRSectionPtr MRSection::sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                 const MRSection *templateSection)
{
    if (!wayPoint)
        MRSectionAssertionFailure(QStringLiteral("invalid nil waypoint"));
    if (HVIsZeroGeoPoint(wayPoint->geoPosition()))
        MRSectionAssertionFailure(QStringLiteral("invalid zeroGeoPoint"));
    auto section = initWithStartWayPoint(wayPoint);
    if (templateSection)
        section->setScale(templateSection->scale());
    return section;
}

// Null points and points without a valid position are left out, and fewer than two remaining ones
// give nullptr. With five points of which the first and the fourth are invalid, first is 1, last
// is 4 and the block holds three positions.
MRSectionPtr MRSection::sectionWithTrackPoints(const MRTrack::TrackPoints &trackPoints)
{
    // The copies are coordinate-only: held as positions in one block, they become point objects
    // only when someone reads them, so that a recording of a hundred thousand samples does not
    // make a second hundred thousand objects for its route.
    auto positions = std::make_shared<MRTrack::CoordinateArray>();
    positions->reserve(std::size_t(trackPoints.size()));
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < trackPoints.size(); ++i) {
        const auto &point = trackPoints.at(i);
        if (!point || !HVIsValidGeoPoint(point->geoPosition()))
            continue;
        // These indexes count in the caller's array, not in the thinned-out positions, because
        // endFor() goes back to the original objects.
        if (first < 0)
            first = i;
        last = i;
        positions->append(MRTrackPoint::coordinateOnlyGeoPoint(point.get()));
    }
    if (positions->size() < 2)
        return nullptr;
    const auto endFor = [&trackPoints](qsizetype index) {
        const auto &point = trackPoints.at(index);
        // A way point found at an end of the array is used itself instead of a new one at the same
        // place. Relations between sections compare way points by identity, so a fresh object
        // would not connect to the sections that already use it.
        if (auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(point))
            return wayPoint;
        return MRWayPoint::wayPointWithGeoPoint(point->geoPosition());
    };
    const auto start = endFor(first);
    HVAssert(start && start->hasCoordinates());
    auto section = sectionWithStartWayPoint(start);
    MRTrack::CoordinateBlock block;
    // The count is taken before the array is moved into the block; afterwards the local pointer is
    // empty.
    block.count = positions->size();
    block.positions = std::move(positions);
    section->appendCoordinateCopies(block, NSMakeRange(0, block.count));
    const auto end = endFor(last);
    HVAssert(end && end->hasCoordinates());
    // The end comes after the coordinates: with the single start point alone,
    // updateTrackForWayPoint() would return early and leave the end unaligned.
    section->setEndWayPoint(end);
    HVAssert(section->validateForConsistencyWithError(nullptr));
    return section;
}

// The block refers to the caller's array instead of copying it at this point. A start that differs
// from the first coordinate remains as an extra leading point, whereas a differing end moves the
// last track point onto itself.
MRSectionPtr MRSection::sectionWithCoordinates(std::shared_ptr<const MRTrack::CoordinateArray> coordinates,
                                               const GeoPoint &start, const GeoPoint &end)
{
    // sectionWithTrackPoints() of points at these positions.
    if (!coordinates || coordinates->size() < 2)
        return nullptr;
    const auto startWayPoint = MRWayPoint::wayPointWithGeoPoint(start);
    HVAssert(startWayPoint && startWayPoint->hasCoordinates());
    auto section = sectionWithStartWayPoint(startWayPoint);
    MRTrack::CoordinateBlock block;
    block.count = coordinates->size();
    block.positions = std::move(coordinates);
    section->appendCoordinateCopies(block, NSMakeRange(0, block.count));
    const auto endWayPoint = MRWayPoint::wayPointWithGeoPoint(end);
    HVAssert(endWayPoint && endWayPoint->hasCoordinates());
    section->setEndWayPoint(endWayPoint);
    HVAssert(section->validateForConsistencyWithError(nullptr));
    return section;
}

// The error is filled by the consistency check alone. A track with fewer than two valid points
// gives nullptr and leaves the error untouched.
MRSectionPtr MRSection::sectionWithTrack(const std::shared_ptr<MRTrack> &track, platform::Error *error)
{
    HVAssertNotNil(track);
    HVAssert(!track->isEmpty());
    auto section = sectionWithTrackPoints(track->trackPoints());
    if (!section)
        return nullptr;
    section->setComment(track->name());
    if (!section->validateForConsistencyWithError(error))
        return nullptr;
    return section;
}

// The clone has a track of its own but shares the way points, so it still counts as parallel to
// this section. The factory raises an assertion if the start way point is missing or lies at the
// zero position.
MRSectionPtr MRSection::sectionAsClone() const
{
    auto section = sectionWithStartWayPoint(_startWayPoint, this);
    section->copyPropertiesFromSection(*this, true);
    if (_track)
        section->setTrack(_track->clonedTrack());
    // Set after the track, so that the last point of the cloned track is the one brought onto the
    // end way point.
    section->setEndWayPoint(_endWayPoint);
    return section;
}

MRSectionPtr MRSection::sectionWithReverse() const
{
    // Validation is not const because a failure recolours the section, hence the cast. It runs
    // here in debug mode only.
    if (platform::debugEnabled())
        HVAssert(const_cast<MRSection *>(this)->validateForConsistencyWithError(nullptr));
    auto section = std::make_shared<MRSection>();
    // The primitive setter exchanges the pointer without looking at the track, which is still the
    // empty one from the constructor.
    section->setPrimitiveStartWayPoint(_endWayPoint);
    section->copyPropertiesFromSection(*this, true);
    if (_track)
        section->setTrack(_track->reversedTrack());
    // Must follow setTrack(): this setter, unlike the one for the start, aligns the last track
    // point with the way point.
    section->setPrimitiveEndWayPoint(_startWayPoint);
    return section;
}

// ---- Copying attributes and geometry ----

void MRSection::copyPropertiesFromSection(const MRSection &section, bool merge)
{
    // Without merge the attributes of the other section replace the present ones. With merge the
    // richer value wins: ratings 2 and 4 give 4, a comment is taken only where there is none,
    // multiuse holds if either has it, and the earlier creation date stays. The identifier is left
    // alone in both cases.
    if (!merge) {
        setComment(section._comment);
        setMultiuse(section._multiuse);
        setInteractionState(section._interactionState);
        // Assigned directly, past the limit in setRating(), so a rating above the maximum that
        // came from an archive is carried over as it is.
        _rating = section._rating;
        setCreationDate(section._creationDate);
        setLabelColor(section._labelColor);
        setAccuracy(section._accuracy);
    } else {
        if (!hasText(_comment) && hasText(section._comment))
            setComment(section._comment);
        setMultiuse(_multiuse || section._multiuse);
        setInteractionState(std::max(_interactionState, section._interactionState));
        _rating = std::max(_rating, section._rating);
        setCreationDate(std::min(_creationDate, section._creationDate));
        // setLabelColor() also recolours the way points that are set at this moment, so copying
        // attributes reaches beyond the section itself.
        setLabelColor(std::max(_labelColor, section._labelColor));
        setAccuracy(_accuracy > section._accuracy ? _accuracy : section._accuracy);
    }
    touchModificationDate();
}

// Takes over geometry, way points and attributes of another section, while this object keeps its
// identity and identifier. The scale of the track is not transferred.
void MRSection::setSection(const MRSection &section, bool merge)
{
    HVAssertNotNil(_track);
    const MRTrack::TrackPoints points = section.trackPoints();
    setStartWayPoint(section._startWayPoint);
    // Clearing the end first makes the later call take effect even for the same way point. The
    // setter returns early when nothing changes, and the new last point would then not be aligned
    // with it.
    setEndWayPoint(nullptr);
    setTrackPointsNoCopy(points);
    setEndWayPoint(section._endWayPoint);
    copyPropertiesFromSection(section, merge);
    flushCaches(true);
    HVAssert(validateForConsistencyWithError(nullptr));
}

MRTrack::TrackPoints MRSection::cloneTrackPoints(const MRTrack::TrackPoints &trackPoints)
{
    return MRTrack::clonedTrackPoints(trackPoints);
}

// ---- Way points ----

void MRSection::setPrimitiveStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Exchanges the pointer and leaves track and modification date alone. The first track point is
    // moved by setStartWayPoint(), not here.
    changeValueForKey("startWayPoint", _startWayPoint, wayPoint);
}

// The way point decides the position: the first track point is moved onto it, not the other way
// round. A null way point clears the start and leaves the track as it is.
void MRSection::setStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (wayPoint == _startWayPoint)
        return;
    changeValueForKey("startWayPoint", _startWayPoint, wayPoint);
    if (trackPointCount() > 0)
        updateTrackForWayPoint(wayPoint);
    touchModificationDate();
}

void MRSection::setPrimitiveEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Compared before the change, because changeValueForKey() updates the member and the two would
    // be equal afterwards.
    const bool changed = wayPoint != _endWayPoint;
    changeValueForKey("endWayPoint", _endWayPoint, wayPoint);
    if (changed && wayPoint)
        updateTrackForWayPoint(wayPoint);
}

// Adds the modification date to the primitive setter, which already aligns the track. Reading an
// archive uses the primitive one and so does not stamp the date.
void MRSection::setEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (wayPoint == _endWayPoint)
        return;
    setPrimitiveEndWayPoint(wayPoint);
    touchModificationDate();
}

// ---- Track ----

void MRSection::setTrack(const std::shared_ptr<MRTrack> &track)
{
    // The track object itself is taken over, not a clone, and its ends are not compared with the
    // way points. Callers bring a track that fits or set the end way point afterwards.
    changeValueForKey("track", _track, track);
    flushCaches(true);
    touchModificationDate();
}

// Asking for the points makes a track that holds bare coordinates create its point objects. Code
// that needs a position or a count can use trackPointPositionAtIndex() or trackPointCount()
// instead.
MRTrack::TrackPoints MRSection::trackPoints() const
{
    return _track ? _track->trackPoints() : MRTrack::TrackPoints{};
}

// Stores clones, so later changes to the caller's points do not reach this section.
void MRSection::setTrackPoints(const MRTrack::TrackPoints &trackPoints)
{
    // The same array (same point objects): nothing to store, and no second clone.
    if (_track && _track->primitiveTrackPoints() == trackPoints && !trackPoints.isEmpty())
        return;
    // A non-empty array arrives in two steps, each with its own notice for trackPoints; an empty
    // one is done after this step.
    setTrackPointsNoCopy({});
    if (!trackPoints.isEmpty())
        setTrackPointsNoCopy(cloneTrackPoints(trackPoints));
}

// The section works with the caller's point objects from here on. The key is registered for manual
// notification, so the pair of calls is needed, and the second has to come after the track holds
// the new points: it flushes the caches and reports the distance.
void MRSection::setTrackPointsNoCopy(const MRTrack::TrackPoints &trackPoints)
{
    willChangeValueForKey(QStringLiteral("trackPoints"));
    HVAssertNotNil(_track);
    _track->setTrackPoints(trackPoints);
    _track->updateOwner();
    touchModificationDate();
    didChangeValueForKey(QStringLiteral("trackPoints"));
}

// Five points make four legs. No point and a single point both give 0.
std::size_t MRSection::segmentCount() const
{
    const std::size_t count = trackPointCount();
    return count == 0 ? 0 : count - 1;
}

// An empty track gives 0 as well, so the result does not prove that a point exists. Where this
// matters, as in setTrackPointPosition(), the count is tested too.
std::size_t MRSection::indexOfLastTrackPoint() const
{
    const std::size_t count = trackPointCount();
    return count == 0 ? 0 : count - 1;
}

// NSNotFound or a missing track gives nullptr; other indexes are handed to the track unchecked.
std::shared_ptr<MRTrackPoint> MRSection::trackPointAtIndex(std::size_t index) const
{
    if (index == NSNotFound || !_track)
        return nullptr;
    return _track->trackPointAtIndex(index);
}

// Searches by identity: a different point object at the same place is not found and gives
// NSNotFound.
std::size_t MRSection::indexOfTrackPoint(const MRTrackPoint *trackPoint) const
{
    if (!trackPoint || !_track)
        return NSNotFound;
    return _track->indexOfTrackPoint(trackPoint, MRTrack::IdentityOption, allTrackPointsRange());
}

// Reads the position without asking for a point object, which leaves a track of bare coordinates
// as it is. The index must lie within the track.
GeoPoint MRSection::trackPointPositionAtIndex(std::size_t index) const
{
    if (!_track || index >= _track->count())
        return trackPointAtIndex(index)->geoPosition();
    return _track->geoPositionAtIndex(index);
}

// Fetches the whole array, so the point objects of the track come into being here.
std::shared_ptr<MRTrackPoint> MRSection::lastTrackPoint() const
{
    if (!_track)
        return nullptr;
    const MRTrack::TrackPoints points = _track->trackPoints();
    return points.isEmpty() ? nullptr : points.last();
}

void MRSection::setScale(double scale)
{
    if (_track)
        _track->setScale(scale);
}

double MRSection::distance() const
{
    return _track ? _track->distance() : 0;
}

// Decides how leg lengths are read: if true they are used as they come, otherwise they are
// multiplied by the scale. An end way point that is still missing does not count against it.
bool MRSection::calibratedForWGS84() const
{
    if (!_startWayPoint)
        return false;
    return _startWayPoint->hasCoordinates() && (!_endWayPoint || _endWayPoint->hasCoordinates());
}

// Moves one point without a notification or a new modification date; both are left to the callers.
void MRSection::setTrackPointPosition(const GeoPoint &geoPosition, std::size_t index)
{
    // The count is tested as well because an empty track also reports 0 as its last index, and
    // index 0 would pass the first comparison.
    if (index > indexOfLastTrackPoint() || trackPointCount() == 0)
        MRSectionAssertionFailure(QStringLiteral("setTrackPointPosition:atIndex: index out of bounds"));
    // The place decides; the point's own values along the track (distance, time) do not. It is
    // read by position, so a track whose points are not made yet stays so when it already ends there.
    const GeoPoint present = _track->geoPositionAtIndex(index);
    if (present.lon == geoPosition.lon && present.lat == geoPosition.lat)
        return;
    const auto point = trackPointAtIndex(index);
    point->setGeoPosition(geoPosition);
    // The position may come with another track's distance (a way point made from its point), and
    // the legs on either side changed: the distances the points keep are measured afresh.
    _track->removeTrackPointDistance();
    flushCaches(true);
}

// Brings the track onto a way point of this section; for a way point that is neither end an
// assertion is raised. A null way point passes only while one end is missing. With fewer than two
// points there is no leg to align and nothing happens.
void MRSection::updateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (wayPoint != _startWayPoint && wayPoint != _endWayPoint) {
        MRSectionAssertionFailure(QStringLiteral("waypoint %1 not on path of %2")
                                        .arg(wayPoint ? wayPoint->description() : QStringLiteral("(null)"),
                                             shortDescription()));
    }
    if (!wayPoint || segmentCount() == 0)
        return;
    if (wayPoint == _startWayPoint)
        setTrackPointPosition(wayPoint->geoPosition(), 0);
    // Not an else branch: in a loop one way point is both start and end, and then both ends of the
    // track have to move.
    if (wayPoint == _endWayPoint)
        setTrackPointPosition(wayPoint->geoPosition(), indexOfLastTrackPoint());
    // The anchor of a dragged end refers to the last point as it was drawn, which has now been
    // settled by a way point.
    _movingLastPoint = HVZeroGeoPoint;
    if (valid() && !validateTrackForWayPoint(wayPoint))
        MRSectionAssertionFailure(QStringLiteral("validateTrackForWayPoint failed"));
}

// ---- Measures along the track ----

GeoPoint MRSection::geoPointOnLegBeforeTrackPointAtIndex(std::size_t index, double fraction) const
{
    // No leg leads to the first point, so index 0 gives that point itself, or a default position
    // for an empty track. Index 3 with fraction 0.5 gives the middle between points 2 and 3.
    if (index == 0) {
        const auto first = trackPointCount() > 0 ? trackPointAtIndex(0) : nullptr;
        return first ? first->geoPosition() : GeoPoint{};
    }
    return GeoUtils::geoPointBetweenGeoPoint(trackPointPositionAtIndex(index - 1),
                                             trackPointPositionAtIndex(index), fraction);
}

// The order of the two indexes does not matter. From 5 to 2 the legs 2-3, 3-4 and 4-5 are added
// up. With fewer than two points the result is 0 before the indexes are checked.
double MRSection::distanceOnPathFromTrackPointAtIndex(std::size_t startIndex, std::size_t endIndex) const
{
    if (trackPointCount() < 2)
        return 0;
    const std::size_t last = indexOfLastTrackPoint();
    // The whole way is answered with the track's own total, which spares the walk over the legs.
    if (startIndex == 0 && endIndex == last)
        return _track->distance();
    const std::size_t lo = std::min(startIndex, endIndex);
    const std::size_t hi = std::max(startIndex, endIndex);
    // Testing the larger index covers both.
    if (hi > last)
        MRSectionAssertionFailure(QString::asprintf("endIndex %ld out of bounds %ld", long(hi), long(last)));
    if (hi == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = lo; i < hi; ++i)
        sum += _track->distanceBetweenTrackPointsAtIndex(i, i + 1);
    // Legs of a section without coordinates are in the track's own units and need the scale to
    // become a distance.
    return calibratedForWGS84() ? sum : sum * scale();
}

// The range counts points, not legs: location 3 with length 4 covers points 3 to 6 and so three
// legs. A range of one point has length 0 on the path.
double MRSection::distanceOnPathForTrackPointRange(NSRange range) const
{
    if (range.length == 0)
        return 0;
    return distanceOnPathFromTrackPointAtIndex(range.location, range.location + range.length - 1);
}

// Distance from the start to a hit. A hit on a point gives the way to that point; a hit on a leg
// adds the stretch from the point before it. The segment number is the index of the point that
// ends the leg: for segment 3 the result is the way to point 2 plus the step from there to the
// hit.
double MRSection::distanceOnPathForGeoRange(const GeoRange &geoRange) const
{
    HVAssert(!HVIsEmptyGeoRange(geoRange));
    HVAssert(!HVIsZeroGeoPoint(geoRange.geoLocation));
    HVAssert(geoRange.edge != NSNotFound || geoRange.segment != NSNotFound);
    if (geoRange.edge != NSNotFound)
        return distanceOnPathFromTrackPointAtIndex(0, geoRange.edge);
    const std::size_t segment = geoRange.segment;
    if (segment == 0)
        return 0;
    const auto before = segment - 1 < trackPointCount() ? trackPointAtIndex(segment - 1) : nullptr;
    HVAssertNotNil(before);
    return distanceOnPathFromTrackPointAtIndex(0, segment - 1)
           + GeoUtils::stepDistanceBetweenGeoPoint(before->geoPosition(), geoRange.geoLocation);
}

// ---- Attributes ----

QString MRSection::identifier() const
{
    // Atomic: the identifier is read from other threads while the document saves.
    const QMutexLocker locker(&_identifierLock);
    return _identifier;
}

// The lock covers the assignment alone. Both notices are sent outside it, so an observer that
// reads identifier() in response does not meet a lock this thread still holds.
void MRSection::setIdentifier(const QString &identifier)
{
    // Asked once, so that the two notices stay a pair even if observers come or go in between.
    const bool observed = isObserved();
    if (observed)
        willChangeValueForKey(QStringLiteral("identifier"));
    {
        const QMutexLocker locker(&_identifierLock);
        _identifier = identifier;
    }
    if (observed)
        didChangeValueForKey(QStringLiteral("identifier"));
}

// Only the upper end is limited here. ratingString() limits what is shown to five stars, and
// reading an archive raises negative values to 0.
void MRSection::setRating(std::int64_t rating)
{
    changeValueForKey("rating", _rating, std::min(rating, MaximumRating));
}

QString MRSection::ratingString() const
{
    return stringForRatingLabelWithSection(double(_rating));
}

QString MRSection::stringForRatingLabelWithSection(double rating)
{
    if (rating == 0)
        return {};
    // Fractions are cut off, not rounded: 3.9 shows three stars, 7 shows five, and a negative
    // rating shows none.
    const int stars = int(std::clamp(std::trunc(rating), 0.0, 5.0));
    QString text = QStringLiteral("");
    text.fill(QChar(0x2605), stars);
    return text;
}

// The colour is mirrored into both way points. Sections that meet share a way point, so the
// section coloured last decides how it looks.
void MRSection::setLabelColor(std::uint64_t labelColor)
{
    changeValueForKey("labelColor", _labelColor, labelColor);
    if (_startWayPoint)
        _startWayPoint->setLabelColor(labelColor);
    if (_endWayPoint)
        _endWayPoint->setLabelColor(labelColor);
}

void MRSection::touchModificationDate()
{
    setModificationDate(now());
}

// A null value for the colour means the default colour, since a number cannot hold null; other
// keys go to the base class.
void MRSection::setNilValueForKey(const QString &key)
{
    if (key == LabelColorKey) {
        setLabelColor(DefaultLabelColor);
        return;
    }
    MRMapModelObject::setNilValueForKey(key);
}

// ---- Selection and position ----

std::size_t MRSection::selectedTrackPointIndex()
{
    // Reading also repairs: an index beyond the end of a shortened track is reset to no selection,
    // which notifies observers. With 4 points left, a stored index 6 becomes NSNotFound. On an
    // empty track index 0 survives this test, which is why selectedTrackPoint() looks at the count
    // as well.
    if (_selectedTrackPointIndex != NSNotFound && _selectedTrackPointIndex > indexOfLastTrackPoint())
        setSelectedTrackPointIndex(NSNotFound);
    return _selectedTrackPointIndex;
}

// The range is not checked here; an index that is too large is dropped at the next read through
// selectedTrackPointIndex().
void MRSection::setSelectedTrackPointIndex(std::size_t index)
{
    if (index == _selectedTrackPointIndex)
        return;
    _selectedTrackPointIndex = index;
    // Nobody can hear the change while nobody observes; the notification is main-thread only.
    if (!isObserved())
        return;
    MRVAdditions::triggerChangeValueForKey(this, QStringLiteral("selectedTrackPoint"), QVariant());
    MRVAdditions::triggerChangeValueForKey(this, QStringLiteral("selectedAltitude"), QVariant());
}

std::shared_ptr<MRTrackPoint> MRSection::selectedTrackPoint()
{
    const std::size_t index = selectedTrackPointIndex();
    if (index == NSNotFound || trackPointCount() == 0)
        return nullptr;
    return trackPointAtIndex(index);
}

// The point has to be the very object in the track. Null or a point from elsewhere clears the
// selection.
void MRSection::setSelectedTrackPoint(const MRTrackPoint *trackPoint)
{
    setSelectedTrackPointIndex(trackPoint ? indexOfTrackPoint(trackPoint) : NSNotFound);
}

double MRSection::selectedAltitude()
{
    const auto point = selectedTrackPoint();
    return point ? point->altitude() : 0;
}

void MRSection::setSelectedAltitude(double altitude)
{
    if (trackPointCount() == 0)
        return;
    const auto point = selectedTrackPoint();
    if (!point || point->altitude() == altitude)
        return;
    const MRTrack::TrackPoints old = trackPoints();
    // The altitude is changed in clones. Changed in place, the point in the old array would show
    // the new altitude too, and observers would receive it as the old value.
    MRTrack::TrackPoints clones = cloneTrackPoints(old);
    // The raw index is within range here because selectedTrackPoint() above has already dropped a
    // stale one.
    clones.at(qsizetype(_selectedTrackPointIndex))->setAltitude(altitude);
    MRVAdditions::triggerChangeValueForKey(this, QStringLiteral("altitude"), platform::toVariant(old));
    setTrackPoints(clones);
}

// The stored index is used as it stands here, as the selection reads it; an index left beyond a
// shrunken track counts as no selection instead of addressing a missing point.
GeoPoint MRSection::geoPosition() const
{
    if (_selectedTrackPointIndex == NSNotFound || _selectedTrackPointIndex >= trackPointCount())
        return HVZeroGeoPoint;
    return trackPointAtIndex(_selectedTrackPointIndex)->geoPosition();
}

// Moves the selected point in place and does nothing without a usable selection. The kept
// distances and the caches are dropped before the notices go out, so that whoever reads distance()
// in response gets the new length.
void MRSection::setGeoPosition(const GeoPoint &geoPosition)
{
    if (_selectedTrackPointIndex == NSNotFound || _selectedTrackPointIndex >= trackPointCount())
        return;
    willChangeValueForKey(QStringLiteral("track"));
    trackPointAtIndex(_selectedTrackPointIndex)->setGeoPosition(geoPosition);
    _track->removeTrackPointDistance();
    flushCaches(true);
    if (const auto &controller = modelController())
        controller->didChange(MRModelSectionDistanceChange, this, QVariant());
    touchModificationDate();
    didChangeValueForKey(QStringLiteral("track"));
}

GeoRect MRSection::geoBounds() const
{
    return _track ? _track->geoBounds() : GeoRect{};
}

// ---- Interaction state ----

void MRSection::setInteractionState(std::uint64_t state)
{
    // Posted by hand because the key is registered for manual notification, and also when the
    // state stays the same.
    willChangeValueForKey(QStringLiteral("interactionState"));
    _interactionState = state;
    didChangeValueForKey(QStringLiteral("interactionState"));
}

bool MRSection::canBeVisited() const
{
    // A section that has been used once may be taken again only if it is marked multiuse. Blocked
    // or repeatedly used sections are closed regardless of that flag.
    switch (_interactionState) {
    case MRSectionInteractionStateBlocked:
    case MRSectionInteractionStateUsedRepeatedly:
        return false;
    case MRSectionInteractionStateUsed:
        return _multiuse;
    default:
        return true;
    }
}

// Orders by the numeric value of the states, the same order by which a merge in
// copyPropertiesFromSection() picks the higher one.
int MRSection::compareInteractionState(const MRSection &other) const
{
    if (_interactionState == other._interactionState)
        return 0;
    return _interactionState < other._interactionState ? -1 : 1;
}

// ---- Identity ----

QString MRSection::signature()
{
    if (hasText(_signature))
        return _signature;
    // Name, comment and length of an invalid section do not make a usable identity, so it gets the
    // fixed marker and nothing is cached.
    if (!valid())
        return InvalidSignature;
    const QString text = QStringLiteral("%1-%2 (%3) %4")
                             .arg(_startWayPoint ? _startWayPoint->name() : QString(),
                                  _endWayPoint ? _endWayPoint->name() : QString(), _comment,
                                  QString::asprintf("%f", distance()));
    // Seed 0: the same text gives the same hash in every run.
    _signature = QString::number(qlonglong(qHash(text, 0)));
    return _signature;
}

// Contains the memory addresses of the section, its way points and its controller. The text
// therefore suits logs and failure messages, but not comparison or storage across runs.
QString MRSection::shortDescription() const
{
    const auto nameOf = [](const MRWayPoint *wayPoint) {
        if (!wayPoint)
            return QStringLiteral("(null)");
        return hasText(wayPoint->name()) ? wayPoint->name() : wayPoint->identifier();
    };
    const QString identifier = this->identifier();
    return QString::asprintf("%p %s : %p %s > %p %s [%p] %f %ld", static_cast<const void *>(this),
                             qUtf8Printable(hasText(_comment) ? _comment : identifier),
                             static_cast<const void *>(_startWayPoint.get()), qUtf8Printable(nameOf(_startWayPoint.get())),
                             static_cast<const void *>(_endWayPoint.get()), qUtf8Printable(nameOf(_endWayPoint.get())),
                             static_cast<const void *>(modelController().get()), distance(), long(trackPointCount()));
}

// ---- Caches ----

void MRSection::flushCaches(bool deep)
{
    // The connection cache goes in both cases; a deep flush also discards what the track has
    // cached. The track may be missing, as during construction and while an archive is read.
    flushCachedConnectedSections();
    if (deep && _track)
        _track->flush();
}

// ---- Observation ----

void MRSection::didChangeValueForKey(const QString &key)
{
    // A change outside the main thread is accepted only while nobody observes the section, since
    // observers would be called on the wrong thread.
    HVAssert(platform::DispatchQueue::isMainThread() || observerInfo().isEmpty());
    MRMapModelObject::didChangeValueForKey(key);
    // The one place where a change of the track or its points reaches caches and controller. Code
    // that alters points without posting one of these keys, such as setTrackPointPosition(), has
    // to flush by itself.
    if (key == TrackPointsKey || key == QLatin1String("track")) {
        flushCaches(true);
        reportDistanceChange();
    }
}

void MRSection::reportDistanceChange()
{
    if (const auto &controller = modelController())
        controller->didChange(MRModelSectionDistanceChange, this, QVariant());
}

QStringList MRSection::keyPathsForValuesAffectingGeoBounds()
{
    // Several of these keys leave the bounds untouched. They are listed so that observers of
    // geoBounds, such as the map view, also hear of a new colour, comment or rating.
    return {QStringLiteral("track"),   QStringLiteral("labelColor"), QStringLiteral("trackPoints"),
            QStringLiteral("altitude"), QStringLiteral("comment"),   QStringLiteral("multiuse"),
            QStringLiteral("rating"),  QStringLiteral("accuracy")};
}

QStringList MRSection::keyPathsForValuesAffectingDistance()
{
    return {QStringLiteral("track")};
}

// ---- Validation ----

bool MRSection::validateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Compares an end of the track with its way point in two rounds. The first, by position, can
    // only confirm. A miss goes on to the point objects, where the second comparison decides and a
    // failure is logged with distance and signature.
    HVAssertNotNil(wayPoint);
    std::shared_ptr<MRTrackPoint> trackPoint;
    if (wayPoint == _startWayPoint || wayPoint == _endWayPoint) {
        // A merge checks sections hundreds of thousands of times: the ends are read by position,
        // which makes no point objects of a track that has none yet.
        const std::size_t count = _track ? _track->count() : 0;
        if (count > 0) {
            const std::size_t index = wayPoint == _startWayPoint ? 0 : count - 1;
            if (wayPoint->isUnsharpEqualLocationToGeoPoint(_track->geoPositionAtIndex(index)))
                return true;
        }
    }
    if (wayPoint == _startWayPoint) {
        const MRTrack::TrackPoints points = _track ? _track->trackPoints() : MRTrack::TrackPoints();
        trackPoint = points.isEmpty() ? nullptr : points.first();
        if (!trackPoint) {
            qWarning("failed to get start trackpoint");
            HVTrace(QStringLiteral("start way point %1").arg(_startWayPoint->description()));
            return false;
        }
    } else if (wayPoint == _endWayPoint) {
        trackPoint = lastTrackPoint();
        if (!trackPoint) {
            qWarning("failed to get end trackpoint");
            HVTrace(QStringLiteral("end way point %1").arg(_endWayPoint->description()));
            return false;
        }
    } else {
        MRSectionAssertionFailure(QStringLiteral("waypoint not part of section"));
    }
    if (!wayPoint->isUnsharpEqualToTrackPoint(trackPoint.get())) {
        qWarning("validateTrackForWayPoint %s failed", qUtf8Printable(shortDescription()));
        qWarning("checkDistance %f m", wayPoint->distanceTo(trackPoint.get()));
        qWarning("section-hash: %s", qUtf8Printable(signature()));
        const auto first = trackPointAtIndex(0);
        const auto text = [](const MRTrackPoint *point) {
            const CGPoint p = point ? point->wgs84Position() : HVZeroWGS84Point;
            return QString::asprintf("{%f, %f}", p.x, p.y);
        };
        qWarning("%p pos: %s -- %s", static_cast<const void *>(this), qUtf8Printable(text(_startWayPoint.get())),
                 qUtf8Printable(text(first.get())));
        // Directly, without mirroring or notifications: the broken section shows red on the map.
        _labelColor = InvalidLabelColor;
        return false;
    }
    return true;
}

// A section for which valid() is false passes, as does one that has neither start nor track
// points. The error may be null and is written only on failure. Validation has a side effect: an
// end that does not fit turns the section's label colour to the invalid one.
bool MRSection::validateForConsistencyWithError(platform::Error *error)
{
    if (!valid())
        return true;
    if (!_track)
        return failValidationWithReason(QStringLiteral("empty track"), error);
    if (!_startWayPoint && _track->isEmpty())
        return true;
    if (!validateTrackForWayPoint(_startWayPoint)) {
        return failValidationWithReason(
            QStringLiteral("path-edge differs from startWayPoint-position %1").arg(_startWayPoint->description()), error);
    }
    // A section that is still open is consistent once its start fits.
    if (!_endWayPoint)
        return true;
    if (!validateTrackForWayPoint(_endWayPoint)) {
        return failValidationWithReason(
            QStringLiteral("path-edge differs from endWayPoint-position %1").arg(_endWayPoint->description()), error);
    }
    return true;
}

// Returns false in every case, so a caller can report and return in one statement. The reason must
// not be empty.
bool MRSection::failValidationWithReason(const QString &reason, platform::Error *error) const
{
    HVAssert(hasText(reason));
    const platform::Error failure(ModelErrorDomain, InvalidSectionErrorCode,
                                  {{platform::Error::LocalizedDescriptionKey, QStringLiteral("invalid section")},
                                   {platform::Error::LocalizedFailureReasonKey, reason}});
    qWarning("%s", qUtf8Printable(failure.description()));
    if (error)
        *error = failure;
    return false;
}

// ---- Relations to way points ----

std::shared_ptr<MRWayPoint> MRSection::opositeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    // Identity is tried first; after that a different way point object that matches one of the
    // ends is accepted too. In a loop the answer is the way point itself. One that belongs to
    // neither end raises an assertion.
    HVAssert(valid());
    HVAssertNotNil(wayPoint);
    if (wayPoint == _startWayPoint)
        return _endWayPoint;
    if (wayPoint == _endWayPoint)
        return _startWayPoint;
    if (_endWayPoint && wayPoint->matchesWayPoint(_endWayPoint.get()))
        return _startWayPoint;
    if (_startWayPoint && wayPoint->matchesWayPoint(_startWayPoint.get()))
        return _endWayPoint;
    MRSectionAssertionFailure(QStringLiteral("Invalid waypoint not in section %1, %2")
                                    .arg(shortDescription(), wayPoint->description()));
}

// The nearer end wins if it is closer than the accuracy; exactly at the accuracy is outside. With
// accuracy 10, distances 4 and 7 give the start, 12 and 7 give the end, 12 and 15 give nullptr.
std::shared_ptr<MRWayPoint> MRSection::wayPointNearGeoPoint(const GeoPoint &geoPoint, double accuracy) const
{
    const double d1 = _startWayPoint ? _startWayPoint->distanceToGeoPoint(geoPoint) : 0;
    const double d2 = _endWayPoint ? _endWayPoint->distanceToGeoPoint(geoPoint) : 0;
    if (accuracy > d1 && d1 < d2)
        return _startWayPoint;
    if (accuracy > d2 && d2 < d1)
        return _endWayPoint;
    // Catches the tie that both strict comparisons above let through, as in a loop, where both
    // distances are the same.
    if (accuracy > d1 && std::fabs(d1 - d2) < 1e-5)
        return _startWayPoint;
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRSection::wayPointNearGeoPoint(const GeoPoint &geoPoint) const
{
    // The limit is so large that in effect the nearer end is returned however far away the point
    // is.
    return wayPointNearGeoPoint(geoPoint, 9999999.999999);
}

// Start before end. A loop lists its one way point twice, and a missing end is left out.
QList<std::shared_ptr<MRWayPoint>> MRSection::arrangedWayPoints() const
{
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    if (_startWayPoint)
        wayPoints.append(_startWayPoint);
    if (_endWayPoint)
        wayPoints.append(_endWayPoint);
    return wayPoints;
}

// Compares by identity. Null is refused because it would match an end that is not set.
bool MRSection::containsWayPoint(const MRWayPoint *wayPoint) const
{
    HVAssertNotNil(wayPoint);
    return wayPoint == _startWayPoint.get() || wayPoint == _endWayPoint.get();
}

std::shared_ptr<MRWayPoint> MRSection::wayPointOnEdgeToSection(const MRSection *section) const
{
    HVAssertNotNil(section);
    HVAssert(_startWayPoint && _endWayPoint);
    // Sections that share both way points have no single edge between them, so the question has no
    // answer and is refused with an exception.
    if (buildsCircleWithSection(section)) {
        throw platform::InvalidArgumentException(QStringLiteral("%1 Invalid circle %2, %3")
                                                     .arg(QStringLiteral("wayPointOnEdgeToSection:"), shortDescription(),
                                                          section->shortDescription()));
    }
    if (section->containsWayPoint(_startWayPoint.get()))
        return _startWayPoint;
    if (section->containsWayPoint(_endWayPoint.get()))
        return _endWayPoint;
    return nullptr;
}

// Gives the far end of this section as seen from its neighbour. The two have to touch: otherwise
// the lookup yields nullptr, which opositeWayPoint() asserts against.
std::shared_ptr<MRWayPoint> MRSection::wayPointNotOnEdgeToSection(const MRSection *section) const
{
    if (section == this)
        MRSectionAssertionFailure(QStringLiteral("wayPointNotOnEdgeToSection undefined with self"));
    if (!section)
        return nullptr;
    return opositeWayPoint(wayPointOnEdgeToSection(section));
}

// ---- Relations between sections ----

bool MRSection::isParallelWith(const MRSection *section) const
{
    // Same two way points, in either direction. The course of the tracks is not compared;
    // matchesSection() does that.
    if (!section)
        return false;
    return (_startWayPoint == section->_startWayPoint && _endWayPoint == section->_endWayPoint)
           || (_startWayPoint == section->_endWayPoint && _endWayPoint == section->_startWayPoint);
}

// One shared way point is enough, so a section is also connected with itself.
bool MRSection::connectedWith(const MRSection *section) const
{
    HVAssert(_startWayPoint && _endWayPoint);
    if (!section)
        return false;
    return section->containsWayPoint(_startWayPoint.get()) || section->containsWayPoint(_endWayPoint.get());
}

bool MRSection::buildsCircleWithSection(const MRSection *section) const
{
    HVAssertNotNil(_startWayPoint);
    if (!section)
        return false;
    // A loop at A and a section from A to B share only A. Without this test the section would
    // contain both ends of the loop, which are the same way point, and the pair would pass for a
    // circle.
    if (buildsLoop() != section->buildsLoop())
        return false;
    return section->containsWayPoint(_startWayPoint.get()) && section->containsWayPoint(_endWayPoint.get());
}

// True if the other track runs within the accuracy of this one over its whole length. The relation
// goes one way: a short piece can be included in a long section, but not the reverse.
bool MRSection::includesSection(const MRSection *section, double accuracy) const
{
    HVAssertNotNil(section);
    HVAssert(section != this);
    const auto hits = [&](const GeoPoint &geoPoint) {
        return !HVIsEmptyGeoRange(hitRangeForGeoPoint(geoPoint, accuracy));
    };
    // Most candidates miss already at their middle point, which spares them the walk.
    const std::size_t last = section->indexOfLastTrackPoint();
    // With a last index of 6 this tests point 3. The walk below covers that point again, so the
    // test saves time without changing the result.
    if (!hits(section->trackPointPositionAtIndex(last / 2)))
        return false;
    for (std::size_t i = 0; i <= last; ++i) {
        if (!hits(section->trackPointPositionAtIndex(i)))
            return false;
        // The middle of the leg is tested too, because two points can lie near this track while
        // the straight line between them cuts across a bend.
        if (i > 0 && !hits(section->geoPointOnLegBeforeTrackPointAtIndex(i, 0.5)))
            return false;
    }
    return true;
}

// Two sections match if they join the same way points and each includes the other. One direction
// is not enough: a track with a spur out and back includes the direct track, but the direct track
// does not include the spur.
bool MRSection::matchesSection(const MRSection *section, double accuracy) const
{
    if (!isParallelWith(section))
        return false;
    // Thinned tracks make the two-way walk cheap; two points are as thin as a track gets.
    MRSectionPtr compressedSelf;
    // Both holders are declared outside the branches because first and second only borrow the
    // compressed sections, which have to live until the comparison is done.
    MRSectionPtr compressedOther;
    const MRSection *first = this;
    const MRSection *second = section;
    if (trackPointCount() > 2) {
        compressedSelf = compressedSectionWithAccuracy(accuracy / 2);
        first = compressedSelf.get();
    }
    if (section->trackPointCount() > 2) {
        compressedOther = section->compressedSectionWithAccuracy(accuracy / 2);
        second = compressedOther.get();
    }
    return first->includesSection(second, accuracy) && second->includesSection(first, accuracy);
}

MRSectionPtr MRSection::compressedSectionWithAccuracy(double accuracy) const
{
    MRSectionPtr section = sectionAsClone();
    if (_track)
        section->setTrack(_track->compressedTrackWithAccuracy(accuracy));
    return section;
}

// The higher accuracy wins; if both are equal, the older section does. With the same creation date
// too, neither is better than the other. Sections that are not parallel raise an assertion.
bool MRSection::isBetterQualityAs(const MRSection *section) const
{
    if (!isParallelWith(section))
        MRSectionAssertionFailure(QStringLiteral("attempt to compare two sections that are not parallel"));
    if (_accuracy != section->_accuracy)
        return _accuracy > section->_accuracy;
    return _creationDate < section->_creationDate;
}

// Rounds a coordinate down to a grid, so that nearby places get the same key. With a step of 0.5,
// 7.3 becomes 7.0 and -0.7 becomes -1.0. Values closer to zero than one step become 0 on either
// side. NaN and values beyond the bound pass through unchanged.
double MRSection::locationKey(double value, double bound, double step)
{
    if (std::isnan(value) || value < -bound || value > bound)
        return value;
    if (std::fabs(value) < step)
        return 0;
    return std::floor(value / step) * step;
}

// Orders sections by their start way points, longitude before latitude, on a grid of about a
// metre. Starts in the same cell compare as equal. A missing section or start counts as 0, 0.
int MRSection::compareLocation(const MRSection *section) const
{
    if (section == this)
        return 0;
    const auto keys = [](const MRSection *s) {
        const double lon = s && s->_startWayPoint ? s->_startWayPoint->longitude() : 0;
        const double lat = s && s->_startWayPoint ? s->_startWayPoint->latitude() : 0;
        return std::pair{locationKey(lon, 180, HVGeoLongitudeDegreesPerMeter),
                         locationKey(lat, 90, HVGeoLatitudeDegreesPerMeter)};
    };
    const auto [lon1, lat1] = keys(this);
    const auto [lon2, lat2] = keys(section);
    if (lon1 < lon2)
        return -1;
    if (lon2 < lon1)
        return 1;
    if (lat1 < lat2)
        return -1;
    if (lat2 < lat1)
        return 1;
    return 0;
}

// ---- Measures from an end ----

std::shared_ptr<MRTrack> MRSection::trackFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    // From the start this is the section's own track object, not a copy, so changes to it reach
    // the section. From the other end a new track with the points in reverse order is made.
    if (wayPoint == _startWayPoint)
        return _track;
    return MRTrack::trackWithTrackPoints(trackPointsFromEdge(wayPoint));
}

MRTrack::TrackPoints MRSection::trackPointsFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    HVAssertNotNil(wayPoint);
    HVAssert(wayPoint == _startWayPoint || wayPoint == _endWayPoint);
    MRTrack::TrackPoints points = trackPoints();
    // Reverses the local list; the track keeps its order, while the point objects in both are the
    // same.
    if (wayPoint != _startWayPoint)
        std::reverse(points.begin(), points.end());
    return points;
}

double MRSection::ascentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!_track)
        return 0;
    if (wayPoint == _startWayPoint)
        return _track->ascent();
    return _track->ascentWithReverse(true);
}

// Going down one way is going up the other way, so the result is the negative ascent from the
// opposite end: a climb of 120 from there gives -120 here.
double MRSection::descentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return -ascentWithStartingPoint(opositeWayPoint(wayPoint));
}

// Positive if the far end lies higher: from 410 to 530 gives 120, and -120 the other way. A loop
// ends where it starts and gives 0.
double MRSection::altitudeDiffWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (buildsLoop())
        return 0;
    const auto other = opositeWayPoint(wayPoint);
    const double difference = (other ? other->altitude() : 0) - wayPoint->altitude();
    // Differences this small are the remains of floating-point arithmetic and count as level.
    return std::fabs(difference) < 1e-5 ? 0 : difference;
}

// In percent: a rise of 120 over a distance of 2400 gives 5. The distance is the divisor, so the
// section needs a length above 0.
double MRSection::slopeWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return altitudeDiffWithStartingPoint(wayPoint) / distance() * 100;
}

// ---- Connection cache ----

void MRSection::addSectionToCachedConnectedSections(const MRSectionPtr &section)
{
    // The first call sets up the list with the section itself in front, even if it passes null.
    // The cache then exists with no neighbour in it.
    if (!_cachedConnectedSections) {
        // The entry of the section itself does not own it: a section must not keep itself alive.
        _cachedConnectedSections = std::make_unique<QList<MRSectionPtr>>();
        // The aliasing constructor with an empty owner gives a pointer whose get() is this section
        // but whose use count is 0.
        _cachedConnectedSections->append(MRSectionPtr(MRSectionPtr(), this));
    }
    if (!section)
        return;
    for (const auto &cached : std::as_const(*_cachedConnectedSections)) {
        // Compared by address, which also keeps the section's own entry from being added again.
        if (cached.get() == section.get())
            return;
    }
    _cachedConnectedSections->append(section);
}

void MRSection::removeSectionFromCachedConnectedSections(const MRSection *section)
{
    if (_cachedConnectedSections && !_cachedConnectedSections->isEmpty()) {
        _cachedConnectedSections->removeIf([section](const MRSectionPtr &cached) { return cached.get() == section; });
    }
    // With fewer than two entries no neighbour is left, so the list is dropped and the next
    // addition sets it up anew.
    if (_cachedConnectedSections && _cachedConnectedSections->size() < 2)
        _cachedConnectedSections.reset();
}

void MRSection::keepCachedConnectedSections(bool keep)
{
    if (!keep)
        flushCachedConnectedSections();
}

// ---- Undo ----

const QStringList &MRSection::undoableKeysOfClass()
{
    // Way points, label colour and dates are not among these keys.
    static const QStringList keys{QStringLiteral("track"),    QStringLiteral("trackPoints"), QStringLiteral("comment"),
                                  QStringLiteral("multiuse"), QStringLiteral("rating"),      QStringLiteral("accuracy")};
    return keys;
}

void MRSection::setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath)
{
    setValueForKeyPath(value, keyPath);
}

// The new track must already run between the present way points, because setTrack() does not align
// it. Undo calls this same method with the previous track, and that call records the step for
// redo.
void MRSection::undoableSetTrack(const std::shared_ptr<MRTrack> &track, platform::UndoManager *undoManager)
{
    HVAssertNotNil(track);
    HVAssert(track->count() > 1);
    const auto first = track->trackPointAtIndex(0);
    const auto last = track->trackPointAtIndex(track->count() - 1);
    HVAssert(first && last);
    HVAssert(_startWayPoint && _startWayPoint->isUnsharpEqualToTrackPoint(first.get()));
    HVAssert(_endWayPoint && _endWayPoint->isUnsharpEqualToTrackPoint(last.get()));
    // setTrack() announces the key "track"; observers of the points need this second pair around
    // it.
    willChangeValueForKey(TrackPointsKey);
    if (undoManager) {
        // The undo record holds the section weakly, so the undo stack does not keep it alive, and
        // a section that is gone makes the step do nothing. The previous track is held strongly,
        // as nothing else may own it any longer.
        const std::weak_ptr<MRSection> weakSelf = self();
        const std::shared_ptr<MRTrack> current = _track;
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, current, undoManager] {
            if (const auto section = weakSelf.lock())
                section->undoableSetTrack(current, undoManager);
        });
        undoManager->setActionName(QString(""));
        // The action above restores the whole track. A section in a model is also watched by
        // the model's undo controller, which would record the same change of "track" and
        // "trackPoints" once more; undoing both wrote the old points into the new track object,
        // so redo no longer gave the edited track back.
        undoManager->disableUndoRegistration();
    }
    // The guard switches registration back on at the end of the scope, after the last notice has
    // gone out, and also if setTrack() leaves with an exception. Without it the manager would stay
    // disabled.
    const auto enable = qScopeGuard([undoManager] {
        if (undoManager)
            undoManager->enableUndoRegistration();
    });
    setTrack(track);
    didChangeValueForKey(TrackPointsKey);
}

void MRSection::undoableSetSection(const MRSectionPtr &section, platform::UndoManager *undoManager)
{
    HVAssertNotNil(section);
    // Taken before the change, so that it holds the state to return to.
    const MRSectionPtr snapshot = sectionWithSection(*this);
    if (undoManager) {
        const std::weak_ptr<MRSection> weakSelf = self();
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, snapshot, undoManager] {
            if (const auto me = weakSelf.lock())
                me->undoableSetSection(snapshot, undoManager);
        });
        undoManager->setActionName(QString(""));
    }
    // Without merge, since an undo has to bring back exactly the values of the snapshot; merging
    // would keep the higher rating or the other comment.
    setSection(*section, false);
}

// ---- Lifecycle and archive ----

void MRSection::dispose()
{
    // A second call does nothing, which the destructor relies on after an explicit dispose().
    if (isDisposed())
        return;
    // The primitive setters do not move track points when they are given null, and they leave the
    // modification date alone.
    setPrimitiveStartWayPoint(nullptr);
    setPrimitiveEndWayPoint(nullptr);
    // Empties the track object itself, so others that hold the same track lose its points as well.
    if (_track)
        _track->setTrackPoints({});
    setSelectedTrackPointIndex(NSNotFound);
    _comment.clear();
    setIdentifier(QString());
    _cachedConnectedSections.reset();
    MRMapModelObject::dispose();
}

// Writes the current layout, with the track as one block of data. A missing track, empty track
// data and a null comment are stored as null objects.
void MRSection::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Asks for the version of MRSection by its type, so an object of a subclass also writes this
    // class's number. The lookup is done once per run.
    static const int version = platform::ClassRegistry::classForType(typeid(MRSection))->version();
    coder.encodeIntegerForKey(version, SectionVersionKey);
    coder.encodeObjectForKey(platform::toVariant(_startWayPoint), SectionStartKey);
    const QByteArray trackData = _track ? _track->encode() : QByteArray();
    coder.encodeObjectForKey(trackData.isEmpty() ? QVariant() : QVariant(trackData), TrackDataKey);
    coder.encodeObjectForKey(platform::toVariant(_endWayPoint), SectionEndKey);
    coder.encodeBoolForKey(_multiuse, BidirectionalKey);
    coder.encodeIntegerForKey(_rating, RatingKey);
    coder.encodeObjectForKey(_comment.isNull() ? QVariant() : QVariant(_comment), CommentKey);
    // The unsigned colour goes through a signed integer; reading casts it back and gets the same
    // bits.
    coder.encodeIntegerForKey(qint64(_labelColor), LabelColorKey);
    coder.encodeDoubleForKey(_accuracy, AccuracyKey);
    coder.encodeDoubleForKey(_creationDate, CreationDateKey);
    coder.encodeDoubleForKey(_modificationDate, ModificationDateKey);
    coder.encodeObjectForKey(identifier(), IdentifierKey);
}

// Reads the versions up to the present one by branches on the stored number. A false result means
// that decoding failed or, for old archives, that neither way point has a usable position.
bool MRSection::initWithCoder(platform::KeyedUnarchiver &coder)
{
    static const QStringList stringClasses{QStringLiteral("NSString")};
    static const QStringList dataClasses{QStringLiteral("NSData")};
    const qint64 oldVersion = coder.containsValueForKey(OldVersionKey) ? coder.decodeInt64ForKey(OldVersionKey) : 0;
    const qint64 classVersion = coder.containsValueForKey(SectionVersionKey) ? coder.decodeInt64ForKey(SectionVersionKey) : 0;
    // The number may be stored under either key, and the larger one counts. An archive with
    // neither is read as version 0 and takes the oldest path.
    const qint64 version = std::max(oldVersion, classVersion);

    // Construction made a track; an archive brings its own (or none).
    _track.reset();
    initValues();

    const auto start = coder.decodeObjectOfClass<MRWayPoint>(SectionStartKey);
    const auto end = coder.decodeObjectOfClass<MRWayPoint>(SectionEndKey);
    if (coder.hasFailed())
        return false;
    setPrimitiveStartWayPoint(start);
    _movingLastPoint = HVZeroGeoPoint;

    // Archives up to version 8 hold the track as an array of points, and their way points may lack
    // a valid position. Such a way point takes the position of the matching end of the track.
    if (version <= 8) {
        const MRTrack::TrackPoints points = coder.decodeArrayOfObjectsOfClass<MRTrackPoint>(TrackPointsKey);
        if (coder.hasFailed())
            return false;
        _track = MRTrack::trackWithTrackPoints(points);
        if (_startWayPoint && !HVIsValidGeoPoint(_startWayPoint->geoPosition()) && _track && !_track->isEmpty())
            _startWayPoint->setGeoPosition(_track->trackPointAtIndex(0)->geoPosition());
        if (end && !HVIsValidGeoPoint(end->geoPosition()) && !points.isEmpty() && points.last())
            end->setGeoPosition(points.last()->geoPosition());
        const bool startUsable = _startWayPoint && HVIsValidGeoPoint(_startWayPoint->geoPosition());
        const bool endUsable = end && HVIsValidGeoPoint(end->geoPosition());
        // One usable end is enough to go on; with none the section cannot be placed.
        if (!startUsable && !endUsable)
            return false;
        if (_startWayPoint)
            updateTrackForWayPoint(_startWayPoint);
        // Set once the track exists, because this call aligns the last track point with the way
        // point.
        setPrimitiveEndWayPoint(end);
    } else {
        const QByteArray trackData = coder.decodeObjectForKey(TrackDataKey, dataClasses).toByteArray();
        if (coder.hasFailed())
            return false;
        // Damaged track data leaves the section without a track (not valid, but readable).
        _track = MRTrack::decode(trackData);
        setPrimitiveEndWayPoint(end);
        if (version >= 10) {
            double accuracy = coder.decodeDoubleForKey(AccuracyKey);
            // Written as a negation so that NaN becomes 0 along with negative values.
            if (!(accuracy > 0))
                accuracy = 0;
            const double weightCount = double(coder.decodeInt64ForKey(WeightCountKey));
            // The larger of the two counts: an accuracy of 0 with a weight count of 3 gives 3.
            // Version 9 skips this and keeps the 1.0 from initValues().
            _accuracy = std::max(accuracy, weightCount);
        }
        if (version >= 11) {
            const QString identifier = coder.decodeObjectForKey(IdentifierKey, stringClasses).toString();
            // An archive without a usable identifier keeps the one that initValues() generated.
            if (hasText(identifier))
                setIdentifier(identifier);
        }
    }

    _multiuse = coder.decodeBoolForKey(BidirectionalKey);
    // A stored rating below 0 (a damaged or foreign file) would give the route finder's span
    // tree a weight of (rating + 1) of zero or below, a division by zero or a negative key: it
    // reads as 0. Above the range the value is kept as stored, as files have always been read.
    _rating = std::max<std::int64_t>(coder.decodeInt64ForKey(RatingKey), 0);
    _comment = coder.decodeObjectForKey(CommentKey, stringClasses).toString();
    // What is stored grows with the version: up to 5 neither colour nor dates, 6 and 7 the colour,
    // 8 to 11 also the creation date, and from 12 on the modification date too. A date that is
    // missing becomes the time of reading.
    if (version <= 5) {
        setLabelColor(DefaultLabelColor);
        _creationDate = now();
        _modificationDate = _creationDate;
    } else {
        const qint64 labelColor = coder.decodeInt64ForKey(LabelColorKey);
        if (version <= 7) {
            _creationDate = now();
            _modificationDate = _creationDate;
        } else {
            _creationDate = coder.decodeDoubleForKey(CreationDateKey);
            _modificationDate = version <= 11 ? now() : coder.decodeDoubleForKey(ModificationDateKey);
        }
        // Comes after both way points are set, so that they take the section's colour.
        setLabelColor(std::uint64_t(labelColor));
    }
    // Covers the reads since the last check: a failure in one of them rejects the whole section.
    return !coder.hasFailed();
}

// ---- Dictionary form ----

namespace {

using MRModelShared::SerializedIDKey;
// Keys of the dictionary form. The way points appear there by their ids only and are looked up in
// the mapping, so they have to be read before the section.
const QString SerializedStartKey = QStringLiteral("start");
const QString SerializedEndKey = QStringLiteral("end");
using MRModelShared::SerializedNameKey;
const QString SerializedTrackKey = QStringLiteral("track");

// The way point the mapping holds under the id; nullptr for no id, an unknown one or another
// kind of element.
std::shared_ptr<MRWayPoint> mappedWayPoint(const QString &id, const MRSerializationMapping &mapping)
{
    if (id.isNull())
        return nullptr;
    return std::dynamic_pointer_cast<MRWayPoint>(mapping.value(id));
}

} // namespace

// A section whose identifier is empty, as after dispose(), gets a generated id instead.
QString MRSection::serializedObjectID() const
{
    const QString ownIdentifier = identifier();
    return ownIdentifier.isEmpty() ? generatedSerializedObjectID(this) : ownIdentifier;
}

// Carries id, name, way point ids and track. Rating, colour, accuracy, multiuse and dates are not
// part of this form, so they do not survive a round trip through it; the archive keeps them.
QVariantMap MRSection::serialize() const
{
    QVariantMap form{
        {SerializedIDKey, serializedObjectID()},
        {SerializedNameKey, _comment.isNull() ? QStringLiteral("") : _comment},
    };
    if (_startWayPoint)
        form.insert(SerializedStartKey, _startWayPoint->serializedObjectID());
    if (_endWayPoint)
        form.insert(SerializedEndKey, _endWayPoint->serializedObjectID());
    if (_track)
        form.insert(SerializedTrackKey, _track->serialize());
    return form;
}

bool MRSection::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // The mapping stores shared pointers, so the section needs one to itself before it can be
    // entered at the end.
    const auto self = sharedElement(this);
    if (!self)
        return false;
    const auto id = stringForKey(dictionary, SerializedIDKey);
    const auto start = stringForKey(dictionary, SerializedStartKey);
    const auto end = stringForKey(dictionary, SerializedEndKey);
    const auto name = stringForKey(dictionary, SerializedNameKey);
    const auto trackForm = dictionary.constFind(SerializedTrackKey);
    const bool hasTrack = trackForm != dictionary.constEnd();
    // The values are checked before the section is changed, so a form that is refused here leaves
    // it as it was. The track is optional, but if present it must be a map.
    if (!HVEnsure(id && start && end && name && (!hasTrack || trackForm->typeId() == QMetaType::QVariantMap)))
        return false;
    // The track refuses its form before any of its points enters the mapping.
    std::shared_ptr<MRTrack> track;
    if (hasTrack) {
        track = std::make_shared<MRTrack>();
        if (!track->initWithDictionary(trackForm->toMap(), mapping))
            return false;
    }

    // An empty id keeps the identifier the section already has.
    if (!id->isEmpty())
        setIdentifier(*id);
    // On a new section the track is still empty, so these setters move no points. The track read
    // above comes in afterwards, just as it was stored.
    setStartWayPoint(mappedWayPoint(*start, mapping));
    setEndWayPoint(mappedWayPoint(*end, mapping));
    if (!name->isNull())
        setComment(*name);
    if (track)
        setTrack(track);
    // Entered last, when nothing can fail any more, and under the final identifier, which is the
    // generated one if the form had an empty id.
    mapping.insert(identifier(), self);
    return true;
}
