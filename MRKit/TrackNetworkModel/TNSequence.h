#pragma once

#include "GeoLocationRegion.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

class TNLocation;
class TNPathProfile;

// An immutable walk through the track network: a start location and the path profiles travelled
// one after the other, each leaving at its path's other node. Route search builds, extends,
// reverses and compares many of them, so every derived sequence is a new object that takes over
// the distance, region, profile counts and end node its source has already computed and updates
// them by the appended part only; values nobody asked for stay uncomputed.
//
// Holds stored objects of one context and is used on that context's queue; the lazily filled
// caches are not synchronised.
class TNSequence : public platform::Object
{
public:
    // A place in pathProfiles: first index and number of profiles.
    struct IndexRange
    {
        qsizetype location = 0;
        qsizetype length = 0;
        friend bool operator==(const IndexRange &, const IndexRange &) = default;
    };

    // initWithStartNode:pathProfiles: a copy of the list, nothing computed and nothing checked.
    TNSequence(std::shared_ptr<TNLocation> startNode, QList<std::shared_ptr<TNPathProfile>> pathProfiles);
    ~TNSequence() override;

    // Reports a missing node, an empty list, a missing profile and a first profile whose path
    // does not end at the node, and makes the sequence all the same. An empty list gives an
    // empty sequence.
    static std::shared_ptr<TNSequence> sequenceWithStartNode(const std::shared_ptr<TNLocation> &node,
                                                             const QList<std::shared_ptr<TNPathProfile>> &profiles);
    // A walk that has not left the node yet.
    static std::shared_ptr<TNSequence> sequenceWithStartNode(const std::shared_ptr<TNLocation> &node);

    const std::shared_ptr<TNLocation> &startNode() const { return _startNode; }
    const QList<std::shared_ptr<TNPathProfile>> &pathProfiles() const { return _pathProfiles; }
    qsizetype count() const { return _pathProfiles.size(); }
    bool isDisposed() const { return _disposed; }

    // The node reached after the last profile (the start node for none); null, reported, when a
    // profile has no path to leave by.
    std::shared_ptr<TNLocation> endNode() const;
    // Metres: the paths' distances (a path without one adds 0). Kept once above 0.
    double distance() const;
    // The union of the paths' boxes; the zero region for no profiles.
    GeoLocationRegion region() const;
    // The course of the walk, each path in its travel direction and each junction once; empty for
    // a sequence without profiles.
    QList<platform::Location> courseLocations() const;
    // How often the profile occurs in pathProfiles.
    qsizetype countOfPathProfile(const std::shared_ptr<TNPathProfile> &profile) const;

    // The same start node object, the same number of profiles and the same profile at each index.
    bool isEqual(const platform::Object *other) const override;
    size_t hash() const override;
    QString description() const override;

    // The walk continued by the profile (not checked against the end node); a missing profile is
    // reported and answers the receiver.
    std::shared_ptr<TNSequence> sequenceByAppendingPathProfile(const std::shared_ptr<TNPathProfile> &profile) const;
    // The walk continued by the other walk, which should start at the receiver's end node
    // (reported when not); a missing argument is reported and answers the receiver.
    std::shared_ptr<TNSequence> sequenceByAppendingSequence(const std::shared_ptr<TNSequence> &sequence) const;
    // The walk continued by another one that starts at one of its nodes and first retraces the
    // receiver's profiles after that node (the last time the receiver reached it): the union of
    // both walks, the receiver itself when the other adds nothing, and null when the other leaves
    // the receiver's tail before it ends or starts at none of its nodes.
    std::shared_ptr<TNSequence> sequenceByExtendingWithSequence(const std::shared_ptr<TNSequence> &sequence) const;
    // Where the other walk's profiles first occur in this one, travelled in the same direction;
    // {0, 0} when they do not.
    IndexRange indexRangeForSubSequence(const std::shared_ptr<TNSequence> &sequence) const;
    // The profiles in reverse order from the end node; distance and region carried over as they
    // are. An empty receiver is reported and gives an empty sequence at its start node.
    std::shared_ptr<TNSequence> sequenceReversed() const;

    // Lets go of every object held; the sequence is not used afterwards.
    void dispose();

private:
    using ProfileCounts = QHash<const TNPathProfile *, qsizetype>;

    const ProfileCounts &profileCounts() const;
    std::shared_ptr<TNSequence> self() const;
    bool hasComputedRegion() const;

    std::shared_ptr<TNLocation> _startNode;
    QList<std::shared_ptr<TNPathProfile>> _pathProfiles;
    bool _disposed = false;
    mutable double _cachedDistance = 0;
    mutable GeoLocationRegion _cachedRegion = GeoLocationRegionZero;
    mutable std::shared_ptr<TNLocation> _cachedEndNode;
    mutable std::optional<ProfileCounts> _profileCounts;
};
