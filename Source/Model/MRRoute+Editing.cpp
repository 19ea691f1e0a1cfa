// Editing the route's chain of sections: appending and removing sections, replacing single
// sections, runs of sections and sub-sequences, removing short out-and-back spurs, the sequence
// view, the workout's course and the undoable setters of the document's undo manager.

#include "MRRoute.h"

#include "MRModelControlling.h"
#include "MRModelShared.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/UndoManager.h"

#include <algorithm>
#include <iterator>

namespace {

using Sections = MRRoute::Sections;

// The key under which a change of the whole chain is announced.
using MRModelShared::RouteSectionsPathKey;

// A failed assertion that carries only its description (no debug hook), naming the function.
[[noreturn]] void raisePlainAssertion(const char *function, const char *file, long line, const QString &description)
{
    // Q_FUNC_INFO, __FILE__ and __LINE__ come in as arguments because the macro below expands in
    // the asserting method; read here, they would name this helper instead.
    platform::AssertionHandler::current().handleFailure(QString::fromUtf8(function), QString(), QString::fromUtf8(file),
                                                        line, description);
    // The handler must not come back: the function is declared noreturn, and control that reached
    // this point would be undefined behaviour.
    Q_UNREACHABLE();
}

// The do/while makes the macro one statement, so it can stand unbraced before an else. The
// description has to be a string literal, since it is pasted into QStringLiteral.
#define MRRoutePlainAssert(cond, description)                                       \
    do {                                                                            \
        if (!(cond))                                                                \
            raisePlainAssertion(Q_FUNC_INFO, __FILE__, __LINE__, QStringLiteral(description)); \
    } while (false)

// Asks the route's model controller, when it has one, to announce the change of the whole chain
// with its collected changes.
void queueSectionsPathNotification(MRRoute &route)
{
    // A route without a controller skips the announcement only; the change of its chain has been
    // made by then.
    if (const auto &controller = route.modelController())
        controller->appendChangeNotificationForKeyPath(RouteSectionsPathKey, &route);
}

} // namespace

// ---- Appending ----

bool MRRoute::canAppendSection(const MRSection *section) const
{
    // Refuses a single case, the last section directly repeated when it is not multiuse. An empty
    // chain accepts any section, and whether the section touches the route's end is not tested
    // here.
    const MRSectionPtr last = _sections.isEmpty() ? nullptr : _sections.last();
    return !(last && last.get() == section && !section->multiuse());
}

// The ends are worked out before the chain grows, because the branches depend on how many sections
// it held so far. Returns the new end way point, or null when the section was refused and the
// chain left alone.
std::shared_ptr<MRWayPoint> MRRoute::appendSection(const MRSectionPtr &section)
{
    flushCaches();
    // With one section and no start the direction is still open, and the second section settles
    // it. If the first joins A and B and the second B and C, B is the shared edge, so the start
    // becomes A and the end C. Two sections that build a circle settle nothing and are refused.
    if (!_startWayPoint && _sections.size() == 1) {
        const MRSectionPtr &existing = _sections.first();
        if (existing->buildsCircleWithSection(section.get()))
            return nullptr;
        setPrimitiveStartWayPoint(existing->wayPointNotOnEdgeToSection(section.get()));
        setPrimitiveEndWayPoint(section->wayPointNotOnEdgeToSection(existing.get()));
    } else if (_startWayPoint && _sections.isEmpty()) {
        // The start is known but nothing has been walked yet, so the end is the way point across
        // the first section from the start.
        setPrimitiveEndWayPoint(section->opositeWayPoint(_startWayPoint));
    } else if (!_sections.isEmpty()) {
        // The walk goes on from the present end to the far side of the new section. An empty chain
        // without a start matches no branch, and both ends stay as they were.
        setPrimitiveEndWayPoint(section->opositeWayPoint(_endWayPoint));
    }
    Sections sections = _sections;
    sections.append(section);
    setPrimitiveSections(sections);
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    return _endWayPoint;
}

bool MRRoute::canAppendSections(const Sections &sections) const
{
    // Tests the first section against the present end of the chain; the sections that follow are
    // not tested against each other.
    return !sections.isEmpty() && canAppendSection(sections.first().get());
}

void MRRoute::appendSections(const Sections &sections)
{
    // Each call moves the end that the next one continues from, so the sections must come in
    // walking order.
    for (const MRSectionPtr &section : sections)
        appendSection(section);
}

bool MRRoute::canAppendRoute(const MRRoute *route) const
{
    // The other route has to begin at the very way point object where this one ends; equal
    // coordinates are not enough.
    return route && lastWayPoint() == route->startWayPoint();
}

void MRRoute::appendRoute(const MRRoute *otherRoute)
{
    if (!HVAssertNotNil(otherRoute))
        return;
    if (!MRRouteExpect(canAppendRoute(otherRoute), "[self canAppendRoute:otherRoute]"))
        return;
    appendSections(otherRoute->sections());
    // Walking the other route's sections from the shared way point has to arrive where that route
    // ends.
    MRRouteExpect(lastWayPoint() == otherRoute->lastWayPoint(), "[self lastWayPoint] == [otherRoute lastWayPoint]");
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
}

// ---- Removing ----

void MRRoute::removeAllSections()
{
    // The start way point stays, so a later appendSection can derive the end from it again. The
    // announcement waits until both changes of the course are done.
    performChangeCourse([this] {
        setPrimitiveSections({});
        setPrimitiveEndWayPoint(nullptr);
    });
    queueSectionsPathNotification(*this);
}

std::shared_ptr<MRWayPoint> MRRoute::removeFirstSection()
{
    if (_sections.isEmpty())
        return _startWayPoint;
    // The start steps over the first section while that section is still in the chain. A-B-C
    // becomes B-C; a lone A-B leaves an empty chain whose start is B, the same way point as its
    // end.
    performChangeCourse([this] {
        const MRSectionPtr first = _sections.first();
        setPrimitiveStartWayPoint(first->opositeWayPoint(_startWayPoint));
        setPrimitiveSections(_sections.mid(1));
    });
    return _startWayPoint;
}

std::shared_ptr<MRWayPoint> MRRoute::removeLastSection()
{
    if (_sections.isEmpty())
        return _endWayPoint;
    const MRSectionPtr last = _sections.last();
    // The new end is taken before the change, from the end that still stands: A-B-C gives B. A
    // lone A-B ends at A, so the end equals the start and is not null as after removeAllSections.
    // A missing end stays missing.
    const std::shared_ptr<MRWayPoint> newEnd = _endWayPoint ? last->opositeWayPoint(_endWayPoint) : nullptr;
    performChangeCourse([this, &newEnd] {
        setPrimitiveSections(_sections.mid(0, _sections.size() - 1));
        setPrimitiveEndWayPoint(newEnd);
    });
    return _endWayPoint;
}

// Takes one entry out and nothing more: the ends are not moved and consistency is not checked, as
// compressWithAccuracy needs, whose chain is broken between its two removals. The assertion
// catches NSNotFound only, so the index must otherwise lie within the chain.
void MRRoute::removeSectionAtIndex(std::size_t index)
{
    MRRoutePlainAssert(index != NSNotFound, "invalid index");
    Sections sections = _sections;
    sections.removeAt(qsizetype(index));
    setPrimitiveSections(sections);
}

void MRRoute::removeSection(const MRSection *section)
{
    Sections sections = _sections;
    // Goes by pointer and takes out every use of the section, so one walked out and back
    // disappears at both places.
    sections.removeIf([section](const MRSectionPtr &element) { return element.get() == section; });
    setPrimitiveSections(sections);
    selfCheckBasic();
}

void MRRoute::removeSectionsFrom(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    Sections sections = _sections;
    // Holds the way point where the walk stands before each section. In A-B, B-C, C-B, B-D with
    // from and to both B, the walk starts removing at B, drops B-C and C-B, and leaves A-B, B-D.
    std::shared_ptr<MRWayPoint> at = _startWayPoint;
    bool removing = false;
    bool removed = false;
    for (const MRSectionPtr &section : _sections) {
        if (at == from && !removed)
            removing = true;
        at = section->opositeWayPoint(at);
        if (removing) {
            sections.removeIf([&section](const MRSectionPtr &element) { return element == section; });
            removed = true;
        }
        // Tested after the step and only once something was removed, so equal from and to take out
        // a whole loop instead of stopping at once. If to is not met, the removal runs to the end
        // of the chain.
        if (removed && at == to)
            break;
    }
    setPrimitiveSections(sections);
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
}

// ---- Spur compression ----

void MRRoute::compressWithAccuracy(double accuracy)
{
    if (_sections.isEmpty())
        return;
    MRSectionPtr previous;
    MRSectionPtr beforePrevious;
    // Signed: a pair removed at the front steps the index back before 0.
    for (qsizetype i = 0; i < _sections.size(); ++i) {
        // A copy of the pointer, not a reference, because the removals below replace the list it
        // comes from.
        const MRSectionPtr current = _sections.at(i);
        // The same section twice in a row is a walk out and straight back. The limit applies to
        // one way: with an accuracy of 10 a section of 19 goes and one of 20 stays.
        if (previous && previous == current && previous->distance() < 2 * accuracy) {
            // The higher index goes first, so that i - 1 still names the other half of the pair.
            removeSectionAtIndex(std::size_t(i));
            removeSectionAtIndex(std::size_t(i - 1));
            // For a pair at 2 and 3, i falls from 3 to 1 and the loop raises it to 2, where the
            // section that followed the pair now stands.
            i -= 2;
            // The section before the pair is not known any more; the stale one serves, so the
            // outermost of three nested spurs stays.
            previous = beforePrevious;
        } else {
            beforePrevious = previous;
            previous = current;
        }
    }
}

// ---- Replacing single sections ----

bool MRRoute::replaceSection(const MRSectionPtr &oldSection, const MRSectionPtr &newSection)
{
    // Only a parallel section may step in, because the ends of the route are not recalculated
    // here.
    MRRoutePlainAssert(oldSection && oldSection->isParallelWith(newSection.get()),
                       "replacement section for route is not parallel");
    if (oldSection == newSection)
        return false;
    Sections sections = _sections;
    bool replaced = false;
    for (MRSectionPtr &element : sections) {
        if (element == oldSection) {
            element = newSection;
            replaced = true;
        }
    }
    setPrimitiveSections(sections);
    // The replacement can equal its neighbour: in X, Y with X replaced by Y the chain becomes Y,
    // Y, a spur that is dropped when it is short.
    compressWithAccuracy(10.0);
    if (replaced)
        queueSectionsPathNotification(*this);
    return replaced;
}

bool MRRoute::replaceSectionsWithParallelSection(const MRSectionPtr &section)
{
    MRRoutePlainAssert(section, "cannot replace NULL section in section sequence");
    // The first parallel section in chain order is the one replaced, at each place where it is
    // used.
    const MRSectionPtr parallel = sectionParallelToSection(section.get());
    return parallel ? replaceSection(parallel, section) : false;
}

bool MRRoute::new_replaceSection(const MRSectionPtr &oldSection, const MRSectionPtr &newSection)
{
    if (!MRRouteExpect(oldSection != newSection, "oldSection != newSection"))
        return false;
    if (!HVAssertNotNil(oldSection) || !HVAssertNotNil(newSection))
        return false;
    if (!_sections.contains(oldSection))
        return false;
    Sections newPath = _sections;
    // Ends because the two sections differ: each pass leaves one old entry fewer. Unlike
    // replaceSection, this neither asks for parallel sections nor compresses spurs afterwards.
    for (qsizetype index = newPath.indexOf(oldSection); index >= 0; index = newPath.indexOf(oldSection)) {
        newPath.replace(index, newSection);
        MRRouteExpect(newPath.indexOf(oldSection) != index, "[newPath indexOfObject:oldSection] != index");
    }
    setPrimitiveSections(newPath);
    if (modelController())
        queueSectionsPathNotification(*this);
    return true;
}

// ---- Replacing runs ----

bool MRRoute::replaceSequence(const MRSequence *oldSequence, const MRSequence *newSequence)
{
    MRRouteExpect(!oldSequence->isEqual(newSequence), "[oldSequence isEqual:newSequence] == 0");
    const MRSequencePtr current = MRSequence::sequenceWithStart(_startWayPoint, _sections);
    // Every run of the old sequence in the present walk is replaced in one pass over it: runs
    // that the replacement brings in are not searched again, so a new sequence that contains
    // the old one cannot make the replacement go on for ever.
    const MRSequencePtr replaced =
        current ? current->sequenceWithReplaceSubSequence(oldSequence, newSequence) : nullptr;
    // Getting the present walk itself back counts as nothing replaced, and the chain is then not
    // set again.
    const bool didReplace = replaced && replaced != current;
    if (didReplace)
        setPrimitiveSections(replaced->path());
    // The route keeps its start: the result must still be walkable from it.
    const MRSequencePtr result = MRSequence::sequenceWithStart(_startWayPoint, _sections);
    if (result)
        result->assertValid();
    return didReplace;
}

bool MRRoute::replaceSectionsFromWayPointIndex(std::size_t from, std::size_t to, const Sections &sections)
{
    MRRoutePlainAssert(from < to, "invalid indexes");
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    Sections newPath;
    // Way point n lies before section n, so the sections from up to but not including to are
    // exchanged. With five sections, from 1 and to 3, the result is section 0, the new run, then
    // sections 3 and 4.
    for (qsizetype index = 0; index < _sections.size(); ++index) {
        const std::size_t position = std::size_t(index);
        if (position < from || position >= to)
            newPath.append(_sections.at(index));
        else if (position == from)
            newPath.append(sections);
    }
    // A path that would use a section more than twice is turned down before the route is touched.
    if (!validSectionPath(newPath))
        return false;
    replaceSectionsPathWith(newPath);
    return true;
}

bool MRRoute::replaceSectionsFrom(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to,
                                  const Sections &sections)
{
    // The assertions up to the consistency check run before anything changes, so a failed one
    // leaves the route as it was.
    MRRoutePlainAssert(!sections.isEmpty(), "exchangeSectionsBetween: newSectionsSegment empty");
    MRRoutePlainAssert(sections.first()->containsWayPoint(from.get()), "exchangeSectionsBetween not in Range");
    MRRoutePlainAssert(sections.last()->containsWayPoint(to.get()),
                       "exchangeSectionsBetween: newSectionsSegment not in Range");
    MRRoutePlainAssert(containsWayPoint(from.get()), "exchangeSectionsBetween: waypoint not in Range");
    MRRoutePlainAssert(containsWayPoint(to.get()), "exchangeSectionsBetween: waypoint not in Range");
    MRRoutePlainAssert(!segmentIsLockedFromWayPoint(from.get(), to.get()), "segment locked");
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");

    Sections result;
    std::shared_ptr<MRWayPoint> at = _startWayPoint;
    bool inside = false;
    bool inserted = false;
    for (const MRSectionPtr &section : _sections) {
        // The new run goes in at the first visit to from; inserted keeps a later visit from
        // opening the range again. In A-B-C-D with from B and to C, A-B is kept, the new run takes
        // the place of B-C, and C-D follows.
        const bool sectionInside = inside || (at == from && !inside && !inserted);
        if (!sectionInside) {
            result.append(section);
            at = section->opositeWayPoint(at);
            inside = false;
            continue;
        }
        if (!inserted) {
            result.append(sections);
            inserted = true;
        }
        // The section that leaves to is kept and closes the range. With from equal to to this
        // happens at once, so the new run is inserted and nothing is dropped. If to is the last
        // way point, the loop simply ends inside the range.
        if (at == to) {
            result.append(section);
            at = section->opositeWayPoint(at);
            inside = false;
        } else {
            at = section->opositeWayPoint(at);
            inside = true;
        }
    }
    replaceSectionsPathWith(result);
    return true;
}

// Inserts behind the first use of the given section and leaves both ends as they are, so the chain
// must still lead to the same end with the new section in it. An unknown section throws before
// anything changes.
void MRRoute::insertSection(const MRSectionPtr &newSection, const MRSection *section)
{
    const auto found = std::find_if(_sections.cbegin(), _sections.cend(),
                                    [section](const MRSectionPtr &element) { return element.get() == section; });
    if (found == _sections.cend()) {
        throw platform::InvalidArgumentException(
            QStringLiteral("%1 %2 could not insert section %3 after section %4")
                .arg(QStringLiteral("insertSection:after:"), QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
                     hvdebug::describe(newSection), hvdebug::describe(section)));
    }
    Sections sections = _sections;
    // The iterator belongs to _sections and not to the copy, so it is turned into an offset first.
    sections.insert(std::distance(_sections.cbegin(), found) + 1, newSection);
    setPrimitiveSections(sections);
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
}

// ---- Sequence view ----

MRSequencePtr MRRoute::asSequence() const
{
    // No sequence comes back when none can be made from the start way point, so callers check the
    // result for null.
    MRSequencePtr sequence = MRSequence::sequenceWithStart(_startWayPoint);
    if (sequence)
        sequence->appendSections(_sections);
    return sequence;
}

// ---- Workout course ----

void MRRoute::updateWorkout()
{
    if (const std::shared_ptr<MRWorkout> attached = workout())
        attached->replaceCourseWithRoute(self());
}

void MRRoute::detachWorkout()
{
    // Without an attached workout the method stops here, and an activity identifier that is set by
    // itself survives.
    if (!workout())
        return;
    setWorkout(nullptr);
    setActivityIdentifier(QString());
}

// ---- Undoable setters ----

void MRRoute::undoableSetSequence(const MRSequencePtr &sequence, platform::UndoManager *undoManager)
{
    if (undoManager) {
        // Taken before the new sequence is set, as this is what undo returns to. The recorded
        // block calls this same method, which records the opposite step in turn, and so redo works
        // as well.
        const MRSequencePtr previous = asSequence();
        // The undo stack must not keep a route alive; once the route is gone, the recorded step
        // does nothing.
        const std::weak_ptr<MRRoute> weakSelf = self();
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, previous, undoManager] {
            if (const auto route = weakSelf.lock())
                route->undoableSetSequence(previous, undoManager);
        });
        undoManager->setActionName(QString(""));
    }
    willChangeValueForKey(RouteSectionsPathKey);
    setSequence(sequence);
    didChangeValueForKey(RouteSectionsPathKey);
}

void MRRoute::undoableSetRoute(const std::shared_ptr<MRRoute> &route, platform::UndoManager *undoManager)
{
    if (!MRRouteExpectNotNil(_startWayPoint, "[self startWayPoint]"))
        return;
    if (undoManager) {
        // What undo sets the route back to. It only hands over its sections, date and speed, so
        // it does not follow its sections' ratings as a route of the document does: a merge
        // leaves thousands of these on the undo stack, over hundreds of sections each.
        const auto snapshot = std::make_shared<MRRoute>();
        // Switched off before setRoute fills the snapshot, so that the flag is already down when
        // the sections arrive.
        snapshot->_observesSectionRatings = false;
        snapshot->setRoute(self());
        const std::weak_ptr<MRRoute> weakSelf = self();
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, snapshot, undoManager] {
            if (const auto self = weakSelf.lock())
                self->undoableSetRoute(snapshot, undoManager);
        });
        undoManager->setActionName(QString(""));
    }
    // A route that yields no sequence empties this one, which keeps its own start way point.
    if (const MRSequencePtr sequence = route->asSequence())
        setSequence(sequence);
    else
        removeAllSections();
    setDate(route->date());
    setSpeed(route->speed());
}
