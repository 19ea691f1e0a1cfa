#include "OSMModelGeoSource.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <memory>
#include <mutex>

namespace OSMModelGeoSourceShared {

const auto registration
    = platform::ClassRegistration<OSMModelGeoSource, AbstractGeoSource>(QStringLiteral("OSMModelGeoSource"));

// The installed class and the one instance made of it. The instance is never destroyed: keys,
// requests and caches hold sources by plain pointer for the rest of the process.
struct State
{
    std::mutex lock;
    const platform::ClassInfo *instanceClass = nullptr;
    std::shared_ptr<OSMModelGeoSource> *instance = nullptr;
};

State &state()
{
    static State *const shared = new State;
    return *shared;
}

} // namespace OSMModelGeoSourceShared

void OSMModelGeoSource::setInstanceClass(const platform::ClassInfo *instanceClass)
{
    auto &shared = OSMModelGeoSourceShared::state();
    std::lock_guard lock(shared.lock);
    shared.instanceClass = instanceClass;
}

const platform::ClassInfo *OSMModelGeoSource::instanceClass()
{
    auto &shared = OSMModelGeoSourceShared::state();
    std::lock_guard lock(shared.lock);
    return shared.instanceClass;
}

OSMModelGeoSource *OSMModelGeoSource::sharedGeoSource()
{
    auto &shared = OSMModelGeoSourceShared::state();
    std::lock_guard lock(shared.lock);
    if (shared.instance)
        return shared.instance->get();
    if (!shared.instanceClass)
        return nullptr;
    // The factory runs under the lock so that two first callers get the same instance; a model
    // source's constructor must not ask for the shared source itself.
    auto source = std::dynamic_pointer_cast<OSMModelGeoSource>(shared.instanceClass->createInstance());
    if (!source) {
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 is not of class %2")
                                                .arg(shared.instanceClass->name(), QStringLiteral("OSMModelGeoSource")));
        return nullptr;
    }
    shared.instance = new std::shared_ptr<OSMModelGeoSource>(std::move(source));
    return shared.instance->get();
}

AbstractGeoSource *OSMModelGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

bool OSMModelGeoSource::hasTileAddress() const
{
    return true;
}

void OSMModelGeoSource::loadRequest(const GeoSourceRequestPtr &, LoadCompletionHandler)
{
}
