/*
 * Reads exercises from an XML training export and turns them into workouts with a summary and
 * track points. The factory accepts a file by its content, loadList queues the exercise elements
 * through XMLWorkoutReader, and loadContentItem later decodes one of them through getWorkout. That
 * method fills in sport, note, start, duration and summary, then builds points from the sample
 * series or, when there are no samples, from the laps. The duration has to be settled before the
 * samples, since it sets their spacing.
 */
#include "HRMHistoryImporter.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "XMLWorkoutReader.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

using platform::XMLElement;

HRMHistoryImporter::HRMHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    setContext(context);
    setController(controller);
}

std::shared_ptr<HRMHistoryImporter> HRMHistoryImporter::importerWithController(const ControllerPtr &controller,
                                                                               const QString &path)
{
    auto importer = std::make_shared<HRMHistoryImporter>(controller, path);
    // An empty path skips the format check and still gives an importer. The check is a member
    // function, so the importer has to be built before the file can be turned down.
    if (!path.isEmpty() && !importer->canUnarchiveFromURL(QUrl::fromLocalFile(path), nullptr))
        return nullptr;
    return importer;
}

bool HRMHistoryImporter::canUnarchiveFromURL(const QUrl &url, QString *type)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data;
    // The byte array made from the mapping does not own its bytes; they last only while the file
    // stays mapped. When mapping fails, the file is read into memory instead.
    if (uchar *mapped = file.map(0, file.size())) {
        data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
    } else {
        data = file.readAll();
    }
    // Only text that is UTF-8 throughout counts; the schema path is plain ASCII, so searching
    // the bytes finds what searching the decoded text would.
    const bool recognised = !data.isEmpty() && QByteArrayView(data).isValidUtf8() && data.contains(SchemaPath.toLatin1());
    // Lets go of the mapped bytes while the file is still open; the verdict has been taken
    // already.
    data.clear();
    // The type is written only on success, and a caller that does not want it may pass null.
    if (recognised && type)
        *type = FormatType;
    return recognised;
}

void HRMHistoryImporter::loadList()
{
    XMLWorkoutReader::listWorkoutElements(
        *this,
        [](const XMLWorkoutReader &reader, const platform::XMLDocument &document) {
            return reader.descendants(document.documentNode(), QStringLiteral("exercise"));
        },
        [](const XMLWorkoutReader &reader, const XMLElement &node) { return reader.date(node, QStringLiteral("./time")); });
}

std::optional<MRImportResult> HRMHistoryImporter::loadContentItem(const ItemPtr &item)
{
    HVAssertNotNil(item);
    return XMLWorkoutReader::importResultForItem(item, [this](auto *workout, const XMLElement &node, auto *error) {
        if (!getWorkout(workout, node, error))
            return false;
        // This oddity is only traced; the workout is still accepted.
        if ((*workout)->hasSpeedHistogram() && !(*workout)->hasTimeHistogram())
            HVTrace(QStringLiteral("## STRANGE, workout has speed histogram but no time histogram"));
        return true;
    });
}

namespace HRMHistoryImporterFile {

// Sets value i of a series of that type on point i.

void setSeriesValue(MRWorkoutPoint &point, const QString &type, double value)
{
    // Heart rate, cadence and power pass through countValue and become 0 when it gives no value.
    // The other quantities are stored as they come, and a series of an unlisted type changes
    // nothing.
    if (type == QLatin1String("HEARTRATE")) {
        point.setHeartRate(XMLWorkoutReader::countValue(value).value_or(0));
    } else if (type == QLatin1String("SPEED")) {
        point.setSpeed(value);
    } else if (type == QLatin1String("CADENCE") || type == QLatin1String("RUN_CADENCE")) {
        point.setCadence(XMLWorkoutReader::countValue(value).value_or(0));
    } else if (type == QLatin1String("ALTITUDE")) {
        point.setAltitude(value);
    } else if (type == QLatin1String("POWER")) {
        point.setPower(XMLWorkoutReader::countValue(value).value_or(0));
    } else if (type == QLatin1String("TEMPERATURE")) {
        point.setTemperature(value);
    } else if (type == QLatin1String("DISTANCE")) {
        point.setDistance(value);
    }
}

} // namespace HRMHistoryImporterFile


bool HRMHistoryImporter::getWorkout(std::shared_ptr<MRWorkout> *workout, const XMLElement &node, platform::Error *error)
{
    // The error object is required even though nothing here fills it in directly: the final result
    // is read from it.
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("exercise")))
        return false;
    const XMLWorkoutReader reader(node);
    auto decoded = MRWorkout::workout();

    // Without a type the sport stays as the new workout has it, whereas a type that is present but
    // unknown sets it to 0.
    const QString sportType = reader.text(node, QStringLiteral("./result/speed/type"));
    if (!sportType.isNull())
        decoded->setSportActivity(mappedSportActivityTypeForSportType(sportType));
    const QString note = reader.text(node, QStringLiteral("./note"));
    if (!note.isNull())
        decoded->setProperty(note, QStringLiteral("comment"));
    const double start = reader.timeInterval(node, QStringLiteral("./time"));
    if (XMLWorkoutReader::isPresent(start))
        decoded->setStartTime(start);
    double duration = XMLWorkoutReader::secondsFromClockText(reader.text(node, QStringLiteral("./result/duration")));
    // The sample spacing is derived from this value, so text that gives no finite, non-negative
    // number counts as 0. All sample points then stand at time 0.
    if (!std::isfinite(duration) || duration < 0)
        duration = 0;
    if (XMLWorkoutReader::isPresent(duration))
        decoded->setDuration(duration);
    else
        duration = 0;
    // The result can be ignored: without a "result" element there are no samples or laps either,
    // so the method fails further down, and a standing error is caught by the last line.
    parseSummaryForWorkout(decoded, node, 0, error);

    const QList<XMLElement> samples = reader.elements(node, QStringLiteral("./result/samples/sample"));
    const QList<XMLElement> laps = reader.elements(node, QStringLiteral("./result/laps/lap"));
    MRTrack::TrackPoints points;
    if (!samples.isEmpty()) {
        QList<std::shared_ptr<MRWorkoutPoint>> series;
        for (const XMLElement &sample : samples) {
            const QString values = reader.text(sample, QStringLiteral("./values"));
            // A series without values is passed over before the points are fixed, so an empty
            // first series does not decide their number.
            if (values.isEmpty())
                continue;
            const QStringList texts = values.split(QLatin1Char(','));
            if (series.isEmpty()) {
                // The first series fixes the points, spread evenly over the exercise.
                const qsizetype count = texts.size();
                // Splitting a non-empty text gives at least one piece, so the count is never 0.
                // With 3600 seconds and 4 values the step is 900 and the points stand at 0, 900,
                // 1800 and 2700, the last one a step before the end.
                const double step = duration / double(count);
                series.reserve(count);
                for (qsizetype j = 0; j < count; ++j) {
                    auto point = MRWorkoutPoint::workoutPoint();
                    point->setTime(double(j) * step);
                    series.append(point);
                }
            }
            const QString type = reader.text(sample, QStringLiteral("./type"));
            // Series of other lengths than the first fill what the points have and no more.
            const qsizetype count = std::min(texts.size(), series.size());
            // Value i of each series goes to the same point i, which merges the series into one
            // track. With 4 points, a series of 3 values leaves the last point without that
            // quantity, and one of 6 values loses its last two.
            for (qsizetype i = 0; i < count; ++i)
                HRMHistoryImporterFile::setSeriesValue(*series.at(i), type, XMLWorkoutReader::numberFromText(texts.at(i)));
        }
        // When every sample was empty this adds nothing and the method fails below; the laps are
        // not tried, because sample elements did exist.
        for (const auto &point : series)
            points.append(point);
    } else if (!laps.isEmpty()) {
        // An opening point comes before the laps, so n laps give n + 1 points.
        points.append(MRWorkoutPoint::workoutPointWithDistance(0, 0));
        // Each lap's point stands at the lap's end: the time elapsed up to it.
        double elapsed = 0;
        for (const XMLElement &lap : laps) {
            const XMLWorkoutReader::Children values = reader.children(lap);
            auto point = MRWorkoutPoint::workoutPoint();
            if (const XMLElement heartRate = reader.element(lap, QStringLiteral("./heart-rate/average")); !heartRate.isNull())
                point->setHeartRate(XMLWorkoutReader::countValue(XMLWorkoutReader::numberFromText(heartRate.stringValue())).value_or(0));
            if (const XMLElement speed = reader.element(lap, QStringLiteral("./speed/average")); !speed.isNull())
                point->setSpeed(XMLWorkoutReader::numberFromText(speed.stringValue()));
            if (const XMLElement cadence = reader.element(lap, QStringLiteral("./cadence/average")); !cadence.isNull())
                point->setCadence(XMLWorkoutReader::countValue(XMLWorkoutReader::numberFromText(cadence.stringValue())).value_or(0));
            if (const XMLElement distance = values.element(QStringLiteral("distance")); !distance.isNull())
                point->setDistance(XMLWorkoutReader::numberFromText(distance.stringValue()));
            const double lapDuration = XMLWorkoutReader::secondsFromClockText(values.text(QStringLiteral("duration")));
            // Laps of 300 and 320 seconds put their points at 300 and 620. A lap whose duration is
            // unreadable or not positive adds nothing, so its point shares the time of the one
            // before.
            if (std::isfinite(lapDuration) && lapDuration > 0)
                elapsed += lapDuration;
            point->setTime(elapsed);
            points.append(point);
        }
    } else {
        return false;
    }
    if (points.isEmpty())
        return false;
    // The caller's pointer is set only after points exist, so the earlier failures leave it
    // untouched. It is also set when an error stands, so callers must go by the returned value.
    decoded->setWorkoutPoints(points);
    *workout = decoded;
    return error->isNull();
}

bool HRMHistoryImporter::parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const XMLElement &node,
                                                double, platform::Error *error)
{
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("exercise")))
        return false;
    const XMLWorkoutReader reader(node);
    const XMLElement result = reader.element(node, QStringLiteral("./result"));
    if (result.isNull())
        return false;
    // Reads one number relative to "result" and calls the setter only if it is present, so a
    // missing element leaves the workout's own value alone instead of overwriting it.
    const auto apply = [&](const char *path, auto setter) {
        const double value = reader.number(result, QString::fromLatin1(path));
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    apply("./distance", [&](double v) { workout->setDistance(v); });
    apply("./calories", [&](double v) { workout->setCalories(v); });
    apply("./temperature/average", [&](double v) { workout->setAvgTemperature(v); });
    apply("./heart-rate/maximum", [&](double v) { workout->setMaxHeartRate(v); });
    apply("./heart-rate/average", [&](double v) { workout->setAvgHeartRate(v); });
    // Speed and cadence figures lie one level deeper than the others, inside an outer "speed"
    // element that also holds the sport type.
    apply("./speed/speed/maximum", [&](double v) { workout->setMaxSpeed(v); });
    apply("./speed/speed/average", [&](double v) { workout->setAvgSpeed(v); });
    apply("./speed/cadence/maximum", [&](double v) { workout->setMaxCadence(v); });
    apply("./speed/cadence/average", [&](double v) { workout->setAvgCadence(v); });
    apply("./power/maximum", [&](double v) { workout->setMaxPower(v); });
    apply("./power/average", [&](double v) { workout->setAvgPower(v); });
    apply("./altitude-info/ascent", [&](double v) { workout->setAscent(v); });
    apply("./altitude-info/descent", [&](double v) { workout->setDescent(v); });
    // Nothing above writes to the error, so this is false only when the caller passed in one that
    // was already set.
    return error->isNull();
}

std::uint64_t HRMHistoryImporter::mappedSportActivityTypeForSportType(const QString &sportType)
{
    if (!HVAssert(!sportType.isNull()))
        return 0;
    // The comparison is exact, including case: "Cycling" would give 0, not 4.
    if (sportType == QLatin1String("CYCLING"))
        return 4;
    if (sportType == QLatin1String("RUNNING"))
        return 3;
    return 0;
}
