#pragma once

#include "Platform/AppKit/DocumentController.h"

#include <QUrl>

// A document controller that repairs store documents whose migration failed where they lie:
// it migrates a copy in the process's private temporary folder and puts the migrated copy in
// place of the original with one rename.
class HVPersistentDocumentController : public platform::DocumentController
{
public:
    HVPersistentDocumentController();
    ~HVPersistentDocumentController() override;

    // The platform's opening; when that fails with the migration error (134110), the file is
    // copied to tmpFileURL(), opened there (which migrates the copy), and the migrated copy
    // replaces the original, which is then opened. Failures of the copy, the opening of the copy
    // or the replacement answer nullptr with their error; the original stays untouched then.
    platform::DocumentPtr makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName,
                                                        platform::Error *error) override;

    // A file URL that names nothing yet in the private temporary folder:
    // "<UUID>-migration.vantrel".
    static QUrl tmpFileURL();
};
