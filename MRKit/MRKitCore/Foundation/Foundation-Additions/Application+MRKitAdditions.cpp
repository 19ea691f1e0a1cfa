/*
 * Takes the application's name from the bundle additions, which keep it for the process.
 */
#include "Application+MRKitAdditions.h"

#include "Bundle+MRKitAdditions.h"

namespace MRKitAdditions {

const QEvent *peekEvent()
{
    return nullptr;
}

QString applicationName()
{
    return applicationName(platform::Bundle::main());
}

} // namespace MRKitAdditions
