#pragma once

#include "BonjourTrailImportController.h"

#include <QString>

// The local-network import pane for the outside trails application for phones, used when the
// user chose that application as the helper for the import type "bonjour".
class BonjourTrailsAppImportController : public BonjourTrailImportController
{
public:
    // The helper-application identifier under which the helper list names the trails
    // application.
    static inline const QString HelperApplicationIdentifier = QStringLiteral("com.halvern.TrailsApp");
    // The import type whose chosen helper decides between the two local-network panes.
    static inline const QString ImportType = QStringLiteral("bonjour");
};
