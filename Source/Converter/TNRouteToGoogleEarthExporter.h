#pragma once

#include <QString>

#include <memory>

class GeoLocationTrack;
namespace platform {
class Error;
}

// Shows a track in Google Earth: the track is written as a KML file and the file handed to the
// program "google-earth-pro" found on the PATH, as its one argument. The shared exporter may be
// replaced (tests install their own).
class TNRouteToGoogleEarthExporter
{
public:
    static inline const QString GoogleEarthProgram = QStringLiteral("google-earth-pro");

    static std::shared_ptr<TNRouteToGoogleEarthExporter> sharedTNRouteToGoogleEarthExporter();
    static void setSharedTNRouteToGoogleEarthExporter(const std::shared_ptr<TNRouteToGoogleEarthExporter> &exporter);

    virtual ~TNRouteToGoogleEarthExporter() = default;

    virtual bool isGoogleEarthInstalled() const;
    // Writes the KML file (named after the track's name) into the application's cache and opens
    // it in Google Earth; false with the error when the file cannot be written or the program
    // not started.
    virtual bool sendRouteToGoogleEarthWithName(const QString &name, const std::shared_ptr<GeoLocationTrack> &track,
                                                platform::Error *error);

    // The KML document of the track: one placemark with the name and a line of its locations.
    static QByteArray kmlDataForTrack(const QString &name, const GeoLocationTrack &track);
    // The file the track of that name is written to.
    static QString kmlFilePathForName(const QString &name);
};
