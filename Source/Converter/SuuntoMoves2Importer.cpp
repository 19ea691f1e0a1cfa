#include "SuuntoMoves2Importer.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "SuuntoMovesImporter.h"
#include "XMLWorkoutReader.h"

#include "Bundle+MRKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

using platform::XMLElement;

namespace SuuntoMoves2ImporterFile {

constexpr double JoulesPerKilocalorie = 0.0002388458966275;
// 0 °C in kelvin.
constexpr double ZeroCelsius = 273.15;
constexpr double Pi = 3.141592653589793;

// Per second to per minute, rounded to a whole number.
double perMinute(double hertz)
{
    return hertz == 0 ? 0.0 : std::floor(hertz * 60.0 + 0.5);
}

} // namespace SuuntoMoves2ImporterFile


SuuntoMoves2Importer::SuuntoMoves2Importer(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter(controller, context)
{
}

QString SuuntoMoves2Importer::importPath()
{
    const QString support = MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main());
    if (support.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(support + QStringLiteral("/../Suunto/Moveslink2"));
    return QFileInfo(path).isDir() ? path : QString();
}

QString SuuntoMoves2Importer::preparedLogText(const QString &text)
{
    QString prepared = text;
    prepared.replace(QStringLiteral("?>"), QStringLiteral("?><moves2>"));
    return prepared + QStringLiteral("</moves2>");
}

void SuuntoMoves2Importer::finalizeImport()
{
    if (_endReported.exchange(true))
        return;
    AbstractHistoryImporter::finalizeImport();
}

void SuuntoMoves2Importer::loadList()
{
    if (!HVAssert(context().isValid()))
        return;
    // The newer program keeps its logs in the same shape of folder as the first.
    const QStringList files = context().toString() == Moveslink2Identifier
                                  ? SuuntoMovesImporter::logFilesInFolder(importPath())
                                  : QStringList{context().toString()};
    if (files.isEmpty()) {
        finalizeImport();
        return;
    }
    ItemList items = scheduledItems();
    for (const QString &path : files) {
        QFile file(path);
        // A log that cannot be read or parsed (one the program is still writing) is left out;
        // the other logs of the folder are listed all the same.
        if (!file.open(QIODevice::ReadOnly)) {
            HVTrace(QStringLiteral("unreadable log left out: %1 (%2)").arg(path, file.errorString()));
            continue;
        }
        const QByteArray data = file.readAll();
        const QString text = QByteArrayView(data).isValidUtf8() ? QString::fromUtf8(data) : QString::fromLatin1(data);
        // Parsed as characters: the declaration's encoding no longer applies to them.
        const platform::XMLDocument document = platform::XMLDocument::fromString(preparedLogText(text));
        if (document.isNull()) {
            HVTrace(QStringLiteral("unparsable log left out: %1").arg(path));
            continue;
        }
        const XMLElement root = document.rootElement();
        const XMLWorkoutReader reader(root);
        auto item = MRImportItem::importItem();
        item->setDate(reader.date(root, QStringLiteral("./header/DateTime")));
        item->setDecodeData(QVariant::fromValue(root));
        item->setXmlDocument(document);
        item->setIdentifier(QFileInfo(path).fileName());
        items.append(item);
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> SuuntoMoves2Importer::loadContentItem(const ItemPtr &item)
{
    if (!HVAssertNotNil(item))
        return std::nullopt;
    const XMLElement root = item->decodeData().value<XMLElement>();
    const auto date = item->date();
    // Decoding needs a start after the reference date: an undated log is listed, not read.
    if (root.isNull() || !date || date->timeIntervalSinceReferenceDate() <= 0)
        return std::nullopt;
    const XMLWorkoutReader reader(root);
    platform::Error error;
    const XMLElement header = reader.element(root, QStringLiteral("./header"));
    const XMLElement samples = reader.element(root, QStringLiteral("./Samples"));
    if (header.isNull() || samples.isNull())
        return std::nullopt;
    const auto workout = decodeWotkoutFromHeaderNode(header, &error);
    const auto points = unarchiveWorkoutPointsFromSamplesNode(samples, &error);
    if (!workout || points.isEmpty())
        return std::nullopt;
    workout->setWorkoutPoints(points);
    workout->updateDistanceForWorkoutPoints();
    if (!(workout->duration() >= XMLWorkoutReader::MinimumWorkoutDuration) || !workout->hasDistance())
        return std::nullopt;
    return XMLWorkoutReader::importResultForWorkout(workout);
}

std::shared_ptr<MRWorkout> SuuntoMoves2Importer::decodeWotkoutFromHeaderNode(const XMLElement &header,
                                                                             platform::Error *error) const
{
    if (!HVAssert(!header.isNull()) || !HVAssertNotNil(error))
        return nullptr;
    const XMLWorkoutReader reader(header);
    auto workout = MRWorkout::workout();
    const auto apply = [](double value, auto setter) {
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    const auto number = [&](const char *path) { return reader.number(header, QString::fromLatin1(path)); };
    apply(number("./Duration"), [&](double v) { workout->setDuration(v); });
    apply(number("./Ascent"), [&](double v) { workout->setAscent(v); });
    apply(number("./Descent"), [&](double v) { workout->setDescent(v); });
    apply(number("./Speed/Avg"), [&](double v) { workout->setAvgSpeed(v); });
    apply(number("./Speed/Max"), [&](double v) { workout->setMaxSpeed(v); });
    apply(caloriesForXPath(reader, header, QStringLiteral("./Energy")), [&](double v) { workout->setCalories(v); });
    apply(number("./Distance"), [&](double v) { workout->setDistance(v); });
    apply(heartrateForXPath(reader, header, QStringLiteral("./HR/Avg")), [&](double v) { workout->setAvgHeartRate(v); });
    apply(heartrateForXPath(reader, header, QStringLiteral("./HR/Max")), [&](double v) { workout->setMaxHeartRate(v); });
    apply(cadenceForXPath(reader, header, QStringLiteral("./Cadence/Avg")), [&](double v) { workout->setAvgCadence(v); });
    apply(cadenceForXPath(reader, header, QStringLiteral("./Cadence/Max")), [&](double v) { workout->setMaxCadence(v); });
    workout->setSportActivity(sportActivityTypeForXPath(reader, header, QStringLiteral("ActivityType")));
    return workout;
}

MRTrack::TrackPoints SuuntoMoves2Importer::unarchiveWorkoutPointsFromSamplesNode(const XMLElement &samples,
                                                                                 platform::Error *error) const
{
    MRTrack::TrackPoints points;
    if (!HVAssert(!samples.isNull()) || !HVAssertNotNil(error))
        return points;
    const XMLWorkoutReader reader(samples);
    std::shared_ptr<MRWorkoutPoint> pending;
    for (const XMLElement &sample : reader.elements(samples, QStringLiteral("Sample"))) {
        auto point = MRWorkoutPoint::workoutPoint();
        const XMLWorkoutReader::Children values = reader.children(sample);
        const auto apply = [](double value, auto setter) {
            if (XMLWorkoutReader::isPresent(value))
                setter(value);
        };
        const double time = XMLWorkoutReader::timeIntervalOf(XMLWorkoutReader::dateFromText(values.text(QStringLiteral("UTC"))));
        apply(time, [&](double v) { point->setTime(v); });
        apply(values.number(QStringLiteral("Altitude")), [&](double v) { point->setAltitude(v); });
        apply(values.number(QStringLiteral("GPSAltitude")), [&](double v) { point->setAltitude(v); });
        apply(values.number(QStringLiteral("Speed")), [&](double v) { point->setSpeed(v); });
        apply(values.number(QStringLiteral("GPSSpeed")), [&](double v) { point->setSpeed(v); });
        const double latitude = coordinateForXPath(reader, sample, QStringLiteral("Latitude"));
        const bool hasLatitude = XMLWorkoutReader::isLatitude(latitude);
        if (hasLatitude)
            point->setLatitude(latitude);
        const double longitude = coordinateForXPath(reader, sample, QStringLiteral("Longitude"));
        if (XMLWorkoutReader::isLongitude(longitude))
            point->setLongitude(longitude);
        if (const auto heartRate = XMLWorkoutReader::countValue(heartrateForXPath(reader, sample, QStringLiteral("HR"))))
            point->setHeartRate(*heartRate);
        if (const auto cadence = XMLWorkoutReader::countValue(cadenceForXPath(reader, sample, QStringLiteral("Cadence"))))
            point->setCadence(*cadence);
        apply(temperatureForXPath(reader, sample, QStringLiteral("Temperature")), [&](double v) { point->setTemperature(v); });

        if (hasLatitude) {
            // A positioned sample takes what it lacks from the unpositioned one before it.
            if (pending) {
                point->supplementWith(pending.get());
                pending.reset();
            }
            points.append(point);
        } else if (point->heartRate() != 0) {
            pending = point;
        } else if (point->temperature() != MRWorkoutPoint::NoTemperature) {
            pending = point;
        }
    }
    return points;
}

double SuuntoMoves2Importer::caloriesForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                              const QString &path)
{
    const double joules = reader.number(node, path);
    return joules == 0 ? 0.0 : std::floor(joules * SuuntoMoves2ImporterFile::JoulesPerKilocalorie);
}

double SuuntoMoves2Importer::heartrateForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                               const QString &path)
{
    return SuuntoMoves2ImporterFile::perMinute(reader.number(node, path));
}

double SuuntoMoves2Importer::cadenceForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                             const QString &path)
{
    return SuuntoMoves2ImporterFile::perMinute(reader.number(node, path));
}

double SuuntoMoves2Importer::temperatureForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                                 const QString &path)
{
    const double kelvin = reader.number(node, path);
    return kelvin == 0 ? 0.0 : kelvin - SuuntoMoves2ImporterFile::ZeroCelsius;
}

double SuuntoMoves2Importer::coordinateForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                                const QString &path)
{
    const double radians = reader.number(node, path);
    return radians == 0 ? 0.0 : radians * 180.0 / SuuntoMoves2ImporterFile::Pi;
}

std::uint64_t SuuntoMoves2Importer::sportActivityTypeForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                                              const QString &path)
{
    const double value = reader.number(node, path);
    const qint64 type = std::fabs(value) < 1e15 ? qint64(value) : 0;
    switch (type) {
    case 6:
        return 8;
    case 74:
        return 12;
    case 79:
        return 0;
    default:
        return 3;
    }
}
