/*
 * Holds one shared factory for the whole process in a function-local static; factory() returns
 * null until setFactory() has stored one.
 */
#include "MRSidePanelFactory.h"

namespace MRSidePanelFactoryFile {
std::shared_ptr<MRSidePanelFactory> &installed()
{
    static std::shared_ptr<MRSidePanelFactory> factory;
    return factory;
}
} // namespace MRSidePanelFactoryFile

std::shared_ptr<MRSidePanelFactory> MRSidePanelFactory::factory()
{
    return MRSidePanelFactoryFile::installed();
}

void MRSidePanelFactory::setFactory(const std::shared_ptr<MRSidePanelFactory> &factory)
{
    MRSidePanelFactoryFile::installed() = factory;
}
