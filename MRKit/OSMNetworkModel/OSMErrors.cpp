/*
 * Builds the "invalid object" error, leaving its assembly to HVKitAdditions.
 */
#include "OSMErrors.h"

#include "Error+HVKitAdditions.h"

platform::Error OSMErrors::createErrorWithReason(const QString &reason)
{
    return HVKitAdditions::errorForApplicationDomainWithTitle(QStringLiteral("invalid object"), reason);
}
