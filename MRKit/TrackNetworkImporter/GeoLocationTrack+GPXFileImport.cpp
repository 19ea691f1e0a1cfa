/*
 * Loads a GPX file from disk into a single location track and hands its attributes to the caller.
 * The bytes become an XML document, the importer takes locations, name and attributes from it, and
 * the track is built from these. A failure to read or parse ends the work early with a null track.
 * The caller's attributes are assigned last, so they stay as they were unless every step succeeds.
 */
#include "GeoLocationTrack+GPXFileImport.h"

#include "GPXDocumentImporter.h"
#include "TNDocumentImportCoordinator.h"
#include "TNRouteToGeoLocationTrackTransformer.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"

#include <QFileInfo>

namespace GPXFileImport {

GeoLocationTrackPtr trackWithContentsOfGPXFile(const QString &path, QVariantMap *attributes, platform::Error *error)
{
    if (!HVEnsureNotNil(error) || !HVEnsureNotNil(attributes))
        return nullptr;
    if (!QFileInfo::exists(path))
        return nullptr;
    // Read, not mapped: a file on removable media may shrink under the parser.
    const QByteArray data = platform::FileData::read(path, error);
    // An array that is empty but not null passes this test and goes on to the XML parser.
    if (data.isNull() || *error)
        return nullptr;
    GeoLocationTrackPtr track;
    try {
        const platform::XMLDocument document = platform::XMLDocument::fromData(data, error);
        if (document.isNull() || *error)
            return nullptr;
        QList<platform::Location> locations;
        QString name;
        QVariantMap found;
        std::make_shared<GPXDocumentImporter>()->getLocationsFromGPXDocument(document, &locations, &name, &found);
        // Tested in place of the call's result, which can be true for a document that has route
        // points but no track.
        if (locations.isEmpty()) {
            *error = TNDocumentImportCoordinator::makeErrorForFile(path, QStringLiteral("cannotOpenFile"),
                                                                   QStringLiteral("document contains no track"),
                                                                   QStringLiteral("makeSureSupportedFileFormat"));
            return nullptr;
        }
        track = GeoLocationTrack::trackWithLocations(locations, name);
        // The decoded values (colour, activities, sport) first; the texts then stand beside them
        // under their own keys.
        TNRouteToGeoLocationTrackTransformer::sharedTransformer()->setAttributes(found, *track);
        track->addPropertiesFromDictionary(found);
        track->setProperty(path, QStringLiteral("documentSourcePath"));
        *attributes = found;
    } catch (const std::exception &exception) {
        // The exception ends here and sets no error. The track is declared outside the try block,
        // so one already built is still returned, perhaps with only part of its properties.
        HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("exception"),
                                               QString::asprintf("%p", static_cast<const void *>(&exception)),
                                               QString::fromUtf8(exception.what())));
    }
    return track;
}

} // namespace GPXFileImport
