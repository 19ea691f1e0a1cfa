/*
 * Lists the "Move" elements of log files as import items and later turns one item at a time into a
 * workout with laps. loadList() stores the element, its document and its start date in the item,
 * and loadContentItem() works from that item alone, without opening the file again. Header values
 * fill the workout, the sample series become points by their index, and the marks become laps laid
 * end to end; points and laps count from the same start time. Apart from this, a settings step
 * edits the synchronisation program's file, directly or through an importer installed in a
 * process-wide slot.
 */
#include "SuuntoMovesImporter.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "XMLWorkoutReader.h"

#include "Bundle+MRKitAdditions.h"
#include "Converter/MRGPXExchange.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

using platform::XMLElement;

namespace SuuntoMovesImporterShared {

// The value that stands for no value.
constexpr double UnsetValue = -9999999.999999;

// The reference lets the getter and the setter work on one slot. As a function-local static it is
// created empty on the first call, so it does not depend on the initialisation order of other
// statics.
std::shared_ptr<SuuntoMovesImporter> &importer()
{
    static std::shared_ptr<SuuntoMovesImporter> installed;
    return installed;
}

// A whole number of a series: the fraction cut off, anything else 0.
double wholeNumber(const QString &text)
{
    const double value = XMLWorkoutReader::numberFromText(text);
    // The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly. NaN fails the comparison and so gives 0 as well. 12.9 becomes 12 and -3.7 becomes
    // -3, since trunc cuts towards zero.
    return std::fabs(value) < 9.0e15 ? std::trunc(value) : 0.0;
}

// Hours, minutes and seconds in whole seconds; 0 for anything else.
double wholeClockSeconds(const QString &text)
{
    // Rounds down, so 90.8 seconds count as 90.
    return std::floor(XMLWorkoutReader::secondsFromClockText(text));
}

} // namespace SuuntoMovesImporterShared


SuuntoMovesImporter::SuuntoMovesImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter(controller, context)
{
}

std::shared_ptr<SuuntoMovesImporter> SuuntoMovesImporter::sharedImporter()
{
    return SuuntoMovesImporterShared::importer();
}

// The slot shares ownership of the importer until it is replaced. Passing null empties it, after
// which configureUploadSettings() edits the settings file itself again.
void SuuntoMovesImporter::setSharedImporter(const std::shared_ptr<SuuntoMovesImporter> &importer)
{
    SuuntoMovesImporterShared::importer() = importer;
}

QString SuuntoMovesImporter::importPath()
{
    const QString support = MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main());
    // With an empty support folder the path below would become "/Suunto/Moveslink" at the root of
    // the file system.
    if (support.isEmpty())
        return QString();
    // cleanPath() resolves the ".." in the text alone: "/data/Support/App" leads to
    // "/data/Support/Suunto/Moveslink". The application's own folder therefore need not exist.
    const QString path = QDir::cleanPath(support + QStringLiteral("/../Suunto/Moveslink"));
    // The callers test the result with isNull(), so a missing folder has to give a null string.
    return QFileInfo(path).isDir() ? path : QString();
}

void SuuntoMovesImporter::configureUploadSettings()
{
    // An installed importer replaces the step completely: the edit below is not run in addition,
    // even if the importer changes nothing.
    if (const auto importer = sharedImporter()) {
        importer->configureImporterUploadSettings();
        return;
    }
    const QString folder = importPath();
    if (!folder.isNull())
        configureSettingsFile(QDir(folder).filePath(QStringLiteral("Settings.xml")));
}

// Virtual, so that an installed subclass can put its own step here. It edits the file directly
// because configureUploadSettings() would call straight back into this method while an importer is
// installed, without end.
void SuuntoMovesImporter::configureImporterUploadSettings()
{
    const QString folder = importPath();
    if (!folder.isNull())
        configureSettingsFile(QDir(folder).filePath(QStringLiteral("Settings.xml")));
}

bool SuuntoMovesImporter::configureSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    // Bytes that are not UTF-8 would turn into replacement characters when decoded and be written
    // back damaged, so such a file is left untouched.
    if (data.isEmpty() || !QByteArrayView(data).isValidUtf8())
        return false;
    // A plain text edit, as the program writes the file: only these two values change.
    QString text = QString::fromUtf8(data);
    // Matches the exact spelling, with double quotes and no blanks around the equals sign. A value
    // that is already "0" stays as it is, which makes repeated runs harmless to the text.
    text.replace(QStringLiteral("removeTemporaryFiles=\"1\""), QStringLiteral("removeTemporaryFiles=\"0\""));
    text.replace(QStringLiteral("removeLogs=\"1\""), QStringLiteral("removeLogs=\"0\""));
    // The file is written even when neither value was found, so the answer tells whether the write
    // worked, not whether a setting changed.
    return platform::FileData::writeAtomically(text.toUtf8(), path);
}

QStringList SuuntoMovesImporter::logFilesInFolder(const QString &folder)
{
    QStringList files;
    // QDir takes an empty path for the current directory, so a null folder must be stopped here or
    // unrelated files would be listed. With NoSort the order of the logs is not fixed.
    const QStringList names = folder.isNull() ? QStringList() : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = QDir(folder).filePath(name);
        const QString extension = QFileInfo(path).suffix();
        // The comparison is case-sensitive and allows just these two spellings; a name ending in
        // ".Xml" is passed over.
        if (extension != QLatin1String("XML") && extension != QLatin1String("xml"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        // A search in the raw bytes, which needs no parsing. The open tag without its closing
        // bracket also matches an element with attributes.
        if (QByteArrayView(data).isValidUtf8() && data.contains("<Samples"))
            files.append(path);
    }
    return files;
}

void SuuntoMovesImporter::loadList()
{
    if (!HVAssert(context().isValid()))
        return;
    // A single path is taken as given, without the name and content checks of logFilesInFolder().
    // The list can therefore be empty only when the whole folder was asked for.
    const QStringList files = context().toString() == MoveslinkIdentifier ? logFilesInFolder(importPath())
                                                                          : QStringList{context().toString()};
    if (files.isEmpty()) {
        finalizeImport();
        return;
    }
    // New items are appended to those already scheduled, and the combined list is stored at the
    // end.
    ItemList items = scheduledItems();
    for (const QString &path : files) {
        QFile file(path);
        // A log that cannot be read or parsed (one the program is still writing) is left out;
        // the other logs of the folder are listed all the same.
        if (!file.open(QIODevice::ReadOnly)) {
            HVTrace(QStringLiteral("unreadable log left out: %1 (%2)").arg(path, file.errorString()));
            continue;
        }
        const platform::XMLDocument document = platform::XMLDocument::fromData(file.readAll());
        if (document.isNull()) {
            HVTrace(QStringLiteral("unparsable log left out: %1").arg(path));
            continue;
        }
        const XMLWorkoutReader reader(document.rootElement());
        const QString fileName = QFileInfo(path).fileName();
        // Counts from the start again in each log, and the increment comes before use: the second
        // move of "log.xml" gets the identifier "log.xml#2".
        int index = 0;
        for (const XMLElement &session : reader.descendants(document.documentNode(), QStringLiteral("Move"))) {
            auto item = MRImportItem::importItem();
            // May be empty. The session is listed all the same, but loadContentItem() will not
            // decode it.
            item->setDate(unarchiveDateFromXMLDocument(document, session));
            // The element and its document both go into the item because the local document ends
            // with this pass of the loop, while decoding happens later.
            item->setDecodeData(QVariant::fromValue(session));
            item->setXmlDocument(document);
            item->setIdentifier(QStringLiteral("%1#%2").arg(fileName).arg(++index));
            items.append(item);
        }
    }
    setScheduledItems(items);
    addRouteItems(items);
}

void SuuntoMovesImporter::finalizeImport()
{
    // exchange() reads and sets the flag in one atomic step, so when two calls meet, even on
    // different threads, one alone reaches the base class. The flag is not reset, so an importer
    // object reports one end in its lifetime.
    if (_endReported.exchange(true))
        return;
    AbstractHistoryImporter::finalizeImport();
}

std::optional<platform::Date> SuuntoMovesImporter::unarchiveDateFromXMLDocument(const platform::XMLDocument &document,
                                                                                const XMLElement &session) const
{
    if (!HVAssert(!document.isNull()) || !HVAssert(!session.isNull()))
        return std::nullopt;
    const XMLWorkoutReader reader(session);
    // The zone belongs to the whole file and is read from its root, whereas the time comes from
    // the session's own header.
    const XMLElement root = reader.element(document.documentNode(), QStringLiteral("./MovesCount"));
    const QString zone = XMLWorkoutReader::attributeText(root, QStringLiteral("TimeZone"));
    // Without an offset the header's time names no definite instant, so no date is guessed. With
    // an offset of +02:00, a header time of 10:00:00 means 08:00:00 UTC.
    if (zone.isEmpty())
        return std::nullopt;
    // The header's time and the file's numeric offset read as one date.
    return XMLWorkoutReader::dateFromText(reader.text(session, QStringLiteral("./Header/Time")) + zone);
}

double SuuntoMovesImporter::unarchiveSampleRateFromSessionHeaderNode(const XMLElement &session) const
{
    if (!HVAssert(!session.isNull()))
        return 0;
    // The callers set different limits: the points need a value above 0 as their spacing, the
    // workout needs at least 1.
    return XMLWorkoutReader(session).number(session, QStringLiteral("./Header/SampleRate"));
}

QList<double> SuuntoMovesImporter::unarchiveSamplesForXPath(const QString &path, const XMLElement &session) const
{
    QList<double> values;
    if (!HVAssert(!session.isNull()))
        return values;
    // The position in the list is the sample's position in time. Empty pieces are skipped so that
    // a double blank does not shift later samples, and a piece that gives no usable number is kept
    // as 0 for the same reason. "12  13.7" gives 12 and 13.
    const QString text = XMLWorkoutReader(session).text(session, path);
    for (const QString &piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.append(SuuntoMovesImporterShared::wholeNumber(piece));
    return values;
}

std::optional<double> SuuntoMovesImporter::unarchiveTemperatureHeaderNode(const XMLElement &session) const
{
    const QList<double> temperatures = unarchiveSamplesForXPath(QStringLiteral("./Samples/Temperature"), session);
    // Also keeps the division below from dividing by zero.
    if (temperatures.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double value : temperatures)
        sum += value;
    // The samples have already lost their fractions, but the mean keeps its own: 20.9 and 21.9 are
    // read as 20 and 21 and give 20.5.
    return sum / double(temperatures.size());
}

MRTrack::TrackPoints SuuntoMovesImporter::unarchiveWorkoutPointsFromSessionNode(const XMLElement &session,
                                                                               double startTime) const
{
    MRTrack::TrackPoints points;
    const double rate = unarchiveSampleRateFromSessionHeaderNode(session);
    if (!HVAssert(startTime > 0) || !HVAssert(rate > 0))
        return points;
    const QList<double> altitudes = unarchiveSamplesForXPath(QStringLiteral("./Samples/Altitude"), session);
    const QList<double> cadences = unarchiveSamplesForXPath(QStringLiteral("./Samples/Cadence"), session);
    const QList<double> distances = unarchiveSamplesForXPath(QStringLiteral("./Samples/Distance"), session);
    const QList<double> heartRates = unarchiveSamplesForXPath(QStringLiteral("./Samples/HR"), session);
    const QList<double> temperatures = unarchiveSamplesForXPath(QStringLiteral("./Samples/Temperature"), session);
    // The longest series decides the number of points. With three altitudes and five heart rates
    // there are five points, the last two without an altitude being set. If all series are empty,
    // so is the result.
    const qsizetype count = std::max({altitudes.size(), cadences.size(), distances.size(), heartRates.size(), temperatures.size()});
    points.reserve(count);
    // Running total of the steps: 0, 5 and 6 give the points 0, 5 and 11. When the distance series
    // ends early, the remaining points keep the last total.
    double distance = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // The distance series holds the steps between samples.
        if (i < distances.size())
            distance += distances.at(i);
        auto point = MRWorkoutPoint::workoutPoint();
        point->setDistance(distance);
        // Computed from the index instead of added up, so rounding errors do not gather over a
        // long session. With a start of 1000 and a rate of 10, the third point lies at 1020.
        point->setTime(startTime + double(i) * rate);
        if (i < altitudes.size())
            point->setAltitude(altitudes.at(i));
        if (i < cadences.size())
            point->setCadence(XMLWorkoutReader::countValue(cadences.at(i)).value_or(0));
        if (i < heartRates.size())
            point->setHeartRate(XMLWorkoutReader::countValue(heartRates.at(i)).value_or(0));
        if (i < temperatures.size())
            point->setTemperature(temperatures.at(i));
        points.append(point);
    }
    return points;
}

QList<std::shared_ptr<MRWorkoutLap>> SuuntoMovesImporter::unarchiveLapsFromSessionNode(const XMLElement &session,
                                                                                      double startTime) const
{
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    if (!HVAssert(!session.isNull()) || !HVAssert(startTime > 0))
        return laps;
    const XMLWorkoutReader reader(session);
    const QList<XMLElement> marks = reader.descendants(session, QStringLiteral("Mark"));
    // Start and distance are carried from lap to lap, so the marks must be handled in their order
    // in the file.
    double start = startTime;
    double distance = 0;
    for (const XMLElement &mark : marks) {
        const XMLWorkoutReader::Children values = reader.children(mark);
        auto lap = std::make_shared<MRWorkoutLap>();
        lap->setStartTime(start);
        lap->setStartDistance(distance);
        // A value that isPresent() refuses leaves the lap's own default in place instead of
        // overwriting it.
        const auto apply = [&values](const char *name, auto setter) {
            const double value = values.number(QString::fromLatin1(name));
            if (XMLWorkoutReader::isPresent(value))
                setter(value);
        };
        apply("Distance", [&](double v) { lap->setDistance(v); });
        apply("Ascent", [&](double v) { lap->setAscent(v); });
        apply("Descent", [&](double v) { lap->setDescent(v); });
        apply("HRAvg", [&](double v) { lap->setAvgHeartRate(v); });
        apply("AverageSpeed", [&](double v) { lap->setAvgSpeed(v); });
        apply("MaxSpeed", [&](double v) { lap->setMaxSpeed(v); });
        apply("Cadence", [&](double v) { lap->setAvgCadence(v); });
        // Clock text, not a plain number, so it cannot go through apply().
        const double duration = SuuntoMovesImporterShared::wholeClockSeconds(values.text(QStringLiteral("Time")));
        if (XMLWorkoutReader::isPresent(duration))
            lap->setDuration(duration);
        // Taken before the lap is appended, so the first lap has round 0.
        lap->setRound(std::uint64_t(laps.size()));
        // Read back from the lap, so a missing value advances by the lap's default. From 1000, a
        // first lap of 300 seconds and 1000 of distance makes the second start at 1300 with a
        // start distance of 1000.
        start += lap->duration();
        distance += lap->distance();
        laps.append(lap);
    }
    return laps;
}

std::shared_ptr<MRWorkout> SuuntoMovesImporter::unarchiveWorkoutFromSessionNode(const XMLElement &session,
                                                                               double startTime) const
{
    if (!HVAssert(!session.isNull()) || !HVAssert(startTime > 0))
        return nullptr;
    const XMLWorkoutReader reader(session);
    auto workout = MRWorkout::workout();
    workout->setStartTime(startTime);
    const double duration = SuuntoMovesImporterShared::wholeClockSeconds(reader.text(session, QStringLiteral("./Header/Duration")));
    if (XMLWorkoutReader::isPresent(duration))
        workout->setDuration(duration);
    const auto apply = [&](const char *path, auto setter) {
        const double value = reader.number(session, QString::fromLatin1(path));
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    apply("./Header/Ascent", [&](double v) { workout->setAscent(v); });
    apply("./Header/Descent", [&](double v) { workout->setDescent(v); });
    apply("./Header/AverageCadence", [&](double v) { workout->setAvgCadence(v); });
    apply("./Header/AverageSpeed", [&](double v) { workout->setAvgSpeed(v); });
    apply("./Header/MaxSpeed", [&](double v) { workout->setMaxSpeed(v); });
    apply("./Header/Calories", [&](double v) { workout->setCalories(v); });
    apply("./Header/Distance", [&](double v) { workout->setDistance(v); });
    apply("./Header/HRAvg", [&](double v) { workout->setAvgHeartRate(v); });
    apply("./Header/HRMax", [&](double v) { workout->setMaxHeartRate(v); });
    if (const auto temperature = unarchiveTemperatureHeaderNode(session);
        temperature && XMLWorkoutReader::isPresent(*temperature) && std::fabs(*temperature - SuuntoMovesImporterShared::UnsetValue) > 1e-5)
        workout->setAvgTemperature(*temperature);
    // Set for each session alike; the sport is not read from the log.
    workout->setSportActivity(MRWorkout::SportActivityRunning);
    // A missing rate reads as 0 and is refused too. Since loadContentItem() builds the workout
    // first, the points are decoded only with a rate of at least 1.
    return unarchiveSampleRateFromSessionHeaderNode(session) >= 1 ? workout : nullptr;
}

std::optional<MRImportResult> SuuntoMovesImporter::loadContentItem(const ItemPtr &item)
{
    if (!HVAssertNotNil(item))
        return std::nullopt;
    const XMLElement session = item->decodeData().value<XMLElement>();
    const auto date = item->date();
    // Decoding needs a start after the reference date: an undated session is listed, not read.
    if (session.isNull() || !date || date->timeIntervalSinceReferenceDate() <= 0)
        return std::nullopt;
    // Passed to all three decoders, which puts workout, points and laps on one time line.
    const double start = date->timeIntervalSinceReferenceDate();
    const auto workout = unarchiveWorkoutFromSessionNode(session, start);
    if (!workout)
        return std::nullopt;
    const auto points = unarchiveWorkoutPointsFromSessionNode(session, start);
    const auto laps = unarchiveLapsFromSessionNode(session, start);
    // The points are handed only to this filter; what the workout receives below is the laps it
    // returns.
    const auto kept = MRGPXExchange::filteredLaps(laps, points, workout);
    // A session without usable laps is not imported.
    if (kept.isEmpty())
        return std::nullopt;
    workout->setLaps(kept);
    return XMLWorkoutReader::importResultForWorkout(workout);
}
