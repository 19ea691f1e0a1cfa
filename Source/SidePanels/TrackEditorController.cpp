#include "TrackEditorController.h"

namespace TrackEditorControllerFile {
TrackEditorController::Factory &factory()
{
    static TrackEditorController::Factory made;
    return made;
}
} // namespace TrackEditorControllerFile

TrackEditorController::TrackEditorController(HVWindowControllerDelegate *delegate)
    : HVWindowController(delegate)
{
}

TrackEditorController::~TrackEditorController() = default;

QString TrackEditorController::windowNibName() const
{
    return QStringLiteral("TrackEditor");
}

std::unique_ptr<TrackEditorController> TrackEditorController::windowControllerWithDelegate(HVWindowControllerDelegate *delegate)
{
    const Factory &make = TrackEditorControllerFile::factory();
    if (!make)
        return nullptr;
    std::unique_ptr<TrackEditorController> controller = make(delegate);
    if (controller)
        controller->loadNib();
    return controller;
}

void TrackEditorController::setFactory(Factory factory)
{
    TrackEditorControllerFile::factory() = std::move(factory);
}
