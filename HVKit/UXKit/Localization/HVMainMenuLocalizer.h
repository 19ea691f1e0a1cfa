#pragma once

#include "HVObject.h"

#include <QString>

// Texts of main-menu items and other application-wide texts of the kit, from the kit's
// "HVMainMenu" table (with the kit localiser's fallbacks, suffixes and tokens).
class HVMainMenuLocalizer : public HVObject
{
public:
    static QString localizationForKey(const QString &key);
};
