#pragma once

#include "GeoLocationTrack.h"

#include "Platform/Foundation/Error.h"

#include <QString>
#include <QVariantMap>

// A GPX file read as a location track, for callers that want the points of a file without
// adding it to the track network.
namespace GPXFileImport {

// The last track of the file with its name; the file's additional attributes go to the track's
// properties and to the attributes out-parameter, the path to the property "documentSourcePath".
// Nothing without both out-parameters, and nothing with the error untouched when no file is at
// the path; a file without track sets "document contains no track".
GeoLocationTrackPtr trackWithContentsOfGPXFile(const QString &path, QVariantMap *attributes, platform::Error *error);

} // namespace GPXFileImport
