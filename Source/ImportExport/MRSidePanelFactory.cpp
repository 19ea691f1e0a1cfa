#include "MRSidePanelFactory.h"

// One factory is installed, for both classes: MRPanelFactory keeps it.
std::shared_ptr<MRSidePanelFactory> MRSidePanelFactory::factory()
{
    return std::static_pointer_cast<MRSidePanelFactory>(MRPanelFactory::factory());
}

void MRSidePanelFactory::setFactory(const std::shared_ptr<MRSidePanelFactory> &factory)
{
    MRPanelFactory::setFactory(factory);
}
