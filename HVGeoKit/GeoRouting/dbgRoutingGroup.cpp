#include "dbgRoutingGroup.h"

#include "TBDebugOptionSubGroup.h"
#include "TBRootDebugOptionGroup.h"

#include "Platform/Foundation/ClassRegistry.h"

platform::ClassRegistration<dbgRoutingGroup, TBDebugOptionGroup> &dbgRoutingGroup::classRegistration()
{
    TBDebugOptionGroup::classRegistration();
    static auto *registration
        = new platform::ClassRegistration<dbgRoutingGroup, TBDebugOptionGroup>(QStringLiteral("dbgRoutingGroup"));
    return *registration;
}

namespace dbgRoutingGroupCategory {

// The root group's "Routing" sub-group, added as a module outside the kit's foundation adds its
// own groups.
const bool createOptiondbgRoutingGroup
    = (TBRootDebugOptionGroup::classRegistration().operation(
           QStringLiteral("createOptiondbgRoutingGroup"),
           [](TBRootDebugOptionGroup &group) {
               dbgRoutingGroup::classRegistration();
               if (const platform::ClassInfo *routing = platform::ClassRegistry::classForType(typeid(dbgRoutingGroup)))
                   group.addOption(
                       std::make_shared<TBDebugOptionSubGroup>(QStringLiteral("Routing"), QString(""), *routing));
           }),
       true);

} // namespace dbgRoutingGroupCategory
