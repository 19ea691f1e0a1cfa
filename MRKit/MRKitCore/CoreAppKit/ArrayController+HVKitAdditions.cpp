/*
 * Sorts an array controller by a single key path; a null controller fails the check and nothing is
 * done.
 */
#include "ArrayController+HVKitAdditions.h"

#include "HVDebug.h"

#include "Platform/AppKit/ArrayController.h"

namespace HVKitArrayControllerAdditions {

void setSortByKeyPath(platform::ArrayController *controller, const QString &keyPath, bool ascending)
{
    if (!HVEnsureNotNil(controller))
        return;
    controller->setSortDescriptors({platform::SortDescriptor(keyPath, ascending)});
}

} // namespace HVKitArrayControllerAdditions
