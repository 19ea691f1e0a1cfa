#pragma once

#include <memory>

// The importer of the Suunto programs' device folders, as far as the route document asks it:
// before the folders are read it makes sure the programs' upload settings let it find them.
// The application installs the shared one; without it there is nothing to configure.
class SuuntoMovesImporter
{
public:
    virtual ~SuuntoMovesImporter() = default;

    static std::shared_ptr<SuuntoMovesImporter> sharedImporter();
    static void setSharedImporter(const std::shared_ptr<SuuntoMovesImporter> &importer);
    // Lets the shared importer configure the upload settings; nothing without one.
    static void configureUploadSettings();

    virtual void configureImporterUploadSettings() = 0;
};
