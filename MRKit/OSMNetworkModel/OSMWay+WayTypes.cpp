// The class operations of OSMWay that decide what a way is for, over the shared rules.

#include "OSMWay.h"
#include "OSMWayTypeRules.h"

#include "HVDebug.h"

namespace {

// The routing rules, loaded on first use; the check stands where the rules must exist.
const OSMWayTypeRules *routableTree()
{
    const OSMWayTypeRules *rules = &OSMWayTypeRules::shared();
    hvdebug::checkNil(rules, false, "__routableTree", "", HV_CHECK_SITE(false));
    return rules;
}

} // namespace

void OSMWay::ensureRoutableTags()
{
    // Called only for its effect of loading the rules; the returned reference is dropped.
    OSMWayTypeRules::shared();
}

QStringList OSMWay::routableKeys()
{
    ensureRoutableTags();
    return OSMWayTypeRules::shared().routableKeys();
}

OSMWayTypes OSMWay::wayTypesForTagKey(const QString &key, const QString &tagValue)
{
    return routableTree()->wayTypesForTagKey(key, tagValue);
}

// The way number stays unnamed because the answer depends on the tags alone, so ways with equal
// tags get equal types.
OSMWayTypes OSMWay::wayTypesForTags(const OSMTags *tags, std::uint64_t)
{
    return routableTree()->wayTypesForTags(tags);
}

OSMWayTypes OSMWay::resolvedAccessRestrictionsForWayTypes(OSMWayTypes wayTypes, const OSMTags &tags)
{
    return OSMWayTypeRules::shared().resolvedAccessRestrictionsForWayTypes(wayTypes, tags);
}

bool OSMWay::matchesWayTypes(OSMWayTypes mask, const OSMTags *tags, std::uint64_t)
{
    return routableTree()->matchesWayTypes(mask, tags);
}

OSMRoutingPriority OSMWay::priorityAccessForRoutingType(OSMRoutingType routingType, const OSMTags *tags,
                                                        std::uint64_t)
{
    // The assertion has an empty body, but its argument is still evaluated, so
    // wayTypeForRoutingType() runs for each call.
    OSMWayAssertSingleWayType(OSMWayTypeRules::wayTypeForRoutingType(routingType));
    return routableTree()->priorityAccessForRoutingType(routingType, tags);
}

QStringList OSMWay::describeWaysTypes(OSMWayTypes wayTypes)
{
    // The order of this table is the order of the output, whatever the values of the bits.
    static const std::pair<OSMWayTypes, const char *> names[] = {
        {OSMWayTypeMotorized, "motorized"}, {OSMWayTypeBike, "bike"},          {OSMWayTypeFoot, "foot"},
        {OSMWayTypeHorse, "horse"},         {OSMWayTypeTrain, "train"},        {OSMWayTypeBoat, "boat"},
        {OSMWayTypeLimited, "limited"},     {OSMWayTypeRestricted, "restricted"}, {OSMWayTypeIgnore, "ignore"},
        {OSMWayTypeStructure, "structure"}, {OSMWayTypeUnknown, "unknown"},
    };
    QStringList described;
    // Each set bit adds its name: foot and bike together give "bike", "foot". No set bit gives an
    // empty list, which makes description() leave out its wayTypes line.
    for (const auto &[bit, name] : names)
        if (wayTypes & bit)
            described.append(QString::fromLatin1(name));
    return described;
}

QString OSMWay::describePriority(OSMRoutingPriority priority)
{
    switch (priority) {
    case OSMRoutingPriorityForbidden:
        return QStringLiteral("forbidden");
    case OSMRoutingPriorityAvoid:
        return QStringLiteral("avoid");
    case OSMRoutingPriorityNormal:
        return QStringLiteral("normal");
    case OSMRoutingPriorityPrefer:
        return QStringLiteral("prefer");
    default:
        // A null string lets a caller tell an unknown value from a named priority with isNull().
        return QString();
    }
}

void OSMWayAssertSingleWayType(OSMWayTypes)
{
}
