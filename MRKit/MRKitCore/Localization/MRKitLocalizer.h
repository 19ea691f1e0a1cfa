#pragma once

#include <QString>

// Texts of the framework's own tables: the framework bundle's "Localizable", "TNDropboxSync",
// "SportActivities" and "TNValueTypes", in this order, each with the string localiser's
// fallbacks.
class MRKitLocalizer
{
public:
    MRKitLocalizer() = delete;

    static QString localizedStringForKey(const QString &key);
};
