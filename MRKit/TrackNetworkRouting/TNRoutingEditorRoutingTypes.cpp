/*
 * Translates between network type numbers and activity bits through one shared two-way table. Each
 * lookup first makes sure the table is built, then turns a missing answer into 0. The variant
 * versions wrap the integer ones.
 */
#include "TNRoutingEditorRoutingTypes.h"

#include "HVDebug.h"
#include "HVMapping.h"

#include "Platform/Foundation/Null.h"

#include <mutex>

namespace {

// Network types (left) to activity bits (right), in table order.
std::shared_ptr<HVMapping> &routingTypesSharedMapping()
{
    static std::shared_ptr<HVMapping> mapping;
    return mapping;
}

// The reference stays valid because the static pointer keeps the table alive after it is built.
const HVMapping &routingTypesMapping()
{
    TNRoutingEditorInitGeoRoutingTypeToActivityTypeMapping();
    return *routingTypesSharedMapping();
}

std::uint64_t routingTypesIntegerOf(const QVariant &value)
{
    return platform::isNilOrNull(value) ? 0 : value.toULongLong();
}

} // namespace

void TNRoutingEditorInitGeoRoutingTypeToActivityTypeMapping()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto made = HVMapping::mapping();
        made->setSynchonizedAccess(true);
        // An unmapped lookup answers nothing, which reads as 0; nil keys are never asked.
        made->setLeftNilKeyReturnsRightKey(HVMappingNilToken);
        made->setRightNilKeyReturnsLeftKey(HVMappingNilToken);
        const std::pair<qint64, qint64> table[] = {{0, 1}, {1, 8}, {2, 16}, {3, 32}, {4, 64}, {5, 256}, {6, 128}};
        for (const auto &[networkType, activity] : table)
            made->insertLeftInteger(networkType, activity);
        // Closed to changes only after the last row is in, and published after that, so no caller
        // meets a half-filled table.
        made->setImmutable(true);
        routingTypesSharedMapping() = made;
    });
}

std::uint64_t TNRoutingEditorMappedGeoRoutingTypeToActivityType(std::uint64_t networkType)
{
    return routingTypesIntegerOf(routingTypesMapping().valueForLeftKey(QVariant(qint64(networkType))));
}

// For example, 8 gives 1, while 24 (8 and 16 together) has no row and gives 0. That is also the
// answer for activity 1, so the two cases can't be told apart here.
std::uint64_t TNRoutingEditorMappedActivityTypeToGeoRoutingType(std::uint64_t activityType)
{
    return routingTypesIntegerOf(routingTypesMapping().valueForRightKey(QVariant(qint64(activityType))));
}

QVariant TNRoutingEditorMappedGeoRoutingTypeToActivityTypeValue(std::uint64_t networkType)
{
    return QVariant(qulonglong(TNRoutingEditorMappedGeoRoutingTypeToActivityType(networkType)));
}

// Only an invalid variant is reported; a valid one that holds a null passes the check and is
// looked up as 0.
std::uint64_t TNRoutingEditorMappedActivityTypeValueToGeoRoutingType(const QVariant &activityTypeValue)
{
    if (!activityTypeValue.isValid()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for activityTypeValue != ((void *)0)");
        return 0;
    }
    return TNRoutingEditorMappedActivityTypeToGeoRoutingType(routingTypesIntegerOf(activityTypeValue));
}
