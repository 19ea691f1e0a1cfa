/*
 * Turns a track into a KML document, saves it in the cache folder and starts Google Earth on it.
 * sendRouteToGoogleEarthWithName runs the steps in order: refuse a missing or empty track, derive
 * the path, write the file, then find and launch the program. A step that fails sets the error and
 * ends the call, so the program is not started on a file that could not be written. The one piece
 * of shared state is the exporter instance, made on demand and replaceable.
 */
#include "TNRouteToGoogleEarthExporter.h"

#include "AppController.h"
#include "GeoLocationTrack.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Location.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace TNRouteToGoogleEarthExporterFiles {

// The static lives inside the function, so it is constructed at first use and does not depend on
// the initialization order of other files. Returning a reference lets the getter and the setter
// work on the same pointer.
std::shared_ptr<TNRouteToGoogleEarthExporter> &shared()
{
    static std::shared_ptr<TNRouteToGoogleEarthExporter> exporter;
    return exporter;
}

constexpr qsizetype MaximumFileNameLength = 120;

} // namespace TNRouteToGoogleEarthExporterFiles

using namespace TNRouteToGoogleEarthExporterFiles;

std::shared_ptr<TNRouteToGoogleEarthExporter> TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter()
{
    // A null exporter may be set: the next call then makes a new default one.
    if (!shared())
        shared() = std::make_shared<TNRouteToGoogleEarthExporter>();
    return shared();
}

void TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(
    const std::shared_ptr<TNRouteToGoogleEarthExporter> &exporter)
{
    shared() = exporter;
}

bool TNRouteToGoogleEarthExporter::isGoogleEarthInstalled() const
{
    return AppController::supportApplicationInstalled(GoogleEarthProgram);
}

QByteArray TNRouteToGoogleEarthExporter::kmlDataForTrack(const QString &name, const GeoLocationTrack &track)
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("kml"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    writer.writeStartElement(QStringLiteral("Document"));
    writer.writeTextElement(QStringLiteral("name"), name);
    writer.writeStartElement(QStringLiteral("Placemark"));
    writer.writeTextElement(QStringLiteral("name"), name);
    writer.writeStartElement(QStringLiteral("LineString"));
    writer.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
    QString coordinates;
    for (const platform::Location &location : track.locations()) {
        const auto c = location.coordinate();
        // KML wants longitude before latitude. asprintf formats in the C locale, so the decimal
        // separator is a point whatever the user's language; a comma would split the tuple
        // wrongly. Longitude 8.5, latitude 47.25 and altitude 400 give
        // "8.5000000,47.2500000,400.0".
        coordinates += QString::asprintf("%.7f,%.7f,%.1f\n", c.longitude, c.latitude, location.altitude());
    }
    writer.writeTextElement(QStringLiteral("coordinates"), coordinates);
    writer.writeEndElement(); // LineString
    writer.writeEndElement(); // Placemark
    writer.writeEndElement(); // Document
    writer.writeEndElement(); // kml
    writer.writeEndDocument();
    return data;
}

QString TNRouteToGoogleEarthExporter::kmlFilePathForName(const QString &name)
{
    // The route's name shows in Google Earth's places list; as a file name it may not leave the
    // folder or hide itself.
    QString fileName;
    // The cut counts UTF-16 units and affects the file name only; the document keeps the full
    // name. "Alps/Day 1" becomes "Alps_Day 1". Names that come out the same share one file, and
    // the later export replaces the earlier.
    for (const QChar c : name.left(MaximumFileNameLength)) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control || c.isNull())
            fileName += QLatin1Char('_');
        else
            fileName += c;
    }
    // One pass is enough, as the name then starts with an underscore: "..a" becomes "_.a".
    while (fileName.startsWith(QLatin1Char('.')))
        fileName.replace(0, 1, QLatin1Char('_'));
    if (fileName.trimmed().isEmpty())
        fileName = QStringLiteral("untitled");
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/GoogleEarth");
    return QDir(folder).filePath(fileName + QStringLiteral(".kml"));
}

bool TNRouteToGoogleEarthExporter::sendRouteToGoogleEarthWithName(const QString &name,
                                                                  const std::shared_ptr<GeoLocationTrack> &track,
                                                                  platform::Error *error)
{
    if (!track || track->isEmpty())
        return platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 512,
                                                                          QStringLiteral("The route has no track.")));
    const QString path = kmlFilePathForName(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray data = kmlDataForTrack(name, *track);
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed write leaves
    // an earlier file of that name as it was. The tests run left to right: commit is reached only
    // after the whole document was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        platform::Error failure = platform::Error::withDescription(platform::Error::CocoaDomain, 512, file.errorString());
        return platform::setError(error, failure);
    }
    const QString program = QStandardPaths::findExecutable(GoogleEarthProgram);
    HVTrace(QStringLiteral("open %1 in %2").arg(path, program));
    // The path is the program's one argument, never part of a command line a shell reads.
    if (program.isEmpty() || !QProcess::startDetached(program, {path}))
        return platform::setError(
            error, platform::Error::withDescription(platform::Error::CocoaDomain, 512,
                                                    QStringLiteral("Google Earth could not be started.")));
    // True means that the process was launched. It runs detached, so whether it could read the
    // file is not known here.
    return true;
}
