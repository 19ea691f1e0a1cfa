/*
 * Treats lists of sections as paths to be travelled and answers where such a path starts and ends,
 * whether its sections join up and which section could follow. The start way point is the base of
 * it: the end, the validity check and the building of a route take it first, and the first two
 * then walk the list by asking each section for its opposite way point. Nil stands for a direction
 * that the list leaves open, and callers must expect it. The binary search and the debug listing
 * work on the array of the sections controller and depend on its location order.
 */
#include "MRModelController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Stops at the first element that `contains` rejects. An empty list passes, so the containment
// questions below answer true for it.
template<typename T, typename Contains>
bool containsAll(const QList<std::shared_ptr<T>> &list, Contains contains)
{
    return std::all_of(list.begin(), list.end(), [&](const std::shared_ptr<T> &element) { return contains(element.get()); });
}

} // namespace

// ---- Content ----

HVSet<std::shared_ptr<MRTrackPoint>> MRModelController::trackPoints() const
{
    // Way points are track points too, so they go into the same set as the points of the section
    // tracks.
    HVSet<std::shared_ptr<MRTrackPoint>> points;
    for (const auto &wayPoint : wayPoints())
        points.insert(wayPoint);
    for (const auto &section : sections()) {
        for (const auto &point : section->trackPoints())
            points.insert(point);
    }
    return points;
}

bool MRModelController::isEmpty() const
{
    // Only way points count here, whereas containsElements also counts sections; the two are not
    // exact opposites.
    return wayPoints().isEmpty();
}

bool MRModelController::containsElements() const
{
    return !sections().isEmpty() || !wayPoints().isEmpty();
}

// ---- Containment ----

bool MRModelController::containsWayPoints(const WayPoints &list) const
{
    return containsAll(list, [this](const MRWayPoint *wayPoint) { return containsWayPoint(wayPoint); });
}

bool MRModelController::containsSections(const Sections &list) const
{
    return containsAll(list, [this](const MRSection *section) { return containsSection(section); });
}

bool MRModelController::containsRoutes(const Routes &list) const
{
    return containsAll(list, [this](const MRRoute *route) { return containsRoute(route); });
}

bool MRModelController::containsFullSequence(const MRSequence *sequence) const
{
    // No sequence means nothing can be missing, so nil counts as contained, like an empty path.
    return !sequence || containsSections(sequence->path());
}

// ---- Sections sequences ----

std::shared_ptr<MRWayPoint> MRModelController::startWayPointOfSectionsSequence(const Sections &list) const
{
    if (list.isEmpty())
        return nullptr;
    const std::shared_ptr<MRSection> &first = list.at(0);
    // A loop starts and ends at the same way point, so the start is known whatever follows.
    if (first->buildsLoop())
        return first->startWayPoint();
    // A single section may be travelled either way.
    if (list.size() == 1)
        return nullptr;
    const std::shared_ptr<MRSection> &second = list.at(1);
    const bool circle = first->buildsCircleWithSection(second.get());
    // Two sections that both join A and B can be travelled from A or from B, and there is no third
    // one to decide.
    if (list.size() == 2 && circle)
        return nullptr;
    // For A-B followed by B-C this gives A, the end of the first section that the second one does
    // not touch.
    if (!circle)
        return first->wayPointNotOnEdgeToSection(second.get());

    // The first two sections join the same two way points: the start is told by the way point
    // that is free of that circle, found through the third section.
    const std::shared_ptr<MRSection> &third = list.at(2);
    std::shared_ptr<MRWayPoint> free;
    // Take A-B, A-B, B-C: A and B both lie on the first two sections, so C is the free one.
    // Walking back from C through the third section gives B, through the second A and through the
    // first B. The path therefore starts at B and runs B, A, B, C.
    for (const auto &candidate : wayPointsForSections(list)) {
        const MRWayPoint *c = candidate.get();
        const bool onFirstAndSecond = first->containsWayPoint(c) && second->containsWayPoint(c);
        const bool onSecondAndThird = second->containsWayPoint(c) && third->containsWayPoint(c);
        if (!onFirstAndSecond && !onSecondAndThird)
            free = candidate;
    }
    // If all three sections join A and B, no way point is free and the direction stays open.
    if (!free)
        return nullptr;
    // Both ends of the second section lie on the first one as well, so the test above has already
    // ruled them out as free.
    if (second->containsWayPoint(free.get()))
        hvdebug::fail(HV_CHECK_SITE(true), "invalid sections sequence: middleSection contains a free waypoint");
    if (first->containsWayPoint(free.get()))
        return free;
    if (third->containsWayPoint(free.get()))
        return first->opositeWayPoint(second->opositeWayPoint(third->opositeWayPoint(free)));
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRModelController::startWayPointOfSectionsSequence(const Sections &list,
                                                                               bool ignoringDirection) const
{
    std::shared_ptr<MRWayPoint> start = startWayPointOfSectionsSequence(list);
    // Only a list of one section gets this default, its own start way point; other lists without a
    // clear direction still give nil.
    if (!start && ignoringDirection && list.size() == 1)
        start = list.at(0)->startWayPoint();
    return start;
}

std::shared_ptr<MRWayPoint> MRModelController::endWayPointOfSectionsSequence(const Sections &list) const
{
    // The strict variant is used here, so a single section that is no loop has no end: either of
    // its way points could be it.
    std::shared_ptr<MRWayPoint> current = startWayPointOfSectionsSequence(list);
    if (!current)
        return nullptr;
    // Each step crosses one section: for A-B, B-C the walk goes from A to B and ends at C.
    for (const auto &section : list)
        current = section->opositeWayPoint(current);
    return current;
}

bool MRModelController::validSectionsSequence(const Sections &list) const
{
    if (list.isEmpty())
        return true;
    // Direction is ignored because a single section is a valid path whichever way it is travelled.
    std::shared_ptr<MRWayPoint> current = startWayPointOfSectionsSequence(list, true);
    if (!current)
        return false;
    for (const auto &section : list) {
        // The way point reached so far must lie on the next section. With A-B, B-C, D-E the walk
        // stands at C when it meets D-E, and the list is refused.
        if (!section->containsWayPoint(current.get()))
            return false;
        current = section->opositeWayPoint(current);
    }
    return true;
}

bool MRModelController::sectionExtendsSectionSequence(const MRSection *section, const Sections &list) const
{
    if (!section)
        hvdebug::fail(HV_CHECK_SITE(true), "Invalid parameters, extending section might not be null");
    if (list.isEmpty())
        return true;
    // Either end of the section may be unset, so each is tested before it is looked up on the
    // other section.
    const auto touches = [section](const MRSection *other) {
        return (section->startWayPoint() && other->containsWayPoint(section->startWayPoint().get()))
               || (section->endWayPoint() && other->containsWayPoint(section->endWayPoint().get()));
    };
    // A single section may still be turned round, so joining either of its ends is enough.
    if (list.size() == 1)
        return touches(list.at(0).get());
    // Once the direction is known, only the end can be extended: after A-B, B-C the section C-D
    // fits, while A-E does not.
    if (const std::shared_ptr<MRWayPoint> end = endWayPointOfSectionsSequence(list))
        return section->containsWayPoint(end.get());
    // Without a known end, the section may join the list at its first or its last section.
    return touches(list.constFirst().get()) || touches(list.constLast().get());
}

MRModelController::WayPoints MRModelController::wayPointsForSections(const Sections &list) const
{
    // A snapshot asks this for every section of the routes it holds, hundreds of them in a
    // merge: repeats are found through a set.
    WayPoints result;
    // Holds bare pointers, so repeats are told by identity. The result keeps the order of first
    // appearance: A-B, B-C gives A, B, C.
    QSet<const MRWayPoint *> taken;
    const auto take = [&](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (wayPoint && !taken.contains(wayPoint.get())) {
            taken.insert(wayPoint.get());
            result.append(wayPoint);
        }
    };
    for (const auto &section : list) {
        take(section->startWayPoint());
        take(section->endWayPoint());
    }
    return result;
}

std::size_t MRModelController::countUsesOfSection(const std::shared_ptr<MRSection> &section, const Sections &list) const
{
    if (!HVAssertNotNil(section))
        return 0;
    HVAssert(section->validateForConsistencyWithError(nullptr));
    return MRRoute::countUsesOfSection(section.get(), list);
}

// ---- The section array in location order ----

bool MRModelController::binaryContainsSection(const MRSection *section, NSRange range) const
{
    // Ends the recursion. The range must be sorted by compareLocation, and the section is matched
    // by identity, not by equal content.
    if (range.length == 0)
        return false;
    const platform::ObjectList empty;
    const platform::ObjectList &content =
        _sectionsController && _sectionsController->content() ? *_sectionsController->content() : empty;
    // The range may end at the size of the array but not beyond it, since the elements are read by
    // index without a further check.
    HVAssert(NSMaxRange(range) <= std::size_t(content.size()));
    const auto at = [&content](std::size_t index) { return static_cast<const MRSection *>(content.at(qsizetype(index)).get()); };

    const std::size_t middle = HVMidIndexForRange(range);
    const MRSection *pivot = at(middle);
    if (pivot == section)
        return true;
    const int order = pivot->compareLocation(section);
    // A positive order puts the pivot behind the section, so only the part before the pivot can
    // still hold it.
    if (order > 0)
        return binaryContainsSection(section, HVLeftRangeFromIndex(range, middle));
    if (order < 0)
        return binaryContainsSection(section, HVRightRangeFromIndex(range, middle));
    // Several sections can share a location: look through the run around the pivot.
    for (std::size_t i = middle; i > range.location;) {
        // The index is lowered before the read. With a range starting at 4 and the pivot at 6,
        // this looks at 5 and 4 and then stops, so the unsigned index never drops below the range.
        const MRSection *other = at(--i);
        if (other->compareLocation(section) != 0)
            break;
        if (other == section)
            return true;
    }
    for (std::size_t i = middle + 1; i < NSMaxRange(range); ++i) {
        const MRSection *other = at(i);
        // Sections of equal location are neighbours in a sorted array, so the first one that
        // differs ends the run.
        if (other->compareLocation(section) != 0)
            break;
        if (other == section)
            return true;
    }
    return false;
}

// Prints the sections of the range to the log, one line each, to show where the location order is
// broken. It changes nothing and reports nothing to the caller.
void MRModelController::validateSection(const MRSection *section, NSRange range) const
{
    const platform::ObjectList empty;
    const platform::ObjectList &content =
        _sectionsController && _sectionsController->content() ? *_sectionsController->content() : empty;
    QString text = QStringLiteral("\n\n");
    const MRSection *previous = nullptr;
    // A range reaching past the array is cut off here instead of being asserted.
    for (std::size_t i = range.location; i < NSMaxRange(range) && i < std::size_t(content.size()); ++i) {
        const auto *current = static_cast<const MRSection *>(content.at(qsizetype(i)).get());
        const MRWayPoint *start = current->startWayPoint().get();
        const double longitude = start ? start->longitude() : 0;
        const double latitude = start ? start->latitude() : 0;
        // The location key is printed beside the raw coordinate, so that sections with slightly
        // different degrees but the same key can be recognised. A section without a start way
        // point shows zeros.
        const double roundedLongitude =
            start ? MRSection::locationKey(longitude, 180, HVGeoLongitudeDegreesPerMeter) : 0;
        const double roundedLatitude = start ? MRSection::locationKey(latitude, 90, HVGeoLatitudeDegreesPerMeter) : 0;
        QString orderMark;
        if (previous) {
            const int order = previous->compareLocation(current);
            // "#" marks a section that belongs before the one printed above it, "=" one that
            // shares its location. The first line has no mark, having nothing to compare with.
            if (order > 0)
                orderMark = QStringLiteral("   #");
            else if (order == 0)
                orderMark = QStringLiteral("   =");
        }
        text += QString::asprintf("%3ld: <%p> %.10f/%.10f %.10f/%.10f%s%s\n", long(i), static_cast<const void *>(current),
                                  longitude, roundedLongitude, latitude, roundedLatitude, qUtf8Printable(orderMark),
                                  current == section ? "    <<" : "");
        previous = current;
    }
    qInfo().noquote() << text;
}

// ---- Routes from sections ----

std::shared_ptr<MRRoute> MRModelController::makeRouteFromSections(const Sections &list,
                                                                  const std::shared_ptr<MRWayPoint> &origin)
{
    HVTrace(QString());
    // The way point matching the origin takes precedence, so a caller can settle the direction of
    // a list that could be travelled both ways.
    std::shared_ptr<MRWayPoint> start = matchingWayPoint(origin);
    if (!start)
        start = startWayPointOfSectionsSequence(list, true);
    // The start is needed below for the route and for its name.
    if (!start)
        hvdebug::fail(HV_CHECK_SITE(true), "startWayPoint of sections-sequence NULL");
    std::shared_ptr<MRRoute> route = MRRoute::routeFromWayPoint(start);
    if (list.size() == 1)
        route->appendSection(list.at(0));
    else
        route->setSections(list);
    if (!route->startWayPoint())
        route->setStartWayPoint(start);
    // The name is that of the start way point followed directly by the distance divided by 100 and
    // rounded: "Home" and 5230 give "Home52".
    route->setName(QString::asprintf("%s%.0f", qUtf8Printable(start->name()), route->distance() / 100));
    return route;
}
