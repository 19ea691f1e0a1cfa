// Splitting a section where a way point lies on its track. A split builds two new sections and
// hands them back in a sequence; the section itself, its track and its way points stay as they
// are, so a caller can weigh a split before it changes the model.

#include "MRSection.h"
#include "MRModelShared.h"
#include "MRSectionChecks.h"
#include "MRSequence.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

namespace {

// Each part of a split at a hit range must be at least this long (metres).
constexpr double MinimumPartDistance = 25.0;
// Sections shorter than this (metres) are not offered for splitting at a point.
constexpr double MinimumSplitSectionDistance = 50.0;
// How near the track (metres) a point must be to split there.
constexpr double DefaultSplitAccuracy = 10.0;

using MRModelShared::lastIndexOfRange;

} // namespace

bool MRSection::canSplitWithHitRange(const GeoRange &geoRange) const
{
    const std::size_t first = geoRange.range.location;
    // A range reaching the first track point leaves nothing before the cut.
    if (geoRange.range.length == 0 || first == 0)
        return false;
    if (!MRSectionEnsure(NSMaxRange(geoRange.range) <= trackPointCount(),
                         "HVContainsRange([self allTrackPointsRange], geoRange.range)"))
        return false;
    const std::size_t lastIndex = indexOfLastTrackPoint();
    // A hit point replaces every point of its range, so it must leave the last one standing; a
    // hit segment keeps the point that ends it.
    if (geoRange.edge != NSNotFound) {
        if (lastIndexOfRange(geoRange.range) == lastIndex || geoRange.edge == lastIndex)
            return false;
    }
    return true;
}

bool MRSection::canSplitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const GeoRange &geoRange) const
{
    if (!canSplitWithHitRange(geoRange))
        return false;
    if (geoRange.edge == 0 && wayPoint == _startWayPoint)
        return false;
    if (geoRange.edge == indexOfLastTrackPoint() && wayPoint == _endWayPoint)
        return false;
    return true;
}

std::shared_ptr<MRSequence> MRSection::primitiveSplitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                                const GeoRange &geoRange) const
{
    if (!wayPoint || !canSplitAtWayPoint(wayPoint, geoRange))
        return nullptr;
    const std::size_t first = geoRange.range.location;
    const std::size_t last = lastIndexOfRange(geoRange.range);
    const std::size_t lastIndex = indexOfLastTrackPoint();

    const NSRange leftRange = HVMakeRangeWithAbsolute(0, first == 0 ? 0 : first - 1);
    NSRange rightRange = HVZeroRange;
    if (geoRange.edge != NSNotFound)
        rightRange = last < lastIndex ? HVMakeRangeWithAbsolute(last + 1, lastIndex) : NSMakeRange(lastIndex, 1);
    else if (geoRange.segment != NSNotFound)
        rightRange = HVMakeRangeWithAbsolute(last, lastIndex);
    if (!MRSectionEnsure(leftRange.length > 0 && rightRange.length > 0, "0"))
        return nullptr;

    // A part of nothing but the way point itself is no section.
    if (leftRange == NSMakeRange(0, 1) && wayPoint == _startWayPoint)
        return nullptr;
    if (rightRange == NSMakeRange(lastIndex, 1) && wayPoint == _endWayPoint)
        return nullptr;

    // Both pieces copy their coordinates from one block, which a piece cut from a piece shares.
    const MRTrack::CoordinateBlock block = _track->coordinateBlock();

    const MRSectionPtr leftSection = sectionWithStartWayPoint(_startWayPoint, this);
    leftSection->appendCoordinateCopies(block, leftRange);
    leftSection->trackToWayPoint(wayPoint);
    leftSection->copyPropertiesFromSection(*this, false);
    MRSectionEnsure(leftSection->validateForConsistencyWithError(nullptr),
                    "[leftSection validateForConsistencyWithError:((void *)0)]");
    if (!HVAssertNotNil(leftSection))
        return nullptr;

    const MRSectionPtr rightSection = sectionWithStartWayPoint(wayPoint, this);
    rightSection->appendCoordinateCopies(block, rightRange);
    rightSection->setEndWayPoint(_endWayPoint);
    rightSection->copyPropertiesFromSection(*this, false);
    MRSectionEnsure(rightSection->validateForConsistencyWithError(nullptr),
                    "[rightSection validateForConsistencyWithError:((void *)0)]");
    if (!HVAssertNotNil(rightSection))
        return nullptr;

    const auto sequence = MRSequence::sequenceWithStart(leftSection->startWayPoint(), {leftSection, rightSection});
    return sequence ? sequence->assertValid() : nullptr;
}

std::shared_ptr<MRSequence> MRSection::splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                       const GeoRange &geoRange) const
{
    const auto sequence = primitiveSplitAtWayPoint(wayPoint, geoRange);
    if (!sequence)
        return nullptr;
    for (const auto &section : sequence->path()) {
        if (section->distance() < MinimumPartDistance)
            return nullptr;
    }
    return sequence;
}

std::shared_ptr<MRSequence> MRSection::splitAtTrackPointIndex(std::size_t index) const
{
    const auto trackPoint = index < trackPointCount() ? trackPointAtIndex(index) : nullptr;
    if (!trackPoint)
        return nullptr;
    const auto wayPoint = MRWayPoint::wayPointWithTrackPoint(trackPoint.get());
    return primitiveSplitAtWayPoint(wayPoint, HVMakeGeoRangeWithLocationAtIndex(trackPoint->geoPosition(), index, true));
}

bool MRSection::canSplitAtTrackPointIndex(std::size_t index, double accuracy) const
{
    // Only an index in the first half can be too near the start.
    if (index < trackPointCount() / 2 && accuracy >= distanceOnPathFromTrackPointAtIndex(0, index))
        return false;
    return accuracy < distanceOnPathFromTrackPointAtIndex(index, indexOfLastTrackPoint());
}

bool MRSection::canSplitWithHitRange(const GeoRange &geoRange, double accuracy) const
{
    if (!MRSectionEnsure(!HVIsEmptyGeoRange(geoRange), "HVIsEmptyGeoRange(geoRange) == 0"))
        return false;
    if (geoRange.edge == NSNotFound) {
        const double before = distanceOnPathForGeoRange(geoRange);
        if (accuracy >= before)
            return false;
        return accuracy < distance() - before;
    }
    if (accuracy >= distanceOnPathFromTrackPointAtIndex(0, geoRange.range.location))
        return false;
    return accuracy < distanceOnPathFromTrackPointAtIndex(lastIndexOfRange(geoRange.range), indexOfLastTrackPoint());
}

bool MRSection::canSplitAtGeoPoint(const GeoPoint &geoPoint) const
{
    return canSplitAtGeoPoint(geoPoint, DefaultSplitAccuracy);
}

bool MRSection::canSplitAtGeoPoint(const GeoPoint &geoPoint, double accuracy) const
{
    if (distance() < MinimumSplitSectionDistance)
        return false;
    return canSplitWithHitRange(hitRangeForGeoPoint(geoPoint, accuracy));
}

std::shared_ptr<MRSequence> MRSection::splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                       NSRange segmentRange) const
{
    if (shouldCollapse()) {
        HVTrace(QStringLiteral("ignore for shouldCollapse: %1").arg(description()));
        return nullptr;
    }
    // As the split itself: no way point, no split.
    if (!wayPoint)
        return nullptr;
    NSRange searchRange = segmentRange;
    // Each turn searches only past the run found before, so the search ends.
    while (searchRange.length > 0) {
        const GeoRange hitRange = hitRangeForGeoPoint(wayPoint->geoPosition(), searchRange, wayPoint->perimeter());
        if (HVIsEmptyGeoRange(hitRange))
            return nullptr;
        // The first run where a split is allowed decides, even when the split then fails.
        if (canSplitAtWayPoint(wayPoint, hitRange))
            return splitAtWayPoint(wayPoint, hitRange);
        searchRange = HVRightRangeFromIndex(segmentRange, lastIndexOfRange(hitRange.range));
    }
    return nullptr;
}

std::shared_ptr<MRSequence> MRSection::splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return splitAtWayPoint(wayPoint, allTrackPointsRange());
}

MRSectionPtr MRSection::sectionFromSplitResult(const SplitResult &splitResult, std::size_t sequencesIndex,
                                               std::size_t sectionsIndex)
{
    const std::size_t q = sequencesIndex;
    if (!MRSectionEnsure(std::size_t(splitResult.size()) > q, "splitResult && [splitResult count] > q"))
        return nullptr;
    const auto sequence = splitResult.at(qsizetype(q));
    if (!HVAssertNotNil(sequence))
        return nullptr;
    const auto section = sectionsIndex < sequence->count() ? sequence->sectionAtIndex(sectionsIndex) : nullptr;
    if (!HVAssertNotNil(section))
        return nullptr;
    return section;
}
