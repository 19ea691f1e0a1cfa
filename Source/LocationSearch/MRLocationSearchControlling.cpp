/*
 * Keeps one replaceable factory for the whole program, through which make() builds a place search
 * without naming the implementing class.
 */
#include "MRLocationSearchControlling.h"

namespace {

// Set and used on the main thread only.
MRLocationSearchControlling::Factory &locationSearchFactory()
{
    // Constructed at the first call, so it exists however early setFactory() runs.
    static MRLocationSearchControlling::Factory factory;
    return factory;
}

} // namespace

std::shared_ptr<MRLocationSearchControlling> MRLocationSearchControlling::make()
{
    const auto &factory = locationSearchFactory();
    // Calling an empty std::function throws, so callers get nullptr until a factory is set.
    return factory ? factory() : nullptr;
}

void MRLocationSearchControlling::setFactory(Factory factory)
{
    locationSearchFactory() = std::move(factory);
}
