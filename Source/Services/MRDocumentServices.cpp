#include "MRDocumentServices.h"

#include <mutex>

namespace MRDocumentServices {

std::mutex &storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MRActivityStoreControlling> &sharedStore()
{
    static std::shared_ptr<MRActivityStoreControlling> store;
    return store;
}

// The factories and the diary opener are set and used on the main thread only.
MRWorkoutGraphViewControlling::Factory &workoutGraphFactory()
{
    static MRWorkoutGraphViewControlling::Factory factory;
    return factory;
}

MRLoadProgressViewControlling::Factory &loadProgressFactory()
{
    static MRLoadProgressViewControlling::Factory factory;
    return factory;
}

MRLocationSearchControlling::Factory &locationSearchFactory()
{
    static MRLocationSearchControlling::Factory factory;
    return factory;
}


} // namespace MRDocumentServices

std::shared_ptr<MRActivityStoreControlling> MRActivityStoreControlling::sharedStoreController()
{
    const std::lock_guard lock(MRDocumentServices::storeMutex());
    return MRDocumentServices::sharedStore();
}

void MRActivityStoreControlling::setSharedStoreController(const std::shared_ptr<MRActivityStoreControlling> &controller)
{
    const std::lock_guard lock(MRDocumentServices::storeMutex());
    MRDocumentServices::sharedStore() = controller;
}

std::shared_ptr<MRWorkoutGraphViewControlling> MRWorkoutGraphViewControlling::make()
{
    const auto &factory = MRDocumentServices::workoutGraphFactory();
    return factory ? factory() : nullptr;
}

void MRWorkoutGraphViewControlling::setFactory(Factory factory)
{
    MRDocumentServices::workoutGraphFactory() = std::move(factory);
}

std::shared_ptr<MRLoadProgressViewControlling> MRLoadProgressViewControlling::make()
{
    const auto &factory = MRDocumentServices::loadProgressFactory();
    return factory ? factory() : nullptr;
}

void MRLoadProgressViewControlling::setFactory(Factory factory)
{
    MRDocumentServices::loadProgressFactory() = std::move(factory);
}

std::shared_ptr<MRLocationSearchControlling> MRLocationSearchControlling::make()
{
    const auto &factory = MRDocumentServices::locationSearchFactory();
    return factory ? factory() : nullptr;
}

void MRLocationSearchControlling::setFactory(Factory factory)
{
    MRDocumentServices::locationSearchFactory() = std::move(factory);
}


