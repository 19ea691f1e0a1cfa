#pragma once

#include "GeoUtils.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class MRModelController;
class MRModelMergeControllerUIDelegate;
class MRModelSnapshot;
class MRRoute;
class MRSection;
class MRSequence;
class MRWayPoint;
class MRWayPointLookup;

// Folds new geometry (an imported or drawn route with its way points and sections) into one
// document's route network. Every insertion and deletion goes through the model controller's
// undoable operations, so a whole merge undoes step by step. Short-lived: one per user action or
// import. Everything runs on the main thread.
class MRModelMergeController : public platform::Object
{
public:
    // ---- Merge mapping and exchange ----

    using WayPointPtr = std::shared_ptr<MRWayPoint>;
    using SectionPtr = std::shared_ptr<MRSection>;
    using RoutePtr = std::shared_ptr<MRRoute>;
    using SequencePtr = std::shared_ptr<MRSequence>;
    using WayPoints = QList<WayPointPtr>;
    using Sections = QList<SectionPtr>;
    using Routes = QList<RoutePtr>;

    // A new controller over the document's model controller: empty mappings, no settled
    // section, snapshot level 0, no delegate.
    explicit MRModelMergeController(const std::shared_ptr<MRModelController> &modelController);
    ~MRModelMergeController() override;
    static std::shared_ptr<MRModelMergeController> modelMergeControllerModelController(
        const std::shared_ptr<MRModelController> &modelController);

    const std::shared_ptr<MRModelController> &modelController() const { return _modelController; }
    const std::shared_ptr<MRModelMergeControllerUIDelegate> &uiDelegate() const { return _uiDelegate; }
    void setUiDelegate(const std::shared_ptr<MRModelMergeControllerUIDelegate> &delegate) { _uiDelegate = delegate; }
    // Sections a section merge produced or confirmed; kept without duplicates, in order of entry.
    const Sections &settledSections() const { return _settledSections; }
    void setSettledSections(const Sections &sections);
    // Depth of the operations running under the mutation snapshot guard.
    unsigned snapshotLevel() const { return _snapshotLevel; }

    // Following the mapping: the object standing for the given one in the network now (itself
    // when it was never replaced), or nullptr when it left the network without a live
    // replacement. A chain that comes back to an object already visited is reported and
    // answers nullptr.
    WayPointPtr mappedWayPoint(const WayPointPtr &wayPoint) const;
    SectionPtr mappedSection(const SectionPtr &section) const;
    RoutePtr mappedRoute(const RoutePtr &route) const;
    // Each member mapped, gone ones dropped; way points and sections without duplicates (first
    // appearance wins), routes with them. An empty list where none remains.
    WayPoints mappedWayPoints(const WayPoints &wayPoints) const;
    Sections mappedSections(const Sections &sections) const;
    Routes mappedRoutes(const Routes &routes) const;
    Sections mappedSettledSections() const;
    // Refreshes the settled set through the mapping when the section is not among them.
    bool isSettledSection(const SectionPtr &section);

    // Exchanges: the new element takes the old one's place in every route (and for way points
    // in every section) that uses it. Broken expectations raise after the changes made so far.
    // Both way points must be in the model; the old one's sections are replaced by copies
    // ending at the new one, the old way point itself stays.
    void exchangeWayPoint(const WayPointPtr &oldWayPoint, const WayPointPtr &newWayPoint);
    // Two different, parallel sections of the model; neither is added, removed or mapped.
    void exchangeSection(const SectionPtr &oldSection, const SectionPtr &newSection);
    // Both directions of travel; the sequences must be valid and differ.
    void exchangeSequence(const SequencePtr &oldSequence, const SequencePtr &newSequence);
    void exchangeSection(const SectionPtr &section, const SequencePtr &sequence);
    // Adds the new section when needed, exchanges, maps old to new and removes the old one.
    void applyExhangeSection(const SectionPtr &oldSection, const SectionPtr &newSection);
    // Adds the sequence when needed, exchanges and removes the section; no mapping entry. A
    // sequence without sections takes the section out of every route.
    void applyExhangeSection(const SectionPtr &section, const SequencePtr &sequence);
    // Every way point matching the given one within its perimeter is exchanged for it and removed.
    void replaceWayPointsMatchingWayPoint(const WayPointPtr &wayPoint);
    // Each listed section other than the new one hands its properties to the new one and is
    // replaced by it; YES when at least one was.
    bool replaceSections(const Sections &sections, const SectionPtr &newSection);

    // The mutation snapshot guard: what a guarded operation records when it starts at a
    // snapshot level of at most 1.
    struct MutationRecord
    {
        // The operation's selector name, stored as "action".
        QString action;
        // The serialized id of the operation's main object, stored as "object".
        QString object;
        // The operation's extra entry of the record, when it has one.
        QString extraKey;
        QVariant extraValue;
        // Fills the model controller's snapshot with the affected part of the network.
        std::function<std::shared_ptr<MRModelSnapshot>()> takeSnapshot;
        // Whether a failure also writes the saved state to the debug file.
        bool writesDebugFile = false;
        // How a failure reports the saved state; without one it goes to the log as property-list text.
        std::function<void(const MRModelSnapshot &snapshot)> reportSavedState;
    };
    // Runs the body one snapshot level deeper. The level comes back on every way out; an
    // exception saves the snapshot, logs it (and writes it to the debug file when the record
    // says so) and goes on to the caller.
    void performMutation(const MutationRecord &record, const std::function<void()> &body);
    // Where guarded operations write the saved state of a failed mutation.
    static QString mutationDebugFilePath();
    // Text read from a document (a section's identifier) made fit to stand in a debug file's
    // name: only ASCII letters, digits, '-', '_' and '.', never ".." and no leading dot, so the
    // name can neither leave the debug folder nor hide in it. Other characters become '_'.
    static QString debugFileNamePart(const QString &text);

    // ---- Splitting and joining sections ----
    //
    // These move the network's nodes: a split replaces a section by the sequence of its pieces,
    // a join replaces the two sections meeting at a way point by one. Every route using a
    // replaced section is rewritten in the same undo group. Pieces of a split and joined sections
    // are not recorded in the merge mapping: a split or joined section maps to nothing. A split
    // that is not possible answers nil (an empty list, NO) and changes nothing.

    // Splits the section at the way point, which must be in the network; the pieces, or nil.
    std::shared_ptr<MRSequence> splitSection(const std::shared_ptr<MRSection> &section,
                                             const std::shared_ptr<MRWayPoint> &wayPoint);
    // Splits at the track point of the index through a new way point; the pieces, or nil.
    std::shared_ptr<MRSequence> splitSection(const std::shared_ptr<MRSection> &section, std::size_t trackPointIndex);
    // Splits at a new way point at the location; nil where the network has a way point already
    // (within 10 m) or the section refuses.
    std::shared_ptr<MRSequence> splitSection(const std::shared_ptr<MRSection> &section, const GeoPoint &geoPoint);
    // Cuts two overlapping sections (both in the network) where their overlap begins and ends:
    // the pieces of the section and of the other, or empty when the sections already match or
    // cannot be cut.
    QList<std::shared_ptr<MRSequence>> splitSection(const std::shared_ptr<MRSection> &section,
                                                    const std::shared_ptr<MRSection> &otherSection);
    // Splits a valid model section where it crosses itself; the pieces, or nil.
    std::shared_ptr<MRSequence> splitSelfSection(const std::shared_ptr<MRSection> &section);
    // Splits the sections at every way point lying on them, and the pieces again; the produced
    // sections still in the network (or their replacements), without duplicates, in the order
    // produced; empty when nothing was split. The options are the merge option bits.
    QList<std::shared_ptr<MRSection>> splitSections(const QList<std::shared_ptr<MRSection>> &sections,
                                                    const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                                    std::int64_t options);
    // Splits the sections passing within 10 m of the (non-zero) location through one new way
    // point at the mean of the places they pass; YES when a split happened.
    bool splitSections(const QList<std::shared_ptr<MRSection>> &sections, const GeoPoint &geoPoint, std::int64_t options);
    // Splits the sections near each way point at it, the last way point first; YES when any split.
    bool splitSectionsAtWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints, std::int64_t options);
    // Whether the two sections at the way point may become one: exactly two non-loop sections
    // meet there and no route starts, ends or turns there.
    bool canJoinWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // Joins the two sections at the way point and removes the way point; the joined section, or nil.
    std::shared_ptr<MRSection> joinSectionsAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Joins at every way point that allows it, the last first; the joined sections still in the
    // network (or their replacements), empty for none.
    QList<std::shared_ptr<MRSection>> joinSectionsAtWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints);

    // ---- Collapsing and merging sections ----
    //
    // These take redundancy out of the network after new geometry came in. Whatever they remove
    // is mapped to what replaced it (collapsed sections excepted: they are mapped to nothing),
    // and every route using it is rewritten. Operations over a collection take its members from
    // the last to the first, each through its current replacement; members gone from the
    // network are skipped. The options are the merge option bits.

    // Removes a short loop (see MRSection::shouldCollapse) from every route and the network.
    bool collapseSection(const SectionPtr &section);
    // YES when any of the sections (all in the network) was collapsed.
    bool collapseSections(const Sections &sections);
    // Collapses the short loops among the route's sections; YES when any was.
    bool collapseSectionsForRoute(const RoutePtr &route);
    // Replaces the way points (all in the network) by one new way point at their intermediate
    // position, which takes over their properties; nullptr for none.
    WayPointPtr mergeIntermediateOfWayPoints(const WayPoints &wayPoints);
    // Replaces two or more parallel sections by one intermediate section; nullptr (and no
    // change) when none could be built.
    SectionPtr mergeIntermediateOfSections(const Sections &sections);
    // Of two parallel sections the better stays and replaces the other; NO for the same section.
    bool mergeKeepBetterOfSection(const SectionPtr &section, const SectionPtr &matchingSection);
    // Merges the section with the first candidate matching it, into an intermediate section
    // when settleIntermediate is set, else keeping the better; the result is joined at its
    // way points and settled. YES when merged.
    bool mergeSection(const SectionPtr &section, const Sections &withSections, bool settleIntermediate);
    bool mergeSections(const Sections &sections, const Sections &withSections, bool settleIntermediate);
    // As above with every section of the network as candidates.
    bool mergeSections(const Sections &sections, bool settleIntermediate);
    // Merges a way point of the network with its nearest match within its perimeter: with
    // option bit 1 into a new intermediate way point, else into the match. The way point that
    // stands for it now (itself when nothing matched).
    WayPointPtr mergeWayPointWithExisting(const WayPointPtr &wayPoint, std::int64_t options);
    // YES when any way point was merged.
    bool mergeWayPointsWithExisting(const WayPoints &wayPoints, std::int64_t options);
    // Merges the route's start and last way point with existing ones; YES when either was.
    bool mergeEdgesForRoute(const RoutePtr &route, std::int64_t options);
    // Removes the route in favour of an existing route matching it, which it then maps to; the
    // match, or the route itself when there is none.
    RoutePtr mergeRouteWithExisting(const RoutePtr &route);

    // ---- Consolidated merge ----

    // Bits of the merge options (a plain integer, as the user's merge mode is stored). Each
    // operation reads its own bits and ignores the others.
    enum MergeOption : std::int64_t {
        // Way points: a new way point and its match give way to one between them; routes: merge
        // the route's end way points with existing ones.
        MergeEdgesOption = 1,
        // Split the route at the network's way points and run the consolidation passes.
        MergeSplitRouteOption = 2,
        // A route matching an existing one is replaced by it and the merge ends.
        MergeExistingRouteOption = 4,
        // Merge new sections with the sections near them into intermediate ones.
        MergeSectionsOption = 8,
    };

    // The user-defaults key of the merge mode of route imports (MRMergeOptionsPreferencesKey).
    static void registerDefaults();

    // Folds the route (in the model, with coordinates) into the network as the option bits ask:
    // 1 merges its end way points with existing ones, 4 gives way to an existing matching route
    // and ends the merge, 2 splits it at the network's way points and runs the consolidation
    // passes (at most ConsolidationPassLimit), 8 merges its sections with the network's once
    // more at the end. The route standing for the merged one afterwards.
    RoutePtr consolidatedMergeRoute(const RoutePtr &route, std::int64_t options);
    // Splits the route's sections at the way points (the pieces again, the newest first) and
    // merges the pieces with the route's sections; YES when any section was split.
    bool splitRoute(const RoutePtr &route, const WayPoints &atWayPoints);
    // Cuts the route's sections where they overlap the given model sections (settled sections
    // excepted) and merges the pieces with the route's sections; YES when any cut happened.
    bool splitRoute(const RoutePtr &route, const Sections &withSections);
    // Splits the route's sections where they cross themselves, the pieces again; YES when any was.
    bool splitSelfForRoute(const RoutePtr &route);
    // The way point takes the place of those matching it, splits the sections passing it and
    // lets their short loops collapse; the way point standing for it afterwards, or nullptr.
    WayPointPtr consolidatedMergeWayPoint(const WayPointPtr &wayPoint);
    // Each member merged alone (the last first, gone ones skipped); the mapped collection, or
    // an empty list for none given.
    WayPoints consolidatedMergeWayPoints(const WayPoints &wayPoints);
    // Merges the section (in the model, calibrated) like a route of it alone with options 11,
    // then joins at its way points; the section that starts the merged geometry afterwards.
    SectionPtr consolidatedMergeSection(const SectionPtr &section);
    // Each member merged alone (the last first, gone ones skipped); the mapped collection, or
    // an empty list for none given.
    Sections consolidatedMergeSections(const Sections &sections);

    // Consolidation passes of one merge never exceed this many.
    static constexpr int ConsolidationPassLimit = 51;
    // How many consolidation passes the last consolidated merge ran (0 without bit 2).
    int lastConsolidationPasses() const { return _lastConsolidationPasses; }

    // Ends the controller's use: the delegate (through its setter) and the model controller go.
    void dispose();

private:
    // As mergeWayPointWithExisting, the matches looked up by place when a lookup of the
    // network's way points is given (and kept up to date with what the merge takes out).
    WayPointPtr mergeWayPointWithExisting(const WayPointPtr &wayPoint, std::int64_t options, MRWayPointLookup *lookup);

    // ---- fields: merge mapping ----

    // Replaced object to the object that took its place, both held weakly: an entry counts only
    // while both objects live. Keyed by address; the stored key is compared on every read, so
    // a new object at a freed object's address never finds the old entry.
    template<typename T>
    class WeakMapping
    {
    public:
        std::shared_ptr<T> value(const T *key) const
        {
            const auto it = _entries.constFind(key);
            if (it == _entries.cend() || it->first.lock().get() != key)
                return nullptr;
            return it->second.lock();
        }
        void insert(const std::shared_ptr<T> &key, const std::shared_ptr<T> &value)
        {
            _entries.insert(key.get(), {key, value});
            ++_insertions;
        }
        void remove(const T *key) { _entries.remove(key); }
        bool contains(const T *key) const { return value(key) != nullptr; }
        // Grows with every entry written: an answer that depended on no entry of some objects
        // holds while it stays the same.
        quint64 insertions() const { return _insertions; }

    private:
        QHash<const T *, std::pair<std::weak_ptr<T>, std::weak_ptr<T>>> _entries;
        quint64 _insertions = 0;
    };

    template<typename T, typename Contains>
    std::shared_ptr<T> followMapping(const WeakMapping<T> &mapping, const std::shared_ptr<T> &object,
                                     Contains contains) const;
    void traceRoutes(const char *label, const Routes &routes) const;

    std::shared_ptr<MRModelController> _modelController;
    WeakMapping<MRWayPoint> _wayPointsMapping;
    WeakMapping<MRSection> _sectionsMapping;
    WeakMapping<MRRoute> _routesMapping;
    Sections _settledSections;
    // The members of _settledSections, for the membership test a merge asks thousands of times.
    QSet<const MRSection *> _settledMembers;
    // What the last refresh of the settled sections through the mapping found: when every
    // member was in the network and had no mapping entry, a refresh gives the same list again
    // until the network's sections or the section mapping change. The content version of the
    // section array it was taken from is kept, so that a changed array is told apart.
    struct SettledRefresh
    {
        bool stable = false;
        quint64 sectionsVersion = 0;
        quint64 mappingInsertions = 0;
    };
    SettledRefresh _settledRefresh;
    // The content version of the network's section controller (0 without one).
    quint64 modelSectionsVersion() const;
    void setSettledMembers(Sections sections);
    unsigned _snapshotLevel = 0;
    std::shared_ptr<MRModelMergeControllerUIDelegate> _uiDelegate;
    // ---- fields: consolidated merge ----
    int _lastConsolidationPasses = 0;
};

// The merge mode of route imports, an integer (registered default 1).
inline const QString MRMergeOptionsPreferencesKey = QStringLiteral("MRMergeOptions");
