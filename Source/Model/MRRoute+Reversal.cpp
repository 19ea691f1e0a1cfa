#include "MRRoute.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>

namespace {

// Routes keep their length when a loop is travelled the other way; more than this (metres)
// means the exchange went wrong.
constexpr double ConstantDistanceTolerance = 0.5;
// Stems closer in length than this (metres) gain nothing by being exchanged.
constexpr double StemLengthTolerance = 0.00001;

// Raises the internal-inconsistency failure with the description alone.
[[noreturn]] void raiseReversalAssertion(const char *function, const char *file, long line, const QString &description)
{
    platform::AssertionHandler::current().handleFailure(QString::fromUtf8(function), QString(), QString::fromUtf8(file),
                                                        line, description);
    Q_UNREACHABLE();
}

#define MRRouteReversalAssert(cond, description)                                                 \
    do {                                                                                         \
        if (!(cond))                                                                             \
            raiseReversalAssertion(Q_FUNC_INFO, __FILE__, __LINE__, QStringLiteral(description)); \
    } while (false)

} // namespace

void MRRoute::reverse()
{
    if (_sections.isEmpty())
        return;
    // A single section has a direction only when it leaves and returns to one way point.
    const bool singleLoop = _sections.size() == 1 && _sections.first()->buildsLoop();
    if (_sections.size() == 1 && !singleLoop)
        return;
    Sections reversed = _sections;
    std::reverse(reversed.begin(), reversed.end());
    const auto oldStart = _startWayPoint;
    const auto oldEnd = _endWayPoint;
    performChangeCourse([&] {
        if (singleLoop)
            reversed.first()->reverse();
        setPrimitiveSections(reversed);
        setPrimitiveEndWayPoint(oldStart);
        setPrimitiveStartWayPoint(oldEnd);
    });
}

bool MRRoute::reverseFrom(const std::shared_ptr<MRWayPoint> &wayPoint, bool longSequenceFirst)
{
    if (!wayPoint || isEmpty() || countUsesOfWayPoint(wayPoint.get()) < 2)
        return false;
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");

    const std::size_t left = firstIndexOfWayPoint(wayPoint.get());
    const std::size_t right = indexOfWayPoint(wayPoint.get(), NSPositionEnd);
    MRRouteReversalAssert(left != NSNotFound, "left start not found");
    MRRouteReversalAssert(right != NSNotFound, "right start not found");
    MRRouteReversalAssert(left < right, "invalid start indexes");

    // The first way point inside the loop that the route passes more than once: the loop
    // itself closing at W, or an inner loop.
    const std::size_t lastIndex = indexOfLastWayPoint();
    if (left + 1 > lastIndex)
        return false;
    std::shared_ptr<MRWayPoint> inner;
    std::size_t innerStart = NSNotFound;
    for (std::size_t index = left + 1; index <= lastIndex; ++index) {
        const auto candidate = wayPointAtIndex(index);
        if (candidate && countUsesOfWayPoint(candidate.get()) > 1) {
            inner = candidate;
            innerStart = index;
            break;
        }
    }
    if (!inner)
        return false;
    const std::size_t innerEnd = indexOfWayPoint(inner.get(), NSPositionEnd);
    if (innerEnd == NSNotFound || innerEnd == sectionsCount())
        return false;
    if (right < innerEnd) {
        platform::systemLog(QStringLiteral("route reverseFrom: cannot handle \"knot\" at %1").arg(inner->description()));
        return false;
    }

    const double assertionDistance = distance();

    if (innerStart == innerEnd) {
        // A simple loop: travel the stretch from W to W the other way.
        const auto loop = makeRouteFromWayPointAt(left, right);
        if (!loop)
            return false;
        loop->reverse();
        replaceSectionsFromWayPointIndex(left, right, loop->sections());
        MRRouteReversalAssert(std::fabs(distance() - assertionDistance) < ConstantDistanceTolerance,
                              "constant distance assertion failed (1)");
        return true;
    }

    // W -> left stem -> X -> inner loop -> X -> right stem -> W: exchange the two stems.
    const auto makeStem = [this](std::size_t from, std::size_t to) {
        const auto stem = makeRouteFromWayPointAt(from, to);
        if (!stem)
            return stem;
        if (!stem->startWayPoint()) {
            stem->setStartWayPoint(wayPointAtIndex(from));
            return stem;
        }
        if (stem->startWayPoint() != wayPointAtIndex(from) || stem->lastWayPoint() != wayPointAtIndex(to))
            return MRRoutePtr();
        return stem;
    };
    const auto leftSegment = makeStem(left, innerStart);
    MRRouteReversalAssert(leftSegment, "leftSegment creation failed");
    const auto rightSegment = makeStem(innerEnd, right);
    MRRouteReversalAssert(rightSegment, "rightSegment creation failed");

    const double leftLength = leftSegment->distance();
    const double rightLength = rightSegment->distance();
    if (std::fabs(leftLength - rightLength) < StemLengthTolerance)
        return false;
    if (longSequenceFirst && leftLength > rightLength)
        return false;

    leftSegment->reverse();
    rightSegment->reverse();
    MRRouteExpect(leftSegment->validateForConsistency(), "[leftSegment validateForConsistency]");
    MRRouteExpect(rightSegment->validateForConsistency(), "[rightSegment validateForConsistency]");
    const Sections kept = _sections;

    // The reversed right stem replaces the left one, which moves the inner loop's second X to
    // where the right stem now begins.
    bool replaced = replaceSectionsFromWayPointIndex(left, innerStart, rightSegment->sections());
    const std::size_t shiftedInnerEnd = right - (innerStart - left);
    if (replaced) {
        MRRouteReversalAssert(wayPointAtIndex(shiftedInnerEnd) == inner, "indexes out of bounds");
        replaced = replaceSectionsFromWayPointIndex(shiftedInnerEnd, 2 * right - innerEnd - (innerStart - left),
                                                    leftSegment->sections());
    }
    if (!replaced) {
        replaceSectionsPathWith(kept);
        return false;
    }

    if (std::fabs(distance() - assertionDistance) > ConstantDistanceTolerance)
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 ?(%2) %3 (%4 ?= %5)")
                                               .arg(QStringLiteral("assertionDistance"), QStringLiteral("[self distance]"),
                                                    QStringLiteral("kGeoPointUnsharpEquality"))
                                               .arg(assertionDistance, 0, 'f', 3)
                                               .arg(distance(), 0, 'f', 3));
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    return true;
}

void MRRoute::optimizeWith(std::uint64_t options)
{
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    if (options != 0)
        return;
    // The way points as they stand before any loop turns round; a way point met twice is
    // visited at both of its entries.
    const WayPoints wayPoints = arrangedWayPoints();
    for (const auto &wayPoint : wayPoints) {
        if (wayPoint && countUsesOfWayPoint(wayPoint.get()) > 1)
            reverseForLongSequenceFirstFrom(wayPoint);
    }
}
