/*
 * Holds the shared importer in a function-local static and forwards the settings request to it.
 */
#include "SuuntoMovesImporter.h"

namespace SuuntoMovesImporterShared {

std::shared_ptr<SuuntoMovesImporter> &importer()
{
    static std::shared_ptr<SuuntoMovesImporter> installed;
    return installed;
}

} // namespace SuuntoMovesImporterShared

std::shared_ptr<SuuntoMovesImporter> SuuntoMovesImporter::sharedImporter()
{
    return SuuntoMovesImporterShared::importer();
}

void SuuntoMovesImporter::setSharedImporter(const std::shared_ptr<SuuntoMovesImporter> &importer)
{
    SuuntoMovesImporterShared::importer() = importer;
}

void SuuntoMovesImporter::configureUploadSettings()
{
    // The local copy keeps the importer alive through the call, even if the shared one is replaced
    // meanwhile.
    if (const auto importer = sharedImporter())
        importer->configureImporterUploadSettings();
}
