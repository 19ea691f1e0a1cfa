/*
 * Puts one element of the network in the place of another and carries the change into the routes
 * that use it. The exchange methods rewrite routes in two rounds: a working copy of each affected
 * route is changed first, then its content is set back into the original route through the undo
 * manager, so route objects keep their identity. While that runs, the route mapping points at the
 * copies, and it is cleared route by route. The apply methods wrap an exchange: they add the new
 * element if needed, exchange, then delete the old one. The replace methods do this for whole
 * lists.
 */
#include "MRModelMergeController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"

namespace {

// The comparison form of a failed expectation with both values spelt out.
QString comparisonText(const char *textA, const char *textB, const QString &a, const QString &b)
{
    // Gives text such as "[route identifier] == identifier (R1 == R2)". The four values go into
    // one arg() call, so a percent sign and digit inside a value is not taken for a placeholder.
    return QStringLiteral("%1 == %2 (%3 == %4)").arg(QString::fromUtf8(textA), QString::fromUtf8(textB), a, b);
}

} // namespace

void MRModelMergeController::traceRoutes(const char *label, const Routes &routes) const
{
    for (const auto &route : routes)
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(label), QString::asprintf("%p", static_cast<const void *>(route.get())),
                         route ? route->description() : QStringLiteral("nil")));
}

// ---- Exchanges ----

void MRModelMergeController::exchangeWayPoint(const WayPointPtr &oldWayPoint, const WayPointPtr &newWayPoint)
{
    // Both way points must be in the model. The old one is still there on return, and the callers
    // delete it once nothing uses it.
    HVAssert(_modelController->containsWayPoint(oldWayPoint.get()));
    HVAssert(_modelController->containsWayPoint(newWayPoint.get()));
    _wayPointsMapping.insert(oldWayPoint, newWayPoint);

    // Both lists are taken before any change; afterwards the model would also return the new
    // copies.
    const Sections sections = _modelController->sectionsContainingWayPoint(oldWayPoint.get());
    const Routes routes = _modelController->routesContainingSections(sections);
    // Nothing changes before every element to be rewritten is known to be sound.
    for (const auto &section : sections)
        HVAssert(section->validateForConsistencyWithError(nullptr));
    for (const auto &route : routes)
        HVAssert(route->validateForConsistency());

    // The copies live here until the model holds them; the mapping alone holds them weakly.
    Sections copies;
    // Sections are copied, not altered in place, so the originals stay intact for routes that have
    // not been rewritten yet. Copies and sections share their index, which the route loop relies
    // on.
    for (const auto &section : sections) {
        const SectionPtr copy = MRSection::sectionWithSection(*section);
        _sectionsMapping.insert(section, copy);
        copy->exchangeWayPoint(oldWayPoint, newWayPoint);
        _modelController->undoableAddSection(copy);
        copies.append(copy);
    }

    Routes workingCopies;
    for (const auto &route : routes) {
        const RoutePtr copy = MRRoute::workingCopyOfRoute(route);
        HVAssertNotNil(copy);
        _routesMapping.insert(route, copy);
        copy->performChangeCourse([&] {
            // A route found through one of the sections need not contain them all, hence the test
            // for each section.
            for (qsizetype i = 0; i < sections.size(); ++i)
                if (copy->containsSection(sections.at(i).get()) && _sectionsMapping.value(sections.at(i).get()))
                    copy->new_replaceSection(sections.at(i), copies.at(i));
            // A route keeps its end points apart from its sections, so both have to follow. For a
            // route from A to C with A exchanged for N, the first section now starts at N and the
            // route's start must be N as well.
            if (copy->startWayPoint() == oldWayPoint)
                copy->setPrimitiveStartWayPoint(newWayPoint);
            if (copy->lastWayPoint() == oldWayPoint)
                copy->setPrimitiveEndWayPoint(newWayPoint);
        });
        workingCopies.append(copy);
    }
    for (qsizetype i = 0; i < routes.size(); ++i) {
        routes.at(i)->undoableSetRoute(workingCopies.at(i), _modelController->undoManager());
        // The original route holds the new content from here on and stands for itself again. An
        // entry left behind would trip the check for mapped routes in exchangeSequence.
        _routesMapping.remove(routes.at(i).get());
    }
    // Deleted last, when the routes have already been switched to the copies.
    for (const auto &section : sections)
        _modelController->undoableDeleteObject(section);
}

// Changes routes only: recording the section mapping and deleting the old section are left to
// applyExhangeSection.
void MRModelMergeController::exchangeSection(const SectionPtr &oldSection, const SectionPtr &newSection)
{
    HVAssert(oldSection != newSection);
    HVAssert(_modelController->containsSection(oldSection.get()));
    HVAssert(_modelController->containsSection(newSection.get()));
    HVAssert(oldSection->isParallelWith(newSection.get()));

    const Routes routes = _modelController->routesContainingSection(oldSection.get());
    Routes workingCopies;
    for (const auto &route : routes) {
        const RoutePtr copy = MRRoute::workingCopyOfRoute(route);
        HVAssertNotNil(copy);
        _routesMapping.insert(route, copy);
        copy->new_replaceSection(oldSection, newSection);
        workingCopies.append(copy);
    }
    for (qsizetype i = 0; i < routes.size(); ++i) {
        const RoutePtr &route = routes.at(i);
        // Taken from the route before its content is replaced, to verify that the exchange leaves
        // it the same route to the outside.
        const QString identifier = route->identifier();
        route->undoableSetRoute(workingCopies.at(i), _modelController->undoManager());
        _routesMapping.remove(route.get());
        HVAssertEqual(route->identifier(), identifier);
    }
}

void MRModelMergeController::exchangeSequence(const SequencePtr &oldSequence, const SequencePtr &newSequence)
{
    HVAssertNotNil(oldSequence);
    HVAssertNotNil(newSequence);
    HVAssertNotNil(oldSequence->assertValid());
    HVAssertNotNil(newSequence->assertValid());
    // With equal sequences the exchange would change nothing, and the later check that the old one
    // is gone from the copy could not hold.
    HVAssert(!oldSequence->isEqual(newSequence.get()));

    // Routes may run the stretch either way. If s1, s2 is exchanged for s3, a route running s2, s1
    // backwards has to get s3 backwards, so both directions are replaced.
    const SequencePtr reversedOld = oldSequence->sequenceWithReverse();
    HVAssertNotNil(reversedOld);
    // A sequence without sections stands for nothing between its start and itself; walked
    // backwards it is the same.
    const SequencePtr reversedNew = newSequence->path().isEmpty() ? MRSequence::sequenceWithStart(newSequence->start())
                                                                  : newSequence->sequenceWithReverse();
    HVAssertNotNil(reversedNew);

    const Routes routes = _modelController->routesContainingSections(oldSequence->path());
    Routes workingCopies;
    for (const auto &route : routes) {
        const RoutePtr copy = MRRoute::workingCopyOfRoute(route);
        HVAssertNotNil(copy);
        // Traced ahead of the check that follows, which raises, so the log shows the routes
        // involved.
        if (_routesMapping.contains(route.get())) {
            traceRoutes("copyRoute", {copy});
            traceRoutes("debugRoute", routes);
        }
        // An entry here would mean that another exchange of this route is still open, and
        // inserting would overwrite its working copy.
        HVAssert(!_routesMapping.contains(route.get()));
        _routesMapping.insert(route, copy);
        copy->replaceSequence(oldSequence.get(), newSequence.get());
        HVAssert(copy->validateForConsistency());
        copy->replaceSequence(reversedOld.get(), reversedNew.get());
        HVAssert(copy->validateForConsistency());
        HVAssert(!copy->containsSequence(oldSequence.get()));
        workingCopies.append(copy);
    }
    for (qsizetype i = 0; i < routes.size(); ++i) {
        const RoutePtr &route = routes.at(i);
        // Compared with the copy's identifier here; a difference is traced with the routes before
        // the failure is raised with both values.
        const QString identifier = workingCopies.at(i)->identifier();
        route->undoableSetRoute(workingCopies.at(i), _modelController->undoManager());
        _routesMapping.remove(route.get());
        if (route->identifier() != identifier) {
            HVTrace(QStringLiteral("%1 != %2").arg(route->identifier(), identifier));
            traceRoutes("debugRoute", routes);
            hvdebug::fail(HV_CHECK_SITE(true),
                          comparisonText("[route identifier]", "identifier", route->identifier(), identifier));
        }
    }
}

void MRModelMergeController::exchangeSection(const SectionPtr &section, const SequencePtr &sequence)
{
    HVAssertNotNil(section);
    HVAssertNotNil(sequence);
    // The section becomes a sequence of one, so a single section and a longer stretch share the
    // same exchange.
    SequencePtr old = MRSequence::sequenceWithStart(section->startWayPoint(), {section});
    HVAssert(old->isParallelWith(sequence.get()));
    // Both sequences must start at the same way point. For a section from A to B and a sequence
    // starting at B, the old one is turned to run from B to A. A collapsing loop starts where its
    // empty sequence does and is not turned.
    if (old->start() != sequence->start())
        old = old->sequenceWithReverse();
    exchangeSequence(old, sequence);
}

// ---- Applying exchanges ----

void MRModelMergeController::applyExhangeSection(const SectionPtr &oldSection, const SectionPtr &newSection)
{
    HVAssertNotNil(oldSection);
    HVAssertNotNil(newSection);
    HVAssert(_modelController->containsSection(oldSection.get()));
    // Added first, because exchangeSection requires both sections to be in the model.
    if (!_modelController->containsSection(newSection.get()))
        _modelController->undoableAddSection(newSection);
    exchangeSection(oldSection, newSection);
    // From now on a lookup of the old section leads to the new one, which is how work lists that
    // still hold the old pointer carry on.
    _sectionsMapping.insert(oldSection, newSection);
    if (_modelController->containsSection(oldSection.get())) {
        // Holds only after the exchange, when the routes have let go of the section.
        HVAssert(_modelController->canRemoveSection(oldSection.get()));
        _modelController->undoableDeleteObject(oldSection);
    }
    HVAssert(!_modelController->containsSection(oldSection.get()));
    HVAssert(_modelController->containsSection(newSection.get()));
    HVAssert(_modelController->routesContainingSection(oldSection.get()).isEmpty());
}

// Unlike the form for two sections, this records no section mapping, since several sections, or
// none at all, may take the old one's place. The pieces are to be had from the sequence's path.
void MRModelMergeController::applyExhangeSection(const SectionPtr &section, const SequencePtr &sequence)
{
    HVAssertNotNil(section);
    HVAssertNotNil(sequence);
    if (!_modelController->containsFullSequence(sequence.get()))
        _modelController->undoableAddSequence(sequence);
    exchangeSection(section, sequence);
    if (_modelController->containsSection(section.get())) {
        HVAssert(_modelController->canRemoveSection(section.get()));
        _modelController->undoableDeleteObject(section);
    }
    HVAssert(!_modelController->containsSection(section.get()));
    HVAssert(_modelController->routesContainingSection(section.get()).isEmpty());
    HVAssert(_modelController->containsFullSequence(sequence.get()));
}

// ---- Replacing ----

void MRModelMergeController::replaceWayPointsMatchingWayPoint(const WayPointPtr &wayPoint)
{
    HVAssertNotNil(wayPoint);
    HVAssert(_modelController->containsWayPoint(wayPoint.get()));
    const WayPoints matches = _modelController->wayPointsMatchingWayPoint(wayPoint, wayPoint->perimeter());
    for (const auto &match : matches) {
        // Moves the match's sections and routes onto the given way point, after which the match
        // can be removed. The given one keeps its place however many matches there are.
        exchangeWayPoint(match, wayPoint);
        HVAssert(_modelController->canRemoveWayPoint(match.get()));
        _modelController->undoableDeleteObject(match);
    }
}

bool MRModelMergeController::replaceSections(const Sections &sections, const SectionPtr &newSection)
{
    if (!HVAssertNotNil(newSection))
        return false;
    if (sections.isEmpty())
        return false;
    HVAssert(_modelController->containsSection(newSection.get()));
    // The members as they are now: the list may be a route's own, which the exchanges rewrite.
    const Sections members = sections;
    bool replaced = false;
    for (const auto &section : members) {
        // The staying section may be in the list itself, and exchanging it for itself is refused
        // by exchangeSection. For A, N, B with N staying, A and B are replaced; for N alone the
        // result is false.
        if (section == newSection)
            continue;
        // Done before the exchange, which takes the old section out of the model.
        newSection->copyPropertiesFromSection(*section, true);
        applyExhangeSection(section, newSection);
        replaced = true;
    }
    return replaced;
}
