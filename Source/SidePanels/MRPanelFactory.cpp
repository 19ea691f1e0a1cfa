/*
 * Holds the installed panel factory in a function-local static, empty at first, which setFactory
 * replaces and factory() hands out.
 */
#include "MRPanelFactory.h"

namespace MRPanelFactoryFile {
std::shared_ptr<MRPanelFactory> &installed()
{
    static std::shared_ptr<MRPanelFactory> factory;
    return factory;
}
} // namespace MRPanelFactoryFile

std::shared_ptr<MRPanelFactory> MRPanelFactory::factory()
{
    return MRPanelFactoryFile::installed();
}

void MRPanelFactory::setFactory(const std::shared_ptr<MRPanelFactory> &factory)
{
    MRPanelFactoryFile::installed() = factory;
}
