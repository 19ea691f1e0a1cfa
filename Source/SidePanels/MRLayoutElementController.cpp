/*
 * Keeps one process-wide factory and makes layout controllers through it, so that the map view
 * needs no knowledge of the implementing class; while no factory is installed, a request answers
 * nullptr.
 */
#include "MRLayoutElementController.h"

namespace MRLayoutElementControllerFile {
MRLayoutElementController::Factory &factory()
{
    static MRLayoutElementController::Factory installed;
    return installed;
}
} // namespace MRLayoutElementControllerFile

std::shared_ptr<MRLayoutElementController> MRLayoutElementController::layoutElementControllerWithMapView(
    MapView *mapView, unsigned long mode)
{
    const auto &make = MRLayoutElementControllerFile::factory();
    return make ? make(mapView, mode) : nullptr;
}

void MRLayoutElementController::setFactory(Factory factory)
{
    MRLayoutElementControllerFile::factory() = std::move(factory);
}
