#include "ModelInspectorController.h"

namespace ModelInspectorControllerFile {
std::shared_ptr<ModelInspectorController> &shared()
{
    static std::shared_ptr<ModelInspectorController> controller;
    return controller;
}
} // namespace ModelInspectorControllerFile

std::shared_ptr<ModelInspectorController> ModelInspectorController::sharedController()
{
    return ModelInspectorControllerFile::shared();
}

void ModelInspectorController::setSharedController(const std::shared_ptr<ModelInspectorController> &controller)
{
    ModelInspectorControllerFile::shared() = controller;
}
