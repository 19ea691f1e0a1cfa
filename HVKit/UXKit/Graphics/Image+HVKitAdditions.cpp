/*
 * Forwards both lookups to UXKit::imageNamed; the class variant first finds the bundle, and a null
 * one means the main bundle.
 */
#include "Image+HVKitAdditions.h"

#include "Image+UXKit.h"

namespace HVKitAdditions {

QIcon imageNamedFromBundle(const QString &name, const platform::Bundle *bundle)
{
    return UXKit::imageNamed(name, bundle);
}

QIcon imageNamedFromBundleWithClass(const QString &name, const std::type_info &cls)
{
    return UXKit::imageNamed(name, UXKit::bundleForClass(cls));
}

} // namespace HVKitAdditions
