/*
 * Keeps a route as one start way point and an ordered list of sections, where each section has to
 * be entered at the way point the one before it led to. The end is not stored: stepOver carries a
 * way point across one section, and end(), arrangedWayPoints() and the sub-sequence search repeat
 * that from the start. Appending and validating rest on the same stepping, so a start must be set
 * before the first section is appended. Derived sequences hold the same section objects as their
 * source, and way points are largely compared by pointer, so object identity matters.
 */
#include "MRSequence.h"

#include "HVDebug.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <functional>

namespace {

const auto mrSequenceRegistration = platform::ClassRegistration<MRSequence, HVObservableObject>(QStringLiteral("MRSequence"));

// The accuracy within which a section's end counts as the start when the path is re-attached.
constexpr double StartAttachAccuracy = 0.01;

} // namespace

MRSequence::MRSequence() = default;

MRSequence::~MRSequence() = default;

// Drops the const, so const methods can hand out this very object for changing. It needs an object
// already owned by a shared_ptr; for one on the stack shared_from_this() throws.
MRSequencePtr MRSequence::self() const
{
    return std::static_pointer_cast<MRSequence>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}

// ---- Construction ----

MRSequencePtr MRSequence::sequenceWithStart(const std::shared_ptr<MRWayPoint> &start, const Sections &sections)
{
    // A null start is reported here and answered with null, before initWithStart would raise on
    // it. The deriving methods below test their result for this case.
    if (!HVEnsureNotNil(start))
        return nullptr;
    auto sequence = std::make_shared<MRSequence>();
    sequence->initWithStart(start, sections);
    return sequence;
}

MRSequencePtr MRSequence::sequenceWithStart(const std::shared_ptr<MRWayPoint> &start)
{
    return sequenceWithStart(start, {});
}

// Has neither start nor sections, so end() is null and appendSection raises until a start is set.
MRSequencePtr MRSequence::sequence()
{
    return std::make_shared<MRSequence>();
}

void MRSequence::initWithStart(const std::shared_ptr<MRWayPoint> &start, const Sections &sections)
{
    HVAssertNotNil(start);
    // A list that is given must begin at the start; only "no sections" may be empty.
    if (!sections.isEmpty())
        HVAssert(sections.first() && sections.first()->containsWayPoint(start.get()));
    _start = start;
    _path = sections;
    // Must come after both members are set, because end() walks them. A null answer means that
    // some section does not hold the way point its predecessor led to; with no sections the end is
    // the start itself.
    HVAssert(end());
}

// Cuts a track into sections at the split points. With track points P1 to P5 and splits P1 and P3,
// the first section gets P1, P2, P3; the splits are then used up, so P5 serves as the last one and
// the second section gets P3, P4, P5. Neighbouring sections thus both contain the point they meet
// at.
MRSequencePtr MRSequence::sequenceForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints,
                                                 const QList<std::shared_ptr<MRTrackPoint>> &splitPoints)
{
    if (trackPoints.isEmpty())
        return nullptr;
    HVAssert(!splitPoints.isEmpty());

    enum class State { Begin, Open, Collecting, Closed };
    QList<std::shared_ptr<MRTrackPoint>> remaining = trackPoints;
    QList<std::shared_ptr<MRTrackPoint>> splits = splitPoints;
    QList<std::shared_ptr<MRTrackPoint>> pending;
    const MRSequencePtr result = sequence();
    std::shared_ptr<MRWayPoint> sectionStart;
    State state = State::Begin;

    while (!remaining.isEmpty()) {
        const std::shared_ptr<MRTrackPoint> trackPoint = remaining.first();
        // Once the split points are used up, the last run ends at the last track point.
        const std::shared_ptr<MRTrackPoint> split = splits.isEmpty() ? remaining.last() : splits.first();

        if (state == State::Closed) {
            // Only the point that closed the last section is left, and one point cannot span
            // another section.
            if (remaining.size() == 1)
                break;
            // The point that closed a section begins the next one.
            state = State::Open;
        }
        if (state == State::Begin) {
            sectionStart = MRWayPoint::wayPointWithTrackPoint(split.get());
            result->setStart(sectionStart);
            state = State::Open;
        }
        if (state == State::Open) {
            // Holds the track to beginning exactly at the first split point. For later sections it
            // is met already, since the closing point and its split were both left in their lists.
            HVAssert(trackPoint->isEqualToTrackPoint(split.get()));
            pending.append(trackPoint);
            remaining.removeFirst();
            if (!splits.isEmpty())
                splits.removeFirst();
            state = State::Collecting;
            continue;
        }

        // Collecting.
        if (!trackPoint->isEqualToTrackPoint(split.get())) {
            pending.append(trackPoint);
            remaining.removeFirst();
            continue;
        }
        const auto sectionEnd = MRWayPoint::wayPointWithTrackPoint(split.get());
        pending.append(trackPoint);
        HVAssert(pending.size() >= 2);
        const auto section = MRSection::sectionWithStartWayPoint(sectionStart);
        // Clones: the points stay with the track they came from.
        section->setTrackPoints(pending);
        // The end has to be set before the section is appended, because appending steps over the
        // section to find the new end of the path.
        section->setEndWayPoint(sectionEnd);
        result->appendSection(section);
        HVAssert(section->endWayPoint() == result->end());
        pending.clear();
        // The same way point object ends one section and starts the next, which keeps the joint
        // intact for pointer comparisons.
        sectionStart = sectionEnd;
        state = State::Closed;
    }
    // A single track point opens a section but never closes it, so the count stays 0 and the
    // answer is null.
    return result->count() > 0 ? result : nullptr;
}

// ---- Queries ----

std::shared_ptr<MRWayPoint> MRSequence::stepOver(const MRSection &section, const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint || !section.valid())
        return nullptr;
    const auto &start = section.startWayPoint();
    const auto &end = section.endWayPoint();
    // Accepts the way point as either edge, by pointer or by matchesWayPoint, so a section can be
    // crossed in both directions. A way point at neither edge gives null, which breaks the walk
    // instead of letting it go on from a wrong place.
    const bool held = wayPoint == start || wayPoint == end || (end && wayPoint->matchesWayPoint(end.get()))
                      || (start && wayPoint->matchesWayPoint(start.get()));
    return held ? section.opositeWayPoint(wayPoint) : nullptr;
}

// Null means there is no start or the chain breaks somewhere; an empty path answers the start.
std::shared_ptr<MRWayPoint> MRSequence::end() const
{
    std::shared_ptr<MRWayPoint> current = _start;
    for (const auto &section : _path) {
        if (!current || !section)
            return nullptr;
        current = stepOver(*section, current);
    }
    return current;
}

// For an unbroken walk this holds one entry more than there are sections, and entry i is where
// section i is entered. A broken walk gives a shorter list, never one with null entries.
QList<std::shared_ptr<MRWayPoint>> MRSequence::arrangedWayPoints() const
{
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    std::shared_ptr<MRWayPoint> current = _start;
    if (!current)
        return wayPoints;
    wayPoints.append(current);
    for (const auto &section : _path) {
        current = section ? stepOver(*section, current) : nullptr;
        if (!current)
            break;
        wayPoints.append(current);
    }
    return wayPoints;
}

// Does no range check of its own: the index must be below the number of sections, so an NSNotFound
// from indexOfSection must be caught first.
std::shared_ptr<MRSection> MRSequence::sectionAtIndex(std::size_t index) const
{
    return _path.at(qsizetype(index));
}

std::size_t MRSequence::indexOfSection(const MRSection *section) const
{
    for (qsizetype i = 0; i < _path.size(); ++i) {
        if (_path.at(i).get() == section)
            return std::size_t(i);
    }
    return NSNotFound;
}

// Compares pointers and answers the first hit, so on a round trip that ends at its start object
// the start gives 0, not the last index.
std::size_t MRSequence::indexOfWayPoint(const MRWayPoint *wayPoint) const
{
    const auto wayPoints = arrangedWayPoints();
    for (qsizetype i = 0; i < wayPoints.size(); ++i) {
        if (wayPoints.at(i).get() == wayPoint)
            return std::size_t(i);
    }
    return NSNotFound;
}

GeoRect MRSequence::geoBounds() const
{
    // Without sections the answer stays HVZeroGeoRect, even if there is a start.
    GeoRect bounds = HVZeroGeoRect;
    for (const auto &section : _path)
        bounds = HVUnionGeoRect(bounds, section->geoBounds());
    return bounds;
}

bool MRSequence::isEqual(const platform::Object *other) const
{
    if (other == this)
        return true;
    const auto *sequence = dynamic_cast<const MRSequence *>(other);
    // The start must be the same object, while the sections are compared with objectsEqual. hash()
    // relies on the start pointer and the length being settled here.
    if (!sequence || sequence->_start != _start || sequence->_path.size() != _path.size())
        return false;
    for (qsizetype i = 0; i < _path.size(); ++i) {
        if (!hvdebug::objectsEqual(_path.at(i).get(), sequence->_path.at(i).get()))
            return false;
    }
    return true;
}

std::size_t MRSequence::hash() const
{
    // Equal sequences share their start object and their length.
    return std::hash<const void *>()(_start.get()) ^ std::size_t(_path.size());
}

bool MRSequence::isParallelWith(const MRSequence *sequence) const
{
    if (!sequence)
        return false;
    const auto end = this->end();
    const auto otherEnd = sequence->end();
    // Compares only the two ends, by pointer and in either direction; the sections between them
    // play no part.
    return (_start == sequence->_start && end == otherEnd) || (_start == otherEnd && end == sequence->_start);
}

NSRange MRSequence::indexRangeForSubSequence(const MRSequence *subSequence) const
{
    if (!subSequence)
        return HVZeroRange;
    const qsizetype length = subSequence->_path.size();
    if (length == 0 || length > _path.size() || _path.isEmpty())
        return HVZeroRange;
    // A run may begin only where this walk stands on the sub-sequence's start, so it is found in
    // its own direction only. Every such position is tried, also the one at which an earlier
    // attempt broke off, so that a run beginning inside a failed attempt is not missed.
    std::shared_ptr<MRWayPoint> current = _start;
    // With sections A, B, A, C and a search for A, C, the attempt at 0 fails on B, and the one at
    // 2 succeeds if the walk stands on the sub-sequence's start there, giving location 2 and
    // length 2. A length of 0 means not found.
    for (qsizetype i = 0; i + length <= _path.size(); ++i) {
        if (current == subSequence->_start) {
            qsizetype j = 0;
            while (j < length && _path.at(i + j) == subSequence->_path.at(j))
                ++j;
            if (j == length)
                return NSMakeRange(std::size_t(i), std::size_t(length));
        }
        current = current ? stepOver(*_path.at(i), current) : nullptr;
    }
    return HVZeroRange;
}

MRSequencePtr MRSequence::assertValid() const
{
    return assertValidEndingAt(end());
}

MRSequencePtr MRSequence::assertValidEndingAt(const std::shared_ptr<MRWayPoint> &end) const
{
    // No start is reported and answered with nothing; the other invariants raise.
    if (!HVEnsureNotNil(_start))
        return nullptr;
    if (!_path.isEmpty()) {
        HVAssert(_path.first() && _path.first()->containsWayPoint(_start.get()));
        HVAssert(end);
    }
    return self();
}

QString MRSequence::description() const
{
    // The single arg() call with all values fills the places in one pass, so a "%1" inside a way
    // point's name is not replaced in turn.
    return QStringLiteral("%1\n%2 %3 %4\n(%5)")
        .arg(HVObservableObject::description(), _start ? _start->className() : QStringLiteral("(null)"),
             QString::asprintf("%p", static_cast<const void *>(_start.get())),
             _start ? _start->name() : QStringLiteral("(null)"),
             [this] {
                 QStringList sections;
                 for (const auto &section : _path)
                     sections.append(section ? section->description() : QStringLiteral("(null)"));
                 return sections.join(QStringLiteral(",\n"));
             }());
}

// ---- Changing a sequence in place ----

void MRSequence::appendSection(const std::shared_ptr<MRSection> &section)
{
    appendSectionAfter(section, end());
}

void MRSequence::appendSections(const Sections &sections)
{
    // The end is carried from section to section: finding it anew walks the whole path, and a
    // route of thousands of sections is rebuilt this way on every change of it.
    std::shared_ptr<MRWayPoint> end = this->end();
    for (const auto &section : sections) {
        // An open section has no far edge to carry the walk on to, so it is refused before it gets
        // into the path.
        HVAssert(section && section->isClosed());
        end = appendSectionAfter(section, end);
    }
}

std::shared_ptr<MRWayPoint> MRSequence::appendSectionAfter(const std::shared_ptr<MRSection> &section,
                                                           const std::shared_ptr<MRWayPoint> &end)
{
    HVAssertNotNil(section);
    HVAssert(end && section->containsWayPoint(end.get()));
    _path.append(section);
    // What end() answers for the longer path.
    std::shared_ptr<MRWayPoint> newEnd = end && section ? stepOver(*section, end) : nullptr;
    // The check reads _path, so it has to follow the append. It is given the end just computed,
    // which spares another walk over the whole path.
    HVAssert(assertValidEndingAt(newEnd).get() == this);
    return newEnd;
}

void MRSequence::appendSequence(const MRSequence *sequence)
{
    HVAssertNotNil(sequence);
    // Stricter than appending a section: the other sequence must start at the very object this one
    // ends at. This holds for an empty sequence too, as the check comes before the early return.
    HVAssert(sequence->_start && sequence->_start == end());
    if (sequence->_path.isEmpty())
        return;
    _path.append(sequence->_path);
    HVAssert(assertValid().get() == this);
}

void MRSequence::updatePathForStart()
{
    if (!_start)
        return;
    const GeoPoint position = _start->geoPosition();
    // Puts the start object itself in place of way points lying near its position, since later
    // comparisons go by pointer. Sections are held by shared pointers, so other sequences holding
    // the same ones see the exchange as well.
    for (const auto &section : std::as_const(_path))
        section->exchangeWayPointNear(position, _start, StartAttachAccuracy);
}

// ---- Deriving new sequences ----

MRSequencePtr MRSequence::sequenceFromWayPointAtIndex(std::size_t startIndex, std::size_t endIndex) const
{
    if (startIndex == endIndex)
        return nullptr;
    HVAssert(startIndex < endIndex);
    HVAssert(endIndex <= count());
    MRSequencePtr part;
    std::shared_ptr<MRWayPoint> current = _start;
    // Walks from the very start, because the way point at startIndex is only known by stepping
    // there. For 1 and 3, section 0 is just stepped over, and the part starts at way point 1 and
    // receives sections 1 and 2.
    for (std::size_t i = 0; i < endIndex; ++i) {
        const auto &section = _path.at(qsizetype(i));
        if (i == startIndex)
            part = sequenceWithStart(current);
        if (part)
            part->appendSection(section);
        current = stepOver(*section, current);
        HVAssert(current);
    }
    return part;
}

MRSequencePtr MRSequence::sequenceWithReplaceSubSequence(const MRSequence *oldSequence,
                                                         const MRSequence *newSequence) const
{
    HVAssertNotNil(oldSequence);
    HVAssertNotNil(newSequence);
    HVAssert(!oldSequence->isEqual(newSequence));
    // When nothing is found the caller gets this same object back, not a copy, so changing the
    // result would change this sequence.
    NSRange found = indexRangeForSubSequence(oldSequence);
    if (found.length == 0)
        return self();

    // One pass over this walk: each run is replaced where it stands, and the scan goes on after
    // it, so the sections of the new sub-sequence are never searched again. (Searching the result
    // again, run after run, would never end for a new sub-sequence that contains the old one.)
    const std::shared_ptr<MRWayPoint> start = found.location == 0 ? newSequence->_start : _start;
    const QList<std::shared_ptr<MRWayPoint>> wayPoints = arrangedWayPoints();
    Sections path;
    qsizetype next = 0;
    // Take sections A, B, C, A, B with A, B replaced by X, where the walk returns to the old start
    // after C. The first run is at 0, next becomes 2, and the rest C, A, B has its run at 1, which
    // is shifted by next to 3. C and X are added, next becomes 5, and the path is X, C, X.
    while (found.length > 0) {
        path.append(_path.mid(next, qsizetype(found.location) - next));
        path.append(newSequence->_path);
        next = qsizetype(NSMaxRange(found));
        // The rest of this walk, as a walk of its own from the way point the run ended at.
        const auto rest = std::make_shared<MRSequence>();
        // When the last run reaches the end of the path, next equals the number of sections; the
        // list of way points has an entry for that index too, and value() would give null beyond
        // it.
        rest->_start = wayPoints.value(next);
        rest->_path = _path.mid(next);
        const NSRange inRest = rest->indexRangeForSubSequence(oldSequence);
        found = inRest.length > 0 ? NSMakeRange(inRest.location + std::size_t(next), inRest.length) : HVZeroRange;
    }
    path.append(_path.mid(next));
    const auto result = sequenceWithStart(start, path);
    return result ? result->assertValid() : nullptr;
}

// Only the order of the sections is turned round; the section objects stay as they are. That
// suffices because stepOver crosses a section from either edge.
MRSequencePtr MRSequence::sequenceWithReverse() const
{
    if (!_start || _path.isEmpty())
        return nullptr;
    Sections reversed = _path;
    std::reverse(reversed.begin(), reversed.end());
    const auto result = sequenceWithStart(end(), reversed);
    return result ? result->assertValid() : nullptr;
}

MRSequencePtr MRSequence::sequenceByAppendingSequence(const MRSequence *sequence) const
{
    // Copies the list of sections, so this sequence keeps its length while the result grows.
    // Without a start there is no result and nothing is appended.
    const auto result = sequenceWithStart(_start, _path);
    if (result)
        result->appendSequence(sequence);
    return result;
}

std::shared_ptr<MRSection> MRSequence::asSection() const
{
    HVAssert(assertValid().get() == this);
    const auto section = MRSection::initWithStartWayPoint(_start);
    std::shared_ptr<MRWayPoint> current = _start;
    for (const auto &part : _path) {
        // The points are asked for from the edge where the walk enters, so a section crossed
        // backwards still adds its points in walking order. This has to happen before current
        // moves to the far edge.
        section->appendTrackPoints(part->trackPointsFromEdge(current));
        current = part->opositeWayPoint(current);
    }
    section->setEndWayPoint(current);
    HVAssert(section->validateForConsistencyWithError(nullptr));
    return section;
}

void MRSequence::dispose()
{
    HVObservableObject::dispose();
}
