#pragma once

#include "GeoUtils.h"
#include "HVObservableObject.h"
#include "HVRange.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

class MRSection;
class MRSequence;
class MRTrackPoint;
class MRWayPoint;

using MRSequencePtr = std::shared_ptr<MRSequence>;

// One walk through the route network: a start way point and the sections travelled from it in
// order, each sharing a way point with the one before. Routes, the model controller and the
// merge code hand route content to one another in this form.
//
// A sequence is transient: never archived, never part of the model. It holds its way point and
// sections strongly and observes none of them. The direction in which a section is walked is not
// stored; the walk from the start decides it (at each section the way point opposite the current
// one is reached). Way point k is the one reached after the first k sections, so a sequence of n
// sections has n + 1 way points, way point 0 being the start and way point n the end.
//
// Broken expectations (a missing start, a section that does not continue the walk, ...) raise
// the internal-inconsistency failure; changes already made to the receiver stay. Main thread
// only, like the model it walks.
class MRSequence : public HVObservableObject
{
public:
    using Sections = QList<std::shared_ptr<MRSection>>;

    MRSequence();
    ~MRSequence() override;

    // ---- Construction ----

    // The start must be given (failed assertion and nullptr otherwise); see initWithStart.
    static MRSequencePtr sequenceWithStart(const std::shared_ptr<MRWayPoint> &start, const Sections &sections);
    static MRSequencePtr sequenceWithStart(const std::shared_ptr<MRWayPoint> &start);
    // Neither start nor sections, to be filled through the setters.
    static MRSequencePtr sequence();
    // Stores the start and the sections as given. Raises for a missing start, for sections whose
    // first one does not contain the start (an empty list counts as such), and, once stored, for
    // a walk that cannot reach its end.
    void initWithStart(const std::shared_ptr<MRWayPoint> &start, const Sections &sections);
    // New way points and sections from a run of track points cut at the split points (each split
    // point equal to a track point; the first one to the first track point). The last run ends at
    // the last track point. nullptr for no track points or when no section could be made.
    static MRSequencePtr sequenceForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints,
                                                const QList<std::shared_ptr<MRTrackPoint>> &splitPoints);

    // ---- Queries ----

    const std::shared_ptr<MRWayPoint> &start() const { return _start; }
    const Sections &path() const { return _path; }
    // The way point reached after the last section; the start for an empty path; nullptr when
    // there is no start or a section does not continue the walk.
    std::shared_ptr<MRWayPoint> end() const;
    // The start, then the way point reached after each section; empty without a start (and cut
    // short where the walk breaks).
    QList<std::shared_ptr<MRWayPoint>> arrangedWayPoints() const;
    std::size_t count() const { return std::size_t(_path.size()); }
    // count - 1; callers ask only for a sequence with sections.
    std::size_t indexOfLastSection() const { return count() - 1; }
    // An index beyond the path is the caller's error (the list's range failure).
    std::shared_ptr<MRSection> sectionAtIndex(std::size_t index) const;
    // NSNotFound when absent (identity).
    std::size_t indexOfSection(const MRSection *section) const;
    // The first index among the arranged way points (identity); NSNotFound when absent.
    std::size_t indexOfWayPoint(const MRWayPoint *wayPoint) const;
    // The union of the sections' bounds; HVZeroGeoRect for an empty path.
    GeoRect geoBounds() const;
    // The same object, or the identical start and element-wise equal sections.
    bool isEqual(const platform::Object *other) const override;
    std::size_t hash() const override;
    // Joins the same two way points, in either direction; NO for nullptr.
    bool isParallelWith(const MRSequence *sequence) const;
    // The range, in this path, of the first run of the other's sections walked in the other's
    // direction (the run starts where this walk stands on the other's start); HVZeroRange when
    // there is none, when the other has no sections or more sections than this one.
    NSRange indexRangeForSubSequence(const MRSequence *subSequence) const;
    // The receiver when its invariants hold; nullptr without a start; a broken invariant raises.
    MRSequencePtr assertValid() const;
    QString description() const override;

    // ---- Changing a sequence in place (while a caller builds it) ----

    // The section must be given and contain the current end.
    void appendSection(const std::shared_ptr<MRSection> &section);
    // Each section must be closed.
    void appendSections(const Sections &sections);
    // The other must be given and start at this end; one without sections changes nothing.
    void appendSequence(const MRSequence *sequence);
    // Gives every section whose end lies within 0.01 m of the start the start way point itself.
    void updatePathForStart();
    void setStart(const std::shared_ptr<MRWayPoint> &start) { _start = start; }
    void setPath(const Sections &path) { _path = path; }

    // ---- Deriving new sequences (the receiver stays as it is) ----

    // The part from way point a to way point b; nullptr for a == b; a < b <= count expected.
    MRSequencePtr sequenceFromWayPointAtIndex(std::size_t startIndex, std::size_t endIndex) const;
    // Every run of the old sub-sequence in this walk replaced by the new one (removed for a new
    // one without sections); the receiver itself when the old one does not occur. The two must
    // differ. Runs are those of this walk, found in one pass: sections brought in by the new
    // sub-sequence are never searched again, so a new sub-sequence that contains the old one
    // cannot make the replacement go on for ever.
    MRSequencePtr sequenceWithReplaceSubSequence(const MRSequence *oldSequence, const MRSequence *newSequence) const;
    // The same walk backwards; nullptr without a start or sections.
    MRSequencePtr sequenceWithReverse() const;
    MRSequencePtr sequenceByAppendingSequence(const MRSequence *sequence) const;
    // One new section (outside any model) along the whole walk, from the start to the end.
    std::shared_ptr<MRSection> asSection() const;

    void dispose() override;

    // The way point reached from the given one over the section; nullptr when the section holds
    // neither it nor a way point matching it. Routes walk their chains with it too.
    static std::shared_ptr<MRWayPoint> stepOver(const MRSection &section, const std::shared_ptr<MRWayPoint> &wayPoint);

private:
    // appendSection and assertValid with the path's end known already (the end before the
    // section, and the end of the whole path).
    std::shared_ptr<MRWayPoint> appendSectionAfter(const std::shared_ptr<MRSection> &section,
                                                   const std::shared_ptr<MRWayPoint> &end);
    MRSequencePtr assertValidEndingAt(const std::shared_ptr<MRWayPoint> &end) const;

    MRSequencePtr self() const;

    std::shared_ptr<MRWayPoint> _start;
    Sections _path;
};
