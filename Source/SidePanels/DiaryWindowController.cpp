/*
 * Keeps the shared diary window in one function-local static, which setSharedInstance replaces and
 * sharedInstance returns. The slot owns its controller until another pointer, possibly null,
 * replaces it.
 */
#include "DiaryWindowController.h"

namespace DiaryWindowControllerFile {
std::shared_ptr<DiaryWindowController> &shared()
{
    static std::shared_ptr<DiaryWindowController> controller;
    return controller;
}
} // namespace DiaryWindowControllerFile

std::shared_ptr<DiaryWindowController> DiaryWindowController::sharedInstance()
{
    return DiaryWindowControllerFile::shared();
}

void DiaryWindowController::setSharedInstance(const std::shared_ptr<DiaryWindowController> &controller)
{
    DiaryWindowControllerFile::shared() = controller;
}
