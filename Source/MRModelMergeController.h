#pragma once

#include "GeoUtils.h"
#include "Platform/Foundation/Object.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <memory>

class MRModelController;
class MRRoute;
class MRSection;
class MRSequence;
class MRWayPoint;

// Folds new geometry (an imported or drawn route with its way points and sections) into one
// document's route network. Every insertion and deletion goes through the model controller's
// undoable operations, so a whole merge undoes step by step. Short-lived: one per user action or
// import. Everything runs on the main thread.
class MRModelMergeController : public platform::Object
{
public:
    // ---- Merge mapping and exchange ----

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

    // ---- Consolidated merge ----

private:
    // ---- fields: merge mapping ----
    // ---- fields: consolidated merge ----
};
