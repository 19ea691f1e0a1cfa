/*
 * Holds the one shared controller in a function-local static, which is empty until
 * setSharedInstance fills it; shared() returns a reference so that it can be assigned.
 */
#include "MRTrainingPlanController.h"

namespace MRTrainingPlanControllerFile {
std::shared_ptr<MRTrainingPlanController> &shared()
{
    static std::shared_ptr<MRTrainingPlanController> controller;
    return controller;
}
} // namespace MRTrainingPlanControllerFile

std::shared_ptr<MRTrainingPlanController> MRTrainingPlanController::sharedInstance()
{
    return MRTrainingPlanControllerFile::shared();
}

void MRTrainingPlanController::setSharedInstance(const std::shared_ptr<MRTrainingPlanController> &controller)
{
    MRTrainingPlanControllerFile::shared() = controller;
}
