/*
 * Keeps one factory in a function-local static, which setFactory() replaces and importer() calls
 * anew for each request, answering nullptr while the factory is empty.
 */
#include "SportKitWorkoutImporter.h"

namespace SportKitWorkoutImporterFactory {

SportKitWorkoutImporter::Factory &factory()
{
    static SportKitWorkoutImporter::Factory installed;
    return installed;
}

} // namespace SportKitWorkoutImporterFactory

std::shared_ptr<SportKitWorkoutImporter> SportKitWorkoutImporter::importer()
{
    const auto &factory = SportKitWorkoutImporterFactory::factory();
    return factory ? factory() : nullptr;
}

void SportKitWorkoutImporter::setFactory(Factory factory)
{
    SportKitWorkoutImporterFactory::factory() = std::move(factory);
}
