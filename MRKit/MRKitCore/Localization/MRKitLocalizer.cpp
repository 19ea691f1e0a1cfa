/*
 * Stops at the first table whose answer differs from the key, so a key that none of the four knows
 * comes back unchanged.
 */
#include "MRKitLocalizer.h"

#include "HVStringLocalizer.h"

QString MRKitLocalizer::localizedStringForKey(const QString &key)
{
    const platform::Bundle *bundle = &HVStringLocalizer::frameworkBundle();
    QString text = HVStringLocalizer::localize(key, QString(), bundle);
    for (const char *table : {"TNDropboxSync", "SportActivities", "TNValueTypes"}) {
        if (text != key)
            break;
        text = HVStringLocalizer::localize(key, QString::fromLatin1(table), bundle);
    }
    return text;
}
