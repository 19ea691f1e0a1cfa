/*
 * Holds one replaceable factory for the workout graph and one for the load progress overlay;
 * setFactory stores it and make calls it, giving nullptr while none is installed.
 */
#include "MRDocumentServices.h"

namespace MRDocumentServices {

// The factories and the diary opener are set and used on the main thread only.
MRWorkoutGraphViewControlling::Factory &workoutGraphFactory()
{
    // Constructed on the first call, so setFactory works even during the start-up of other static
    // objects.
    static MRWorkoutGraphViewControlling::Factory factory;
    return factory;
}

MRLoadProgressViewControlling::Factory &loadProgressFactory()
{
    static MRLoadProgressViewControlling::Factory factory;
    return factory;
}


} // namespace MRDocumentServices

std::shared_ptr<MRWorkoutGraphViewControlling> MRWorkoutGraphViewControlling::make()
{
    const auto &factory = MRDocumentServices::workoutGraphFactory();
    // Calling an empty std::function would throw, hence the test.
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

// Passing an empty function uninstalls the factory.
void MRLoadProgressViewControlling::setFactory(Factory factory)
{
    MRDocumentServices::loadProgressFactory() = std::move(factory);
}
