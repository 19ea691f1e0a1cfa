/*
 * Builds a KML document from a route or track and either opens it in Google Earth or writes it to
 * a chosen path. Both kinds of input meet in xmlDocumentWithName, which makes two views of the
 * same points, a timed track and a line, and hangs them into a skeleton read from the bundle. A
 * document that cannot be made comes back as nullopt: the send methods turn that into an error,
 * while exportRoute returns without calling back. The only state kept between calls is the shared
 * exporter, guarded by a mutex.
 */
#include "TNRouteToGoogleEarthExporter.h"

#include "Date+ISO8601.h"
#include "Error+TBExtensions.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "TNRoute.h"
#include "XMLElement+HVKitAdditions.h"

#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace TNRouteToGoogleEarthExporterFile {

// Both tokens must match the text of the skeleton. One that the skeleton lacks raises no error:
// the replacement finds nothing and the document is still made.
const QString NameToken = QStringLiteral("NAME_TOKEN");
const QString LineColorToken = QStringLiteral("LINECOLOR_TOKEN");
// Evaluated from the document node, so "kml" has to be the root element. Only the first match
// receives the track and the line.
const QString PlacemarkPath = QStringLiteral("./kml/Document/Placemark");
// Counted in UTF-16 units of the given name before cleaning; the ".kml" added at the end comes on
// top of it.
constexpr qsizetype MaximumFileNameLength = 120;

std::mutex &sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference so that callers can fill or replace the slot; hold sharedMutex for as long
// as the reference is used.
std::shared_ptr<TNRouteToGoogleEarthExporter> &shared()
{
    static std::shared_ptr<TNRouteToGoogleEarthExporter> exporter;
    return exporter;
}

// Makes an error for a step that failed without supplying one; the context names the step.
platform::Error operationFailed(const QString &origin, const QString &context)
{
    return TBExtensions::ensureError(platform::Error(), origin, context);
}

// The time of a point: the first point's time (the reference date when it has none) plus the
// point's seconds since then.
platform::Date dateOfPoint(const platform::Date &start, const GeoLocationTrackPoint &point)
{
    return start.addingTimeInterval(point.duration());
}

// Gives an empty string both when the bundle has no skeleton and when it cannot be read, so the
// caller needs a single test.
QString skeletonText()
{
    const QString path = platform::Bundle::named(QStringLiteral("MRKit")).pathForResource(QStringLiteral("template-trk"),
                                                                                          QStringLiteral("kml"));
    if (path.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("path")));
        return {};
    }
    const QByteArray data = platform::FileData::read(path);
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

} // namespace TNRouteToGoogleEarthExporterFile

namespace earthFile = TNRouteToGoogleEarthExporterFile;

// Creates the exporter on first use. The returned pointer is copied while the lock is still held,
// so a replacement on another thread cannot interfere with the copy.
std::shared_ptr<TNRouteToGoogleEarthExporter> TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter()
{
    const std::lock_guard lock(earthFile::sharedMutex());
    if (!earthFile::shared())
        earthFile::shared() = std::make_shared<TNRouteToGoogleEarthExporter>();
    return earthFile::shared();
}

// Setting null is allowed: the next call of the getter then makes a fresh exporter. Callers that
// already hold the old one keep it alive.
void TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(
    const std::shared_ptr<TNRouteToGoogleEarthExporter> &exporter)
{
    const std::lock_guard lock(earthFile::sharedMutex());
    earthFile::shared() = exporter;
}

// ---- Finding Google Earth ----

bool TNRouteToGoogleEarthExporter::isGoogleEarthInstalled() const
{
    return !installedGoogleEarthBundleIdentifier().isEmpty();
}

// The workspace is asked anew on each call, so an application installed while the program runs is
// found at the next attempt.
QString TNRouteToGoogleEarthExporter::installedGoogleEarthBundleIdentifier() const
{
    const platform::Workspace &workspace = platform::Workspace::sharedWorkspace();
    for (const QString &identifier : {GoogleEarthProBundleIdentifier, GoogleEarthPlusBundleIdentifier}) {
        if (!workspace.fullPathForApplicationWithBundleIdentifier(identifier).isEmpty())
            return identifier;
    }
    return {};
}

// ---- Sending ----

bool TNRouteToGoogleEarthExporter::sendRouteToGoogleEarthWithName(const QString &name,
                                                                  const std::shared_ptr<GeoLocationTrack> &track,
                                                                  platform::Error *error)
{
    HVEnsureNotNil(name);
    HVEnsureNotNil(track);
    // The check above only reports a null track and execution goes on; the condition here keeps it
    // from being dereferenced and leads to the error below.
    const auto document = track ? xmlDocumentWithName(name, track->trackPoints()) : std::nullopt;
    if (!document)
        return platform::setError(error, earthFile::operationFailed(TB_ERROR_ORIGIN, QStringLiteral("xmlDocumentForRoute")));
    return sendDocumentToGoogleEarth(*document, name, error);
}

bool TNRouteToGoogleEarthExporter::sendRouteToGoogleEarth(const std::shared_ptr<TNRoute> &route, platform::Error *error)
{
    HVEnsureNotNil(route);
    const auto document = route ? xmlDocumentForRoute(route) : std::nullopt;
    if (!document)
        return platform::setError(error, earthFile::operationFailed(TB_ERROR_ORIGIN, QStringLiteral("xmlDocumentForRoute")));
    return sendDocumentToGoogleEarth(*document, route->title(), error);
}

bool TNRouteToGoogleEarthExporter::sendDocumentToGoogleEarth(const platform::XMLDocument &xmlDocument,
                                                             const QString &fileName, platform::Error *error)
{
    // Looked up before anything touches the disk, so without Google Earth no folder or file is
    // left behind.
    const QString identifier = installedGoogleEarthBundleIdentifier();
    if (identifier.isEmpty())
        return platform::setError(error, earthFile::operationFailed(TB_ERROR_ORIGIN, QStringLiteral("isGoogleEarthInstalled")));
    const QString folder = documentFolderPath();
    // The folder is the user's alone: nobody else can put a file or a link where ours go.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return platform::setError(error, platform::Error(platform::Error::CocoaDomain, 512,
                                                         {{platform::Error::LocalizedDescriptionKey,
                                                           QStringLiteral("The folder could not be made")},
                                                          {platform::Error::FilePathKey, folder}}));
    }
    // The path lies directly inside the folder just made, because the cleaned name holds no
    // separators.
    const QString path = documentPathForFileName(fileName);
    platform::Error writeError;
    if (!platform::FileData::writeAtomically(xmlDocument.XMLData(platform::XMLDocument::Layout::Pretty), path, &writeError))
        return platform::setError(error, writeError);
    HVTrace(QStringLiteral("open %1 with %2").arg(path, identifier));
    if (!platform::Workspace::sharedWorkspace().openURLs({QUrl::fromLocalFile(path)}, identifier))
        return platform::setError(error, earthFile::operationFailed(TB_ERROR_ORIGIN, QStringLiteral("sendDocumentToGoogleEarth")));
    return true;
}

void TNRouteToGoogleEarthExporter::exportRoute(const std::shared_ptr<TNRoute> &route, const QString &path,
                                               ExportCallback callback)
{
    HVEnsureNotNil(route);
    HVEnsureNotNil(path);
    HVEnsureNotNil(callback);
    // A different extension is reported but does not stop the export; the file still goes to the
    // path as given.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("kml"))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[path.pathExtension.lowercaseString isEqualToString:@\"kml\"]")));
    const auto document = route ? xmlDocumentForRoute(route) : std::nullopt;
    if (!document)
        return;
    // Serialised here on the calling thread, so the background block carries only bytes and a path
    // and never touches the route or the document.
    const QByteArray data = document->XMLData(platform::XMLDocument::Layout::Pretty);
    // Shared by both blocks: the background block fills it and the completion block reads it
    // afterwards. A local variable would be gone by then, as this method returns at once.
    auto writeError = std::make_shared<platform::Error>();
    HVDispatchInBackground([data, path, writeError] { platform::FileData::writeAtomically(data, path, writeError.get()); },
                           [callback, writeError] {
                               if (callback)
                                   callback(*writeError);
                           });
}

// ---- Documents ----

std::optional<platform::XMLDocument> TNRouteToGoogleEarthExporter::xmlDocumentForRoute(const std::shared_ptr<TNRoute> &route) const
{
    if (!HVEnsureNotNil(route))
        return std::nullopt;
    // Tested before the title and track are read, so nothing is asked of a disposed route.
    if (route->isDisposed()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(route.isDisposed)")));
        return std::nullopt;
    }
    // A route without a track passes an empty list, which xmlDocumentWithName answers with nullopt
    // just as for a track without points.
    const auto track = route->track();
    return xmlDocumentWithName(route->title(), track ? track->trackPoints() : QList<GeoLocationTrackPointPtr>());
}

std::optional<platform::XMLDocument> TNRouteToGoogleEarthExporter::xmlDocumentWithName(
    const QString &name, const QList<GeoLocationTrackPointPtr> &trackPoints) const
{
    // Made first, so a list without points ends here before the skeleton is loaded and parsed.
    const auto trackNode = trackNodeForTrackPoints(trackPoints);
    const auto lineNode = lineStringNodeForTrackPoints(trackPoints);
    if (!trackNode || !lineNode)
        return std::nullopt;
    QString text = earthFile::skeletonText();
    if (text.isEmpty())
        return std::nullopt;
    // The colour can be put into the raw text before parsing because it is a fixed run of
    // hexadecimal digits and cannot disturb the markup.
    text.replace(earthFile::LineColorToken, LineColor);
    platform::Error error;
    platform::XMLDocument document = platform::XMLDocument::fromString(text, &error);
    if (document.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlDocument")));
        return std::nullopt;
    }
    // The name is set as the text of the elements that hold the token: whatever it holds, it
    // reads back as the same text and adds no markup.
    const QList<platform::XMLNode> named =
        document.nodesForXPath(QStringLiteral("//*[not(*) and contains(text(), '%1')]").arg(earthFile::NameToken));
    // Only the token is exchanged and the text around it stays: "NAME_TOKEN track" with the name
    // "A & B" becomes "A & B track".
    for (platform::XMLNode node : named)
        node.setStringValue(node.stringValue().replace(earthFile::NameToken, name));
    const QList<platform::XMLNode> placemarks = document.nodesForXPath(earthFile::PlacemarkPath);
    if (placemarks.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("placemark")));
        return std::nullopt;
    }
    platform::XMLElement placemark = placemarks.first().toElement();
    placemark.addChild(*trackNode);
    placemark.addChild(*lineNode);
    return document;
}

// Null points are skipped in both loops alike, so the nth "when" belongs to the nth "gx:coord"; a
// filter added to one loop must be added to the other. A list holding nothing but null points
// still gives an element, only without children.
std::optional<platform::XMLElement> TNRouteToGoogleEarthExporter::trackNodeForTrackPoints(
    const QList<GeoLocationTrackPointPtr> &trackPoints) const
{
    if (trackPoints.isEmpty())
        return std::nullopt;
    platform::XMLElement track = platform::XMLNode::elementWithName(QStringLiteral("gx:Track"));
    // The time base for the whole track. With a first timestamp of 10:00:00, a point whose
    // duration is 90 gets 10:01:30. If the first point is null or has no timestamp, the reference
    // date is the base and only the spacing of the times is meaningful.
    const platform::Date start =
        trackPoints.first() ? trackPoints.first()->location().timestamp().value_or(platform::Date()) : platform::Date();
    // All times come first and all coordinates after them, as gx:Track expects, hence two passes
    // over the points.
    for (const GeoLocationTrackPointPtr &point : trackPoints) {
        if (point)
            HVKitAdditions::addChildWithName(track, QStringLiteral("when"), ISO8601::asUTCString(earthFile::dateOfPoint(start, *point)));
    }
    for (const GeoLocationTrackPointPtr &point : trackPoints) {
        if (!point)
            continue;
        const CLLocationCoordinate2D coordinate = point->location().coordinate();
        // KML wants longitude before latitude. Longitude 11.25, latitude 47.5 and altitude 800
        // give "11.250000 47.500000 800.000000"; without an altitude the third number is left out.
        QString text = QString::asprintf("%f %f", coordinate.longitude, coordinate.latitude);
        if (point->hasAltitude())
            text += QString::asprintf(" %f", point->altitude());
        HVKitAdditions::addChildWithName(track, QStringLiteral("gx:coord"), text);
    }
    return track;
}

std::optional<platform::XMLElement> TNRouteToGoogleEarthExporter::lineStringNodeForTrackPoints(
    const QList<GeoLocationTrackPointPtr> &trackPoints) const
{
    if (trackPoints.isEmpty())
        return std::nullopt;
    platform::XMLElement line = platform::XMLNode::elementWithName(QStringLiteral("LineString"));
    // Tells Google Earth to let the line follow the terrain instead of cutting straight through
    // it.
    HVKitAdditions::addChildWithName(line, QStringLiteral("tessellate"), QStringLiteral("1"));
    QStringList coordinates;
    coordinates.reserve(trackPoints.size());
    for (const GeoLocationTrackPointPtr &point : trackPoints) {
        if (!point)
            continue;
        const CLLocationCoordinate2D coordinate = point->location().coordinate();
        // The same point is written here with commas, "11.250000,47.500000,800.000000", because
        // spaces separate the points. A missing altitude becomes 0, so each tuple has three
        // numbers.
        coordinates.append(QString::asprintf("%f,%f,%f", coordinate.longitude, coordinate.latitude,
                                             point->hasAltitude() ? point->altitude() : 0.0));
    }
    HVKitAdditions::addChildWithName(line, QStringLiteral("coordinates"), coordinates.join(QLatin1Char(' ')));
    return line;
}

// ---- Files ----

QString TNRouteToGoogleEarthExporter::documentFolderPath()
{
    // The runtime folder is the user's own (mode 0700); Qt makes a private one under the
    // temporary folder where the session has none.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir(base).filePath(QStringLiteral("GoogleEarth"));
}

// For example "../a.gpx" becomes ".._a.gpx", then "___a.gpx", then "___a" and finally "___a.kml".
// Different names can end in the same file: "a/b" and "a_b" both give "a_b.kml", and the later one
// replaces the earlier.
QString TNRouteToGoogleEarthExporter::documentPathForFileName(const QString &fileName)
{
    QString cleaned;
    for (const QChar c : fileName.left(earthFile::MaximumFileNameLength)) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control || c.isNull())
            cleaned += QLatin1Char('_');
        else
            cleaned += c;
    }
    // A leading dot would hide the file, and ".." would name the folder above.
    for (qsizetype i = 0; i < cleaned.size() && cleaned.at(i) == QLatin1Char('.'); ++i)
        cleaned[i] = QLatin1Char('_');
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "Tour.2.gpx" keeps "Tour.2". The test also covers a name
    // without a dot, where the index is -1.
    if (dot > 0)
        cleaned.truncate(dot);
    // Trimming serves the test alone, so a name of nothing but spaces becomes "untitled" while
    // spaces around other names are kept.
    if (cleaned.trimmed().isEmpty())
        cleaned = QStringLiteral("untitled");
    return QDir(documentFolderPath()).filePath(cleaned + QStringLiteral(".kml"));
}
