/*
 * Looks the key up in the kit bundle's table through the shared UXLocalizer instance.
 */
#include "HVMainMenuLocalizer.h"

#include "UXLocalizer.h"

QString HVMainMenuLocalizer::localizationForKey(const QString &key)
{
    return UXLocalizer::sharedInstance().localizedStringForKey(key, QStringLiteral("HVMainMenu"),
                                                               &UXLocalizer::kitBundle());
}
