#pragma once

#include "OSMNetworkTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// The rules that decide what an OpenStreetMap way is for: the built-in tables (transport,
// unknown, access, structure keys, annotation keys, the means of travel a restriction still
// allows), the routing rules of "OSMWayTypeRouting.conf" and the structure tags of
// "OSMWayTypeStructure.conf". The class operations of OSMWay classify with the shared rules,
// whose routing rules are read once per process and whose structure tags are read once, on the
// first match; tests build rules of their own from texts.
//
// Routing rules, one a line: "key / value / item, item, ..." where an item is a means of
// travel ("bike", "foot", "moto", "horse", or "none" for a way to ignore), optionally followed by
// "@" and a priority ("forbidden", "avoid", "normal", "prefer"). Lines beginning with "//" or "#"
// are comments, and so is the text after "//" or "#" on a rule line. Structure tags, one a line:
// "key = value".
//
// After loading, the rules are only read, from any thread.
class OSMWayTypeRules
{
public:
    // What a routing rule says of one tag: the union of its means of travel, and a priority per
    // means of travel that the rule gave one (indexed by the bit's position, -1 for none).
    struct Entry
    {
        OSMWayTypes wayTypes = OSMWayTypeNone;
        std::array<signed char, 12> priorities{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        bool hasPriorities = false;
        // The priority stored for the bit, or -1.
        int priorityForWayType(OSMWayTypes bit) const;
    };

    // The rules of the framework's resources.
    static const OSMWayTypeRules &shared();
    // Rules of the given texts (a null text stands for a missing resource).
    static std::unique_ptr<OSMWayTypeRules> rulesWithTexts(const QString &routingText, const QString &structureText);

    // ---- Loaded tables ----
    // The rule for exactly this tag, or null.
    const Entry *entryForTag(const QString &key, const QString &value) const;
    // The keys of the rules in order of first appearance, without the left-out keys.
    const QStringList &routableKeys() const { return _routableKeys; }
    // Whether the structure tags list the value under the key.
    bool isStructureTag(const QString &key, const QString &value) const;

    // ---- Classification ----
    OSMWayTypes wayTypesForTagKey(const QString &key, const QString &value) const;
    OSMWayTypes wayTypesForTags(const OSMTags *tags) const;
    OSMWayTypes resolvedAccessRestrictionsForWayTypes(OSMWayTypes wayTypes, const OSMTags &tags) const;
    bool matchesWayTypes(OSMWayTypes mask, const OSMTags *tags) const;
    OSMRoutingPriority priorityAccessForRoutingType(OSMRoutingType routingType, const OSMTags *tags) const;

    // The bit of a routing type: foot 0x8, bike 0x4, anything else motorized 0x2.
    static OSMWayTypes wayTypeForRoutingType(OSMRoutingType routingType);

    // Reads routing rules into the tables; later rules for the same tag replace earlier ones.
    void loadRoutingRules(const QString &text);
    // Reads structure tags into the tables.
    void loadStructureTags(const QString &text);

    OSMWayTypeRules() = default;

private:
    // Reads the structure tags on first use, through the source given at creation.
    void ensureStructureTags() const;
    // Whether the way's highway tag is one the rules open to a means of travel: such a way is
    // a road, whatever else it is mapped as.
    bool hasRoutableHighway(const OSMTags &tags) const;

    // key → value → rule; looked up without building pairs of texts.
    QHash<QString, QHash<QString, Entry>> _routableTree;
    QStringList _routableKeys;
    mutable QHash<QString, QSet<QString>> _structureTags;
    mutable std::once_flag _structureOnce;
    std::function<QString()> _structureSource;
};
