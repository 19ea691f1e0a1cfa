#pragma once

#include "GeoLocationTrackPoint.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class GeoLocationTrack;
class TNRoute;

// Shows a route or a track in Google Earth: the track becomes a KML file with a time-stamped
// track and a line, made from the framework's skeleton "template-trk.kml", written into a folder
// of the user's own and opened with the installed Google Earth application (Pro, else Plus).
//
// The name goes into the document as text, so any name gives a valid file that shows the name
// as it is; as a file name it is cleaned so that it stays in that folder. The application's
// Google Earth command uses the shared exporter on the main thread; its tests may replace it.
class TNRouteToGoogleEarthExporter : public platform::Object
{
public:
    using ExportCallback = std::function<void(const platform::Error &error)>;

    // The vendor's identifiers of the two applications, tried in this order.
    static inline const QString GoogleEarthProBundleIdentifier = QStringLiteral("com.Google.GoogleEarthPro");
    static inline const QString GoogleEarthPlusBundleIdentifier = QStringLiteral("com.Google.GoogleEarthPlus");
    // The line colour: KML's alpha, blue, green, red.
    static inline const QString LineColor = QStringLiteral("99ffac59");

    static std::shared_ptr<TNRouteToGoogleEarthExporter> sharedTNRouteToGoogleEarthExporter();
    static void setSharedTNRouteToGoogleEarthExporter(const std::shared_ptr<TNRouteToGoogleEarthExporter> &exporter);

    ~TNRouteToGoogleEarthExporter() override = default;

    virtual bool isGoogleEarthInstalled() const;
    // Pro's identifier when it is installed, else Plus's, else none.
    QString installedGoogleEarthBundleIdentifier() const;

    // The KML of the track's points under the name, opened in Google Earth; false with the
    // error when no document results (fewer than one point), Google Earth is missing, the file
    // cannot be written or the launch is refused.
    virtual bool sendRouteToGoogleEarthWithName(const QString &name, const std::shared_ptr<GeoLocationTrack> &track,
                                                platform::Error *error);
    // The same for a stored route, named by its title.
    bool sendRouteToGoogleEarth(const std::shared_ptr<TNRoute> &route, platform::Error *error);
    // Writes the document as "<file name without extension>.kml" into the Google Earth folder,
    // replacing an older file of that name, and opens it there.
    bool sendDocumentToGoogleEarth(const platform::XMLDocument &xmlDocument, const QString &fileName,
                                   platform::Error *error);
    // Writes the route's KML to the path (extension "kml") on the background queue; the callback
    // gets the write error (none on success) on the main queue. A route without points writes
    // nothing and calls nothing back.
    void exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path, ExportCallback callback);

    std::optional<platform::XMLDocument> xmlDocumentForRoute(const std::shared_ptr<TNRoute> &route) const;
    // The skeleton with the name and the line colour, the track and the line appended to its
    // placemark; nothing without points or skeleton.
    std::optional<platform::XMLDocument> xmlDocumentWithName(const QString &name,
                                                             const QList<GeoLocationTrackPointPtr> &trackPoints) const;
    // "gx:Track": one "when" per point (the first point's time plus the point's duration), then
    // one "gx:coord" per point; nothing for no points.
    std::optional<platform::XMLElement> trackNodeForTrackPoints(const QList<GeoLocationTrackPointPtr> &trackPoints) const;
    // "LineString" with "tessellate" 1 and the points' "coordinates"; nothing for no points.
    std::optional<platform::XMLElement> lineStringNodeForTrackPoints(const QList<GeoLocationTrackPointPtr> &trackPoints) const;

    // The folder the files go to: "GoogleEarth" in the user's private runtime folder.
    static QString documentFolderPath();
    // The file of a name in that folder: path separators, control characters and leading dots
    // become "_", the name's own extension goes, "kml" comes; an empty name is "untitled".
    static QString documentPathForFileName(const QString &fileName);
};
