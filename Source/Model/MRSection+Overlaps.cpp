// Cutting sections where they run along each other, and averaging parallel sections. When new
// geometry joins the network, two sections often share a stretch of way: cutting both at the ends
// of that stretch with way points they share turns the stretch into two parallel sections, which
// the merge then replaces by one intermediate section. All of it works on new sections handed
// back in split sequences; only the weights of the averaged inputs' track points change.

#include "MRSection.h"
#include "MRModelShared.h"
#include "HVGeoReach.h"
#include "MRSectionChecks.h"
#include "MRSequence.h"

#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Accuracy (metres) of the split tests at the ends of a common stretch, the length above which
// both of its ends are cut, and the reach within which a section counts as lying along another.
constexpr double OverlapSplitAccuracy = 50.0;
// Each part around a dividing point of parallel sections must be at least this long (metres).
constexpr double MinimumDividedPartDistance = 25.0;
// The accuracy (metres) of the merge's overlap search and of a section's search along itself; an
// accuracy at or above it marks a section that averaging leaves as it is.
constexpr double OverlapAccuracy = 10.0;
// Parallel sections are divided this finely (metres) before their parts are averaged.
constexpr double IntermediateDivideAccuracy = 2.5;
// A section must have this length (metres) and this many track points to be cut along itself.
constexpr double MinimumSelfSplitDistance = 100.0;
constexpr std::size_t MinimumSelfSplitTrackPointCount = 3;

using MRModelShared::lastIndexOfRange;

// The shared way point of a cut through two places: their mean weighted by the places' weight
// counts, carrying the sum of the weights.
std::shared_ptr<MRWayPoint> sharedWayPoint(const MRTrackPoint &trackPoint, const GeoPoint &geoPoint)
{
    const auto other = MRTrackPoint::trackPointWithGeoPosition(geoPoint);
    return MRWayPoint::wayPointWithGeoPoint(trackPoint.intermediateTrackPointWith(other.get())->geoPosition());
}

MRSection::SplitResult swapped(const MRSection::SplitResult &splitResult)
{
    MRSection::SplitResult result = splitResult;
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

GeoRect MRSection::boundsOfTrackPoints(NSRange range) const
{
    // Longitudes and latitudes only; a point without valid coordinates gives no bounds.
    if (range.length == 0)
        return HVZeroGeoRect;
    const std::size_t end = NSMaxRange(range);
    // The last run of the track may be shorter; a range reaching the track's end holds it whole.
    const bool toTrackEnd = end == trackPointCount();
    double west = std::numeric_limits<double>::infinity();
    double south = west;
    double east = -west;
    double north = -west;
    for (std::size_t i = range.location; i < end; ++i) {
        // A whole run inside the range counts by its box, which holds the same extremes (and is
        // unusable exactly when one of its points has no valid coordinates).
        if (i % MRTrack::TrackPointRunLength == 0 && (i + MRTrack::TrackPointRunLength <= end || toTrackEnd)) {
            const MRTrack::TrackPointRunBox &run = _track->trackPointRunBox(i);
            if (!run.usable)
                return HVZeroGeoRect;
            west = std::min(west, run.west);
            south = std::min(south, run.south);
            east = std::max(east, run.east);
            north = std::max(north, run.north);
            i += MRTrack::TrackPointRunLength - 1;
            continue;
        }
        const GeoPoint position = _track->geoPositionAtIndex(i);
        if (!HVIsValidWGSGeoPoint(position))
            return HVZeroGeoRect;
        west = std::min(west, position.lon);
        south = std::min(south, position.lat);
        east = std::max(east, position.lon);
        north = std::max(north, position.lat);
    }
    GeoRect bounds = HVZeroGeoRect;
    bounds.botLeft.lon = west;
    bounds.botLeft.lat = south;
    bounds.topRight.lon = east;
    bounds.topRight.lat = north;
    return bounds;
}

std::size_t MRSection::middleHitIndexOnSection(const MRSection *other, NSRange range, NSRange otherRange,
                                               double accuracy) const
{
    if (!HVAssertNotNil(other))
        return NSNotFound;
    if (range.length == 0)
        return NSNotFound;
    const std::size_t middle = HVMidIndexForRange(range);
    const GeoPoint position = trackPointPositionAtIndex(middle);
    if (!HVIsEmptyGeoRange(other->hitRangeForGeoPoint(position, otherRange, accuracy)))
        return middle;
    const NSRange leftRange = HVLeftRangeFromIndex(range, middle);
    std::size_t result = leftRange.length > 0
                             ? middleHitIndexOnSection(other, leftRange, otherRange, accuracy)
                             : NSNotFound;
    if (result == NSNotFound) {
        const NSRange rightRange = HVRightRangeFromIndex(range, middle);
        if (rightRange.length > 0)
            result = middleHitIndexOnSection(other, rightRange, otherRange, accuracy);
    }
    return result;
}

NSRange MRSection::hitIndexRangeOnSection(const MRSection *other, NSRange range, NSRange otherRange,
                                          double accuracy) const
{
    // A merge asks this of every section near a new one; most lie far off. When the box of the
    // points probed is farther than the accuracy from the bounds every probe is tested against,
    // no probe can hit, and the point-by-point search is spared.
    if (other && other->track() && range.length > 0 && NSMaxRange(range) <= trackPointCount()
        && HVGeoReach::boxesApart(boundsOfTrackPoints(range), other->geoBounds(), accuracy))
        return HVZeroRange;
    const std::size_t middle = middleHitIndexOnSection(other, range, otherRange, accuracy);
    if (middle == NSNotFound)
        return HVZeroRange;
    const auto hits = [&](std::size_t index) {
        return !HVIsEmptyGeoRange(other->hitRangeForGeoPoint(trackPointPositionAtIndex(index), otherRange,
                                                             accuracy));
    };
    const std::size_t firstIndex = range.location;
    const std::size_t lastIndex = lastIndexOfRange(range);
    std::size_t low = middle;
    std::size_t high = middle;
    bool leftOpen = true;
    bool rightOpen = true;
    // Both sides grow by one point per pass, each until it misses or reaches the range's end.
    while (leftOpen || rightOpen) {
        if (leftOpen) {
            if (low == firstIndex || !hits(low - 1))
                leftOpen = false;
            else
                --low;
        }
        if (rightOpen) {
            if (high == lastIndex || !hits(high + 1))
                rightOpen = false;
            else
                ++high;
        }
    }
    return HVMakeRangeWithAbsolute(low, high);
}

bool MRSection::canSplitWithSection(const MRSection *other, std::size_t index, const GeoRange &otherGeoRange) const
{
    if (!HVAssertNotNil(other))
        return false;
    if (!MRSectionEnsure(NSLocationInRange(index, allTrackPointsRange()),
                         "NSLocationInRange(index, [self allTrackPointsRange])"))
        return false;
    return canSplitAtTrackPointIndex(index, OverlapSplitAccuracy) && !HVIsEmptyGeoRange(otherGeoRange)
           && other->canSplitWithHitRange(otherGeoRange, OverlapSplitAccuracy);
}

MRSection::SplitResult MRSection::splitWithSection(const MRSectionPtr &other, std::size_t index,
                                                   const GeoRange &otherGeoRange) const
{
    if (!canSplitWithSection(other.get(), index, otherGeoRange))
        return {};
    const auto wayPoint = sharedWayPoint(*trackPointAtIndex(index), otherGeoRange.geoLocation);
    const auto first =
        splitAtWayPoint(wayPoint, HVMakeGeoRangeWithLocationAtIndex(wayPoint->geoPosition(), index, true));
    if (!first)
        return {};
    const auto second = other->splitAtWayPoint(wayPoint, otherGeoRange);
    if (!second)
        return {};
    return {first, second};
}

MRSection::SplitResult MRSection::splitAtOverlapWithSection(const MRSectionPtr &other, NSRange range,
                                                            NSRange otherRange, double accuracy) const
{
    if (!HVAssertNotNil(other))
        return {};
    if (!MRSectionEnsure(this != other.get(), "self != other"))
        return {};
    if (shouldCollapse() || other->shouldCollapse())
        return {};
    const double threshold = accuracy;
    if (!MRSectionEnsure(!matchesSection(other.get(), threshold),
                         "[self matchesSection:other withAccuracy:threshold] == 0"))
        return {};

    // The run of the other's track points lying on this section.
    const NSRange otherHits = other->hitIndexRangeOnSection(this, otherRange, range, accuracy);
    if (otherHits.length == 0)
        return {};
    const std::size_t leftIndex = otherHits.location;
    const std::size_t rightIndex = lastIndexOfRange(otherHits);
    GeoRange leftHit = hitRangeForGeoPoint(other->trackPointPositionAtIndex(leftIndex), range, accuracy);
    GeoRange rightHit = hitRangeForGeoPoint(other->trackPointPositionAtIndex(rightIndex), range, accuracy);
    const double leftDistance = distanceOnPathForGeoRange(leftHit);
    const double rightDistance = distanceOnPathForGeoRange(rightHit);
    const double commonDistance = other->distanceOnPathFromTrackPointAtIndex(leftIndex, rightIndex);
    const bool canSplitLeft = other->canSplitWithSection(this, leftIndex, leftHit);
    const bool canSplitRight = other->canSplitWithSection(this, rightIndex, rightHit);
    if (!canSplitLeft && !canSplitRight)
        return {};

    if (commonDistance > OverlapSplitAccuracy && std::fabs(rightDistance - leftDistance) > OverlapSplitAccuracy
        && canSplitLeft && canSplitRight) {
        // The stretch is cut at both ends. When the two sections run in opposite directions the
        // cuts are made on this section reversed, so that both are walked the same way.
        MRSectionPtr receiver = self();
        const bool reversed = leftHit.range.location > lastIndexOfRange(rightHit.range);
        if (reversed) {
            receiver = sectionWithReverse();
            leftHit = reversedGeoRange(leftHit);
            rightHit = reversedGeoRange(rightHit);
        }
        if (!MRSectionEnsure(leftIndex < rightIndex, "leftIndex < rightIndex"))
            return {};
        // The far end first: the first parts of that cut keep the indexes of the near end.
        const SplitResult endSplit = other->splitWithSection(receiver, rightIndex, rightHit);
        if (endSplit.isEmpty())
            return {};
        const MRSectionPtr otherFirstPart = sectionFromSplitResult(endSplit, 0, 0);
        const MRSectionPtr receiverFirstPart = sectionFromSplitResult(endSplit, 1, 0);
        const SplitResult startSplit = otherFirstPart->splitWithSection(receiverFirstPart, leftIndex, leftHit);
        if (startSplit.isEmpty())
            return {};

        auto receiverSequence = MRSequence::sequenceWithStart(
            receiver->startWayPoint(),
            {sectionFromSplitResult(startSplit, 1, 0), sectionFromSplitResult(startSplit, 1, 1),
             sectionFromSplitResult(endSplit, 1, 1)});
        const auto otherSequence = MRSequence::sequenceWithStart(
            other->startWayPoint(),
            {sectionFromSplitResult(startSplit, 0, 0), sectionFromSplitResult(startSplit, 0, 1),
             sectionFromSplitResult(endSplit, 0, 1)});
        if (reversed)
            receiverSequence = receiverSequence->sequenceWithReverse();
        return {receiverSequence, otherSequence};
    }

    // One end only: the near end of the other's run when it can be cut there.
    const std::size_t index = canSplitLeft ? leftIndex : rightIndex;
    const GeoRange &hit = canSplitLeft ? leftHit : rightHit;
    const SplitResult result = other->splitWithSection(self(), index, hit);
    if (result.isEmpty())
        return {};
    return swapped(result);
}

MRSection::SplitResult MRSection::splitWithSubSection(const MRSectionPtr &other) const
{
    if (!MRSectionEnsure(this != other.get(), "self != other"))
        return {};
    if (!MRSectionEnsure(!isParallelWith(other.get()), "[self isParallelWith:other] == 0"))
        return {};
    if (!MRSectionEnsure(includesSection(other.get(), OverlapSplitAccuracy),
                         "[self includesSection:other withAccuracy:50]"))
        return {};

    if (other->buildsLoop()) {
        // A loop hangs on this section at its point farthest from this section's start.
        std::size_t farthest = 0;
        double best = 0;
        const std::size_t count = other->trackPointCount();
        for (std::size_t i = 0; i < count; ++i) {
            const double distance = other->trackPointAtIndex(i)->distanceTo(_startWayPoint.get());
            if (distance > best) {
                best = distance;
                farthest = i;
            }
        }
        const auto farthestPoint = other->trackPointAtIndex(farthest);
        const GeoRange selfGeoRange = hitRangeForGeoPoint(farthestPoint->geoPosition(), OverlapSplitAccuracy);
        if (!MRSectionEnsure(!HVIsEmptyGeoRange(selfGeoRange), "HVIsEmptyGeoRange(selfGeoRange) == 0"))
            return {};
        const auto wayPoint = sharedWayPoint(*farthestPoint, selfGeoRange.geoLocation);
        const auto first = splitAtWayPoint(wayPoint, selfGeoRange);
        if (!first)
            return {};
        const auto second = other->splitAtWayPoint(
            wayPoint, HVMakeGeoRangeWithLocationAtIndex(wayPoint->geoPosition(), farthest, true));
        if (!second)
            return {};
        return {first, second};
    }

    // Otherwise the other is attached at one of its own way points and stays whole.
    const auto &otherStart = other->startWayPoint();
    const auto &otherEnd = other->endWayPoint();
    std::shared_ptr<MRWayPoint> splitWayPoint;
    if (canSplitAtGeoPoint(otherStart->geoPosition(), otherStart->perimeter()))
        splitWayPoint = otherStart;
    else if (canSplitAtGeoPoint(otherEnd->geoPosition(), otherEnd->perimeter()))
        splitWayPoint = otherEnd;
    if (!splitWayPoint)
        return {};
    const auto first = splitAtWayPoint(splitWayPoint, allTrackPointsRange());
    if (!first)
        return {};
    const MRSectionPtr whole = splitWayPoint == otherStart ? other->sectionAsClone() : other->sectionWithReverse();
    return {first, MRSequence::sequenceWithStart(splitWayPoint, {whole})};
}

MRSection::SplitResult MRSection::splitDividedAtOverlapWithSection(const MRSectionPtr &other, double accuracy) const
{
    const MRSectionPtr &aOther = other;
    if (!HVAssertNotNil(aOther))
        return {};
    if (!MRSectionEnsure(isParallelWith(aOther.get()), "[self isParallelWith:aOther]"))
        return {};
    if (!MRSectionEnsure(this != aOther.get(), "self != aOther"))
        return {};
    if (!MRSectionEnsure(self()->validateForConsistencyWithError(nullptr),
                         "[self validateForConsistencyWithError:((void *)0)]"))
        return {};
    if (!MRSectionEnsure(aOther->validateForConsistencyWithError(nullptr),
                         "[aOther validateForConsistencyWithError:((void *)0)]"))
        return {};
    if (matchesSection(aOther.get(), accuracy))
        return {};

    // Both are walked from this section's start.
    const bool reversed = aOther->startWayPoint() != _startWayPoint;
    const MRSectionPtr parallel = reversed ? aOther->sectionWithReverse() : aOther;

    const std::size_t lastIndex = indexOfLastTrackPoint();
    const std::size_t divide = indexOfTrackPointWithMaxDistanceToSection(parallel.get());
    if (divide == NSNotFound)
        return {};
    if (distanceOnPathFromTrackPointAtIndex(0, divide) < MinimumDividedPartDistance
        || distanceOnPathFromTrackPointAtIndex(divide, lastIndex) < MinimumDividedPartDistance)
        return {};
    const std::size_t parallelLastIndex = parallel->indexOfLastTrackPoint();
    const std::size_t parallelDivide = parallel->indexOfTrackPointWithMaxDistanceToSection(this);
    if (parallelDivide == NSNotFound)
        return {};
    if (parallel->distanceOnPathFromTrackPointAtIndex(0, parallelDivide) < MinimumDividedPartDistance
        || parallel->distanceOnPathFromTrackPointAtIndex(parallelDivide, parallelLastIndex) < MinimumDividedPartDistance)
        return {};

    const NSRange selfFirst = HVMakeRangeWithAbsolute(0, divide);
    const NSRange selfSecond = HVMakeRangeWithAbsolute(divide, lastIndex);
    const NSRange parallelFirst = HVMakeRangeWithAbsolute(0, parallelDivide);
    const NSRange parallelSecond = HVMakeRangeWithAbsolute(parallelDivide, parallelLastIndex);

    // The first halves from either side, then the second halves; the first cut that works wins.
    SplitResult result = splitAtOverlapWithSection(parallel, selfFirst, parallelFirst, accuracy);
    if (result.isEmpty())
        result = swapped(parallel->splitAtOverlapWithSection(self(), parallelFirst, selfFirst, accuracy));
    if (result.isEmpty())
        result = splitAtOverlapWithSection(parallel, selfSecond, parallelSecond, accuracy);
    if (result.isEmpty())
        result = swapped(parallel->splitAtOverlapWithSection(self(), parallelSecond, selfSecond, accuracy));
    if (result.isEmpty())
        return {};
    if (reversed)
        result[1] = result[1]->sequenceWithReverse();
    return result;
}

bool MRSection::liesApartFromSection(const MRSection *other) const
{
    if (!other || other == this || !_track || !other->_track || isParallelWith(other))
        return false;
    // The boxes of all track points; a section with a point without valid coordinates (or with
    // none) has no box to go by.
    const MRTrack::TrackPointRunBox box = _track->trackPointsBox();
    const MRTrack::TrackPointRunBox otherBox = other->_track->trackPointsBox();
    if (!box.usable || !otherBox.usable)
        return false;
    const auto rect = [](const MRTrack::TrackPointRunBox &b) {
        GeoRect r = HVZeroGeoRect;
        r.botLeft.lon = b.west;
        r.botLeft.lat = b.south;
        r.topRight.lon = b.east;
        r.topRight.lat = b.north;
        return r;
    };
    // Twice the widest accuracy the overlap tests use, so that nothing near their reach is left out.
    return HVGeoReach::boxesApart(rect(box), rect(otherBox), 2 * OverlapSplitAccuracy);
}

MRSection::SplitResult MRSection::splitAtOverlapWithSection(const MRSectionPtr &other) const
{
    if (!HVAssertNotNil(other))
        return {};
    if (!MRSectionEnsure(this != other.get(), "self != other"))
        return {};
    if (liesApartFromSection(other.get()))
        return {};
    if (!MRSectionEnsure(self()->validateForConsistencyWithError(nullptr),
                         "[self validateForConsistencyWithError:((void *)0)]"))
        return {};
    if (!MRSectionEnsure(other->validateForConsistencyWithError(nullptr),
                         "[other validateForConsistencyWithError:((void *)0)]"))
        return {};
    if (isParallelWith(other.get()))
        return splitDividedAtOverlapWithSection(other, OverlapAccuracy);
    if (includesSection(other.get(), OverlapSplitAccuracy))
        return splitWithSubSection(other);
    if (other->includesSection(this, OverlapSplitAccuracy))
        return swapped(other->splitWithSubSection(self()));
    return splitAtOverlapWithSection(other, allTrackPointsRange(), other->allTrackPointsRange(), OverlapAccuracy);
}

std::shared_ptr<MRSequence> MRSection::splitSelfDivided() const
{
    if (distance() < MinimumSelfSplitDistance || trackPointCount() < MinimumSelfSplitTrackPointCount)
        return nullptr;
    // The turning point: for a loop the point farthest from its way point, else the middle one.
    const std::size_t divide =
        buildsLoop() ? indexOfTrackPointWithMaxDistanceToWayPoint(_startWayPoint.get()) : indexOfLastTrackPoint() / 2;
    if (divide == NSNotFound)
        return nullptr;
    const auto dividePoint = trackPointAtIndex(divide);
    const GeoRange hit = HVMakeGeoRangeWithLocationAtIndex(dividePoint->geoPosition(), divide, true);
    if (!canSplitWithHitRange(hit))
        return nullptr;
    const auto wayPoint = MRWayPoint::wayPointWithTrackPoint(dividePoint.get());
    const auto halves = splitAtWayPoint(wayPoint, hit);
    if (!halves)
        return nullptr;
    const MRSectionPtr out = halves->sectionAtIndex(0);
    const MRSectionPtr back = halves->sectionAtIndex(1);
    if (out->matchesSection(back.get()))
        return MRSequence::sequenceWithStart(_startWayPoint, {out, back});

    // Cut the halves where they run along each other, then join them again at the turning point.
    SplitResult overlaySplitResult =
        out->splitAtOverlapWithSection(back, out->allTrackPointsRange(), back->allTrackPointsRange(), OverlapAccuracy);
    if (overlaySplitResult.isEmpty()) {
        overlaySplitResult = swapped(
            back->splitAtOverlapWithSection(out, back->allTrackPointsRange(), out->allTrackPointsRange(), OverlapAccuracy));
    }
    if (overlaySplitResult.isEmpty())
        return nullptr;
    if (!MRSectionEnsure(overlaySplitResult.size() == 2, "[overlaySplitResult count] == 2"))
        return nullptr;
    const auto &overlaySplitFirstSequence = overlaySplitResult.at(0);
    const auto &overlaySplitSecondSequence = overlaySplitResult.at(1);

    const MRSequence::Sections &firstPath = overlaySplitFirstSequence->path();
    const MRSequence::Sections &secondPath = overlaySplitSecondSequence->path();
    const auto resultSequence =
        MRSequence::sequenceWithStart(overlaySplitFirstSequence->start(), firstPath.mid(0, firstPath.size() - 1));
    const MRSectionPtr midResultSection = firstPath.last()->joinAtWayPoint(wayPoint, secondPath.first());
    if (!HVAssertNotNil(midResultSection))
        return nullptr;
    resultSequence->appendSection(midResultSection);
    resultSequence->appendSections(secondPath.mid(1));
    const bool countsAddUp =
        resultSequence->count() == overlaySplitFirstSequence->count() + overlaySplitSecondSequence->count() - 1;
    // clang-format off
    if (!MRSectionEnsure(countsAddUp, "[resultSequence count] == [overlaySplitFirstSequence count]+[overlaySplitSecondSequence count]-1"))
        return nullptr;
    // clang-format on
    if (!MRSectionEnsure(_startWayPoint == resultSequence->start(), "self.startWayPoint == [resultSequence start]"))
        return nullptr;
    return resultSequence->assertValid();
}

std::shared_ptr<MRSequence> MRSection::splitSelfWithEdge() const
{
    if (distance() < MinimumSelfSplitDistance || trackPointCount() < MinimumSelfSplitTrackPointCount)
        return nullptr;
    if (auto sequence = splitAtWayPoint(_startWayPoint))
        return sequence;
    return splitAtWayPoint(_endWayPoint);
}

std::shared_ptr<MRSequence> MRSection::splitSelf() const
{
    if (distance() < MinimumSelfSplitDistance || trackPointCount() < MinimumSelfSplitTrackPointCount)
        return nullptr;
    if (auto sequence = splitSelfDivided())
        return sequence;
    return splitSelfWithEdge();
}

void MRSection::updateWeightCount()
{
    const auto weight = std::uint64_t(std::max(1LL, std::llround(_accuracy)));
    for (const auto &point : trackPoints()) {
        GeoPoint position = point->geoPosition();
        position.weightCount = weight;
        point->setGeoPosition(position);
    }
}

MRSectionPtr MRSection::intermediateSectionWithSection(const MRSectionPtr &other)
{
    if (!other || other.get() == this || !isParallelWith(other.get()))
        return nullptr;
    const MRSectionPtr parallel = other->isWayPointAtOrigin(_startWayPoint.get()) ? other : other->sectionWithReverse();
    if (platform::debugEnabled()) {
        _track->validateIsOwnerOfAllTrackPoints();
        parallel->track()->validateIsOwnerOfAllTrackPoints();
    }
    // A section of accuracy 10 or more is taken as it is; one of accuracy 0 has no say.
    if (_accuracy == 0 || parallel->accuracy() >= OverlapAccuracy)
        return other;
    if (other->accuracy() == 0 || _accuracy >= OverlapAccuracy)
        return self();

    const SplitResult splitResult = splitDividedAtOverlapWithSection(parallel, IntermediateDivideAccuracy);
    if (!splitResult.isEmpty()) {
        // Sections of different shape are averaged piece by piece.
        const auto &firstSequence = splitResult.at(0);
        const auto &secondSequence = splitResult.at(1);
        if (!MRSectionEnsure(firstSequence->count() == secondSequence->count(),
                             "[[splitResult firstObject] count] == [[splitResult secondObject] count]"))
            return nullptr;
        const auto intermediateSequence = MRSequence::sequenceWithStart(_startWayPoint);
        for (std::size_t k = 0; k < firstSequence->count(); ++k) {
            const MRSectionPtr part =
                firstSequence->sectionAtIndex(k)->intermediateSectionWithSection(secondSequence->sectionAtIndex(k));
            if (!part)
                return nullptr;
            intermediateSequence->appendSection(part);
        }
        if (!MRSectionEnsure(intermediateSequence->end() == _endWayPoint, "[intermediateSequence end] == self.endWayPoint"))
            return nullptr;
        return intermediateSequence->asSection();
    }

    updateWeightCount();
    parallel->updateWeightCount();
    const auto track = _track->intermediateTrackWith(parallel->track().get());
    if (!track)
        return nullptr;
    const MRSectionPtr section = sectionWithTrackPoints(track->trackPoints());
    if (!section)
        return nullptr;
    section->setStartWayPoint(_startWayPoint);
    section->setEndWayPoint(_endWayPoint);
    section->copyPropertiesFromSection(*this, true);
    section->copyPropertiesFromSection(*parallel, true);
    section->setAccuracy(_accuracy + parallel->accuracy());
    return section;
}
