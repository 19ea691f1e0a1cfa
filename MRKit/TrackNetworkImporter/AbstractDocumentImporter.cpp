/*
 * Supplies what the importers share: a fallback instance, the choice of track points, the error
 * for missing positions and the loading of test files. The parsing and writing bodies here only
 * report and deliver no result, so a format's class has to override them. The test loaders build
 * on one another: xmlDocumentWithName parses what dataDocumentWithName reads from the path that
 * documentPathWithName resolves.
 */
#include "AbstractDocumentImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/FileData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

const QString MRDocumentImporterErrorDomain = QStringLiteral("com.halvern.moravelmini.importer");

namespace AbstractDocumentImporterFile {

const auto registration =
    platform::ClassRegistration<AbstractDocumentImporter>(QStringLiteral("AbstractDocumentImporter"));

// The folder of the test files, in the source tree this file was compiled from: the tests mirror
// the source folders.
QString unitTestDataFolder()
{
    const QFileInfo source(QString::fromUtf8(__FILE__));
    // The compiler cache writes the path relative to the build folder, where the programs' own
    // folder ("bin") lies.
    QDir sourceFolder = source.absoluteDir();
    // Example: with the program in /w/build/bin and a source path of
    // ../MRKit/TrackNetworkImporter, this gives /w/MRKit/TrackNetworkImporter, and the folder
    // below becomes /w/tests/MRKit/TrackNetworkImporter/UnitTestData. Without an application
    // object the program's folder is unknown, and the path stays relative to the working
    // directory.
    if (source.isRelative() && QCoreApplication::instance())
        sourceFolder = QDir(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../") + source.path()));
    return QDir::cleanPath(sourceFolder.absoluteFilePath(QStringLiteral("../../tests/MRKit/TrackNetworkImporter/UnitTestData")));
}

} // namespace AbstractDocumentImporterFile


AbstractDocumentImporter::~AbstractDocumentImporter() = default;

std::shared_ptr<AbstractDocumentImporter> AbstractDocumentImporter::sharedDocumentImporter()
{
    return sharedDocumentImporterWithFactory([] { return std::make_shared<AbstractDocumentImporter>(); });
}

// All callers share one slot. The first factory to complete fills it, and factories passed later
// are not run, so a second class coming here receives the first one's instance.
std::shared_ptr<AbstractDocumentImporter> AbstractDocumentImporter::sharedDocumentImporterWithFactory(
    const std::function<std::shared_ptr<AbstractDocumentImporter>()> &factory)
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    static std::once_flag once;
    static std::shared_ptr<AbstractDocumentImporter> shared;
    std::call_once(once, [&] { shared = factory(); });
    return shared;
}

// The block is not called here, so a caller that waits for it gets no answer from the base.
void AbstractDocumentImporter::parseRoutesFromData(const QByteArray &, const QString &,
                                                   const std::optional<platform::Date> &, const ParseBlock &)
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
}

std::optional<platform::XMLDocument> AbstractDocumentImporter::xmlDocumentWithLocations(const QList<platform::Location> &,
                                                                                        const QString &,
                                                                                        const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return std::nullopt;
}

// Example: times 10, 20, 15, 30 drop the 15 and return three points, since 3 > 4 / 2. Times 10,
// 900, 20, 30 accept only 10 and 900; 2 > 2 fails, and all four points return without times.
QList<platform::Location> AbstractDocumentImporter::sortedLocationsForLocations(const QList<platform::Location> &locations) const
{
    QList<platform::Location> accepted;
    accepted.reserve(locations.size());
    double lastTime = NoValue;
    for (qsizetype index = 0; index < locations.size(); ++index) {
        const platform::Location &location = locations.at(index);
        if (!location.timestamp())
            continue;
        const double time = location.timestamp()->timeIntervalSinceReferenceDate();
        // A timed first point is taken whatever its time, even one below NoValue. The strict
        // comparison drops points that repeat the last accepted time.
        if (index == 0 || time > lastTime) {
            accepted << location;
            lastTime = time;
        }
    }
    // Accepted in increasing time, so already in their sorted order.
    if (accepted.size() > locations.size() / 2)
        return accepted;
    // Reached when half or fewer were accepted, and for an empty list, which returns empty. Only
    // coordinate and altitude are passed on to the new locations.
    QList<platform::Location> untimed;
    untimed.reserve(locations.size());
    for (const platform::Location &location : locations)
        untimed << CLLocationAdditions::locationWithCoordinate2D(location.coordinate(), location.altitude());
    return untimed;
}

platform::Error AbstractDocumentImporter::makeErrorWithNoGPSCoordinates()
{
    return platform::Error::withDescription(MRDocumentImporterErrorDomain, 1, QStringLiteral("document contains no GPS Data"));
}

QString AbstractDocumentImporter::documentPathWithName(const QString &name)
{
    const QString path = name.startsWith(QLatin1Char('/')) ? name : QDir(AbstractDocumentImporterFile::unitTestDataFolder()).filePath(name);
    if (!QFileInfo::exists(path))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSFileManager.defaultManager fileExistsAtPath:path]")));
    return path;
}

std::optional<QByteArray> AbstractDocumentImporter::dataDocumentWithName(const QString &name)
{
    platform::Error error;
    // Read, not mapped: a test file on a medium that goes away must not take the process along.
    const QByteArray data = platform::FileData::read(documentPathWithName(name), &error);
    // Only a null array counts as a failure; an empty one that is not null is returned as data.
    if (data.isNull()) {
        HVLogError(error);
        return std::nullopt;
    }
    return data;
}

std::optional<platform::XMLDocument> AbstractDocumentImporter::xmlDocumentWithName(const QString &name)
{
    const std::optional<QByteArray> data = dataDocumentWithName(name);
    platform::Error error;
    platform::XMLDocument document = data ? platform::XMLDocument::fromData(*data, &error) : platform::XMLDocument();
    // Without data the read error has already been logged by dataDocumentWithName, so only a parse
    // error is logged here. Both cases then end in the report below.
    if (data && document.isNull())
        HVLogError(error);
    if (document.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlDoc")));
        return std::nullopt;
    }
    return document;
}
