#include "FITHistoryImporter.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "MRWorkoutSamples.h"

#include "Converter/MRGPXExchange.h"

#include "FITDocumentImporter.h"
#include "FITDecoder.h"
#include "FITParseFile.h"
#include "FITRecordList.h"
#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "SportActivityTools.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace FITHistoryImporterFile {

const QString SessionsKey = QStringLiteral("sessions");
const QString LapsKey = QStringLiteral("laps");
const QString TrackPointsKey = QStringLiteral("trackPoints");
// The file type of file_id that records an activity.
constexpr int FITActivityFileType = 4;

// The value under the key as a double; a date as seconds since the reference date. Nothing when
// the key is missing or holds no value.
std::optional<double> number(const QVariantMap &node, const QString &key)
{
    const auto found = node.constFind(key);
    if (found == node.constEnd() || found->isNull() || !found->isValid())
        return std::nullopt;
    if (found->metaType() == QMetaType::fromType<platform::Date>())
        return found->value<platform::Date>().timeIntervalSinceReferenceDate();
    bool ok = false;
    const double value = found->toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

template<typename Setter>
void apply(const QVariantMap &node, const QString &key, Setter setter)
{
    if (const auto value = number(node, key))
        setter(*value);
}

// Counts and rates are stored as unsigned integers: a negative or non-finite value (which no
// FIT field gives) must not wrap round to a huge one.
std::uint64_t unsignedOf(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    if (value >= 1e18)
        return std::uint64_t(1e18);
    return std::uint64_t(value);
}

bool isUnsetMarker(double value)
{
    return std::fabs(value - HVCGPointUndefinedMarker) < 0.00001;
}

bool isZeroPosition(const GeoPoint &point)
{
    return point.lon == HVGeoZeroLongitude && point.lat == HVGeoZeroLatitude;
}

bool isValidPosition(const GeoPoint &point)
{
    return std::isfinite(point.lon) && std::isfinite(point.lat) && point.lon >= -180 && point.lon <= 180
           && point.lat >= -90 && point.lat <= 90;
}

// The values of one record that a workout point takes, from either form of the record: its
// dictionary or the packed message of the decoded file.
struct RecordValues
{
    std::optional<double> latitude, longitude, altitude, time, distance, speed;
    std::optional<double> heartRate, cadence, power, verticalOscillation, temperature;
};

RecordValues valuesOf(const QVariantMap &record)
{
    RecordValues v;
    v.latitude = number(record, QStringLiteral("latitude"));
    v.longitude = number(record, QStringLiteral("longitude"));
    v.altitude = number(record, QStringLiteral("altitude"));
    v.time = number(record, QStringLiteral("time"));
    v.distance = number(record, QStringLiteral("distance"));
    v.speed = number(record, QStringLiteral("speed"));
    v.heartRate = number(record, QStringLiteral("heartRate"));
    v.cadence = number(record, QStringLiteral("cadence"));
    v.power = number(record, QStringLiteral("power"));
    v.verticalOscillation = number(record, QStringLiteral("verticalOscillation"));
    v.temperature = number(record, QStringLiteral("temperature"));
    return v;
}

template<typename T>
std::optional<double> valueOf(const std::optional<T> &field)
{
    return field ? std::optional<double>(double(*field)) : std::nullopt;
}

// The same numbers as the record's dictionary gives: degrees, seconds since the reference date.
std::optional<double> timeOf(const FITRecordMesg &record)
{
    if (!record.timestamp)
        return std::nullopt;
    return double(*record.timestamp) - FITDecoder::FITTimeOffsetToReferenceDate;
}

RecordValues valuesOf(const FITRecordMesg &record)
{
    RecordValues v;
    if (record.positionLat)
        v.latitude = double(*record.positionLat) * FITDecoder::DegreesPerSemicircle;
    if (record.positionLong)
        v.longitude = double(*record.positionLong) * FITDecoder::DegreesPerSemicircle;
    v.altitude = valueOf(record.altitude);
    v.time = timeOf(record);
    v.distance = valueOf(record.distance);
    v.speed = valueOf(record.speed);
    v.heartRate = valueOf(record.heartRate);
    v.cadence = valueOf(record.cadence);
    v.power = valueOf(record.power);
    v.verticalOscillation = valueOf(record.verticalOscillation);
    v.temperature = valueOf(record.temperature);
    return v;
}

template<typename Setter>
void apply(const std::optional<double> &value, Setter setter)
{
    if (value)
        setter(*value);
}

GeoPoint geoPointOf(const RecordValues &values)
{
    GeoPoint point = HVZeroGeoPoint;
    if (values.latitude && values.longitude) {
        point.lat = *values.latitude;
        point.lon = *values.longitude;
        if (!isValidPosition(point) && !isZeroPosition(point)) {
            // Positions past the date line or the map's top are folded back onto the world.
            if (point.lon > 180)
                point.lon -= 360;
            if (point.lat > HVGeoWorldMaxLatitude)
                point.lat -= 2 * HVGeoWorldMaxLatitude;
            // What folding cannot mend is no position at all: a point far off the world (or
            // not a number) would otherwise draw and measure the workout wrongly.
            if (!isValidPosition(point)) {
                point.lon = HVGeoZeroLongitude;
                point.lat = HVGeoZeroLatitude;
            }
        }
    }
    apply(values.altitude, [&](double v) { point.alt = v; });
    apply(values.time, [&](double v) { point.time = v; });
    apply(values.distance, [&](double v) { point.distance = v; });
    apply(values.speed, [&](double v) { point.speed = v; });
    return point;
}

std::shared_ptr<MRWorkoutPoint> workoutPointOf(const RecordValues &values)
{
    auto point = MRWorkoutPoint::workoutPointWithGeoPoint(geoPointOf(values));
    apply(values.heartRate, [&](double v) { point->setHeartRate(unsignedOf(v)); });
    apply(values.cadence, [&](double v) { point->setCadence(unsignedOf(v)); });
    apply(values.power, [&](double v) { point->setPower(unsignedOf(v)); });
    apply(values.verticalOscillation, [&](double v) { point->setVerticalOscillation(v); });
    apply(values.temperature, [&](double v) { point->setTemperature(v); });
    return point;
}

// workoutPointOf() as a sample held as values.
MRWorkoutSamples::Sample sampleOf(const RecordValues &values)
{
    MRWorkoutSamples::Sample sample;
    sample.position = geoPointOf(values);
    apply(values.heartRate, [&](double v) { sample.heartRate = unsignedOf(v); });
    apply(values.cadence, [&](double v) { sample.cadence = unsignedOf(v); });
    apply(values.power, [&](double v) { sample.power = unsignedOf(v); });
    apply(values.verticalOscillation, [&](double v) { sample.verticalOscillation = v; });
    apply(values.temperature, [&](double v) { sample.temperature = v; });
    return sample;
}

// The laps of the file that belong to the session. A device names them in the session itself
// (its first lap's index and its number of laps); a file that does not, or names laps it does not
// hold, has them chosen by time: those that start before the session ends. A lap that starts
// just after a session's end is the next session's first one (a transition of a multisport
// recording), never a part of this one.
QVariantList lapNodesOfSession(const QVariantList &nodes, const QVariantMap &session)
{
    const auto first = number(session, QStringLiteral("firstLapIndex"));
    const auto count = number(session, QStringLiteral("laps"));
    if (first && count && *first >= 0 && *count >= 1 && *first + *count <= double(nodes.size()))
        return nodes.mid(qsizetype(*first), qsizetype(*count));
    const auto start = number(session, QStringLiteral("startTime"));
    const auto elapsed = number(session, QStringLiteral("totalElapsedTime"));
    if (!start || !elapsed)
        return nodes;
    QVariantList within;
    for (const QVariant &node : nodes) {
        const auto lapStart = number(node.toMap(), QStringLiteral("startTime"));
        if (!lapStart || *lapStart < *start + *elapsed)
            within.append(node);
    }
    return within;
}

// The records as samples held as values, all of them or those whose time lies within the span;
// never those at or before `takenUntil`, which an earlier session of the file holds. A recording
// of a hundred thousand records makes no point object on its way into the workout.
std::shared_ptr<MRWorkoutSamples> workoutSamplesOf(const FITRecordList &records,
                                                   std::optional<std::pair<double, double>> span,
                                                   std::optional<double> takenUntil)
{
    auto samples = std::make_shared<MRWorkoutSamples>();
    if (!span)
        samples->reserve(records.size());
    bool leftOutBefore = false;
    for (const FITRecordMesg &record : records) {
        const auto time = timeOf(record);
        if (takenUntil && time && *time <= *takenUntil) {
            leftOutBefore = true;
            continue;
        }
        if (span) {
            if (time && *time < span->first)
                leftOutBefore = true;
            if (!time || !(*time >= span->first && *time <= span->second))
                continue;
        }
        samples->append(sampleOf(valuesOf(record)));
    }
    // A record's distance counts from the start of the file: a session after others is measured
    // from its own first sample, as the laps of a workout are.
    if (leftOutBefore) {
        qsizetype measured = 0;
        while (measured < samples->count() && !samples->hasDistanceAt(measured))
            ++measured;
        if (measured < samples->count()) {
            const double offset = samples->pointDistanceAt(measured);
            for (qsizetype i = 0; i < samples->count(); ++i)
                if (samples->hasDistanceAt(i))
                    samples->setDistanceAt(i, samples->pointDistanceAt(i) - offset);
        }
    }
    return samples;
}

// The span of the file's records that belongs to a session without laps. A file's sessions
// share its records: a session takes those from its start to its start plus its elapsed time,
// with the slack that laps have at both ends, so that a second session does not take the first
// one's kilometres and heart rates. A session without a start or an elapsed time has no span
// to choose by and takes every record, as a file of one session does.
std::optional<std::pair<double, double>> recordSpanOf(const QVariantMap &session)
{
    const auto start = number(session, QStringLiteral("startTime"));
    const auto elapsed = number(session, QStringLiteral("totalElapsedTime"));
    if (!start || !elapsed)
        return std::nullopt;
    return std::pair(*start - MRGPXExchange::LapStartSlack, *start + *elapsed + MRGPXExchange::LapStartSlack);
}

// Where the sessions of the file that start before this one end, when one does: a multisport
// recording starts each leg where the one before stopped, and the record at that moment is the
// earlier leg's last.
std::optional<double> earlierSessionsEnd(const QVariantList &sessions, const QVariantMap &session)
{
    const auto start = number(session, QStringLiteral("startTime"));
    if (!start)
        return std::nullopt;
    std::optional<double> end;
    for (const QVariant &value : sessions) {
        const QVariantMap other = value.toMap();
        const auto otherStart = number(other, QStringLiteral("startTime"));
        const auto otherElapsed = number(other, QStringLiteral("totalElapsedTime"));
        if (!otherStart || !otherElapsed || !(*otherStart < *start))
            continue;
        end = std::max(end.value_or(*otherStart + *otherElapsed), *otherStart + *otherElapsed);
    }
    return end;
}

// The session of a recording that wrote its records but no session message (a watch that did
// not close the activity, a logger that never writes one): the span of its records. Nothing when
// the file is no activity or has no timed record.
std::optional<QVariantMap> sessionOfRecords(const QVariantMap &decoded)
{
    const QVariantMap fileID = decoded.value(QStringLiteral("fileID")).toMap();
    const QVariant type = fileID.value(QStringLiteral("type"));
    if (type.isValid() && type.toInt() != FITActivityFileType)
        return std::nullopt;
    std::optional<double> first;
    std::optional<double> last;
    for (const FITRecordMesg &record : decoded.value(TrackPointsKey).value<FITRecordList>()) {
        const auto time = timeOf(record);
        if (!time)
            continue;
        first = std::min(first.value_or(*time), *time);
        last = std::max(last.value_or(*time), *time);
    }
    if (!first)
        return std::nullopt;
    return QVariantMap{{QStringLiteral("startTime"), *first}, {QStringLiteral("totalElapsedTime"), *last - *first}};
}

} // namespace FITHistoryImporterFile

using namespace FITHistoryImporterFile;

FITHistoryImporter::FITHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    if (extension != QLatin1String("fit")) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 == %2 (%3 == %4)")
                                               .arg(QStringLiteral("[[filePath pathExtension] lowercaseString]"),
                                                    QStringLiteral("@\"fit\""), extension, QStringLiteral("fit")));
    }
    setContext(context);
    setController(controller);
}

std::optional<QVariantMap> FITHistoryImporter::decodeDictionary() const
{
    std::lock_guard lock(_decodeLock);
    return _decodeDictionary;
}

void FITHistoryImporter::parseDatabase()
{
    const QVariant context = this->context();
    if (!HVAssert(context.isValid()))
        return;
    if (context.metaType() != QMetaType::fromType<QString>()) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid object of class %1").arg(QString::fromLatin1(context.typeName())));
        return;
    }
    const QString filePath = context.toString();
    if (!QFileInfo(filePath).isFile()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[NSFileManager t_defaultManager] fileExistsAtPath:filePath]");
        return;
    }
    {
        std::lock_guard lock(_decodeLock);
        if (_decodeDictionary)
            return;
    }
    // Not openable, damaged or malformed: the file holds nothing to list.
    std::optional<QVariantMap> decoded = FITParseFile(filePath.toUtf8().constData());
    std::lock_guard lock(_decodeLock);
    if (!_decodeDictionary)
        _decodeDictionary = decoded ? std::move(*decoded) : QVariantMap();
}

void FITHistoryImporter::loadList()
{
    if (!HVAssert(context().isValid()))
        return;
    parseDatabase();
    const auto decoded = decodeDictionary();
    if (!HVAssert(decoded.has_value()))
        return;
    ItemList items = scheduledItems();
    QVariantList sessions = decoded->value(SessionsKey).toList();
    if (sessions.isEmpty())
        if (const auto recorded = sessionOfRecords(*decoded))
            sessions.append(*recorded);
    for (const QVariant &value : std::as_const(sessions)) {
        const QVariantMap session = value.toMap();
        auto item = MRImportItem::importItem();
        const auto start = number(session, QStringLiteral("startTime"));
        item->setDate(start ? std::optional<platform::Date>(platform::Date(*start)) : std::nullopt);
        item->setDecodeData(session);
        items.append(item);
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> FITHistoryImporter::loadContentItem(const ItemPtr &item)
{
    const auto decoded = decodeDictionary();
    if (!HVAssert(decoded.has_value()) || !HVAssertNotNil(item))
        return std::nullopt;
    const QVariant session = item->decodeData();
    if (session.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;

    const QVariantMap sessionValues = session.toMap();
    // Packed: the records become points only here, those of one session at a time.
    const FITRecordList records = decoded->value(TrackPointsKey).value<FITRecordList>();
    const auto laps = unarchiveLapsFromArray(lapNodesOfSession(decoded->value(LapsKey).toList(), sessionValues));
    const auto workout = unarchiveWorkoutFromSessionNode(sessionValues);
    const auto takenUntil = earlierSessionsEnd(decoded->value(SessionsKey).toList(), sessionValues);
    // The session's laps choose their points by their own time windows.
    // The samples stay values: the points are made only where a reader needs them.
    const QList<std::shared_ptr<MRWorkoutLap>> taken =
        laps ? MRGPXExchange::filteredLaps(*laps, *workoutSamplesOf(records, std::nullopt, takenUntil), workout)
             : QList<std::shared_ptr<MRWorkoutLap>>();
    if (!taken.isEmpty()) {
        workout->setLaps(taken);
    } else {
        const auto samples = workoutSamplesOf(records, recordSpanOf(sessionValues), takenUntil);
        if (!samples->isEmpty())
            workout->setWorkoutSamples(samples);
    }
    if (workout->duration() < MinimumDuration)
        return std::nullopt;

    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    MRImportResult result;
    result.workouts.append(workout);
    result.routes = converter.routesForWorkouts(result.workouts);
    result.lappoints = converter.lapTrackPointsForWorkouts(result.workouts);
    return result;
}

void FITHistoryImporter::dispose()
{
    {
        std::lock_guard lock(_decodeLock);
        _decodeDictionary.reset();
    }
    AbstractHistoryImporter::dispose();
}

// ---- Reading the decoded values ----

std::shared_ptr<MRWorkout> FITHistoryImporter::unarchiveWorkoutFromSessionNode(const QVariantMap &session)
{
    auto workout = MRWorkout::workout();
    apply(session, QStringLiteral("startTime"), [&](double v) { workout->setStartTime(v); });
    apply(session, QStringLiteral("totalElapsedTime"), [&](double v) { workout->setDuration(v); });
    apply(session, QStringLiteral("totalTimerTime"), [&](double v) { workout->setMovingDuration(v); });
    apply(session, QStringLiteral("totalAscent"), [&](double v) { workout->setAscent(v); });
    apply(session, QStringLiteral("totalDescent"), [&](double v) { workout->setDescent(v); });
    apply(session, QStringLiteral("totalTrainingEffect"), [&](double v) { workout->setTrainingEffect(v); });
    const double sport = number(session, QStringLiteral("sport")).value_or(0);
    const unsigned kind = FITDocumentImporter::sportActivityTypeForSportIndex(unsigned(unsignedOf(sport)));
    workout->setSportActivity(kind);
    // A FIT session has no name: like the other readers' unnamed workouts it is named by its
    // sport, so that the import list and the diary show more than an internal identifier.
    workout->setDefaultNameWithPrefix(SportActivityTools::localizedNameForSportKind(kind));
    return workout;
}

std::shared_ptr<MRWorkoutLap> FITHistoryImporter::unarchiveLapFromNode(const QVariantMap &node)
{
    auto lap = MRWorkoutLap::workoutLapWithOwner(nullptr);
    apply(node, QStringLiteral("startTime"), [&](double v) { lap->setStartTime(v); });
    apply(node, QStringLiteral("totalElapsedTime"), [&](double v) { lap->setDuration(v); });
    apply(node, QStringLiteral("totalTimerTime"), [&](double v) { lap->setMovingDuration(v); });
    apply(node, QStringLiteral("distanceMeters"), [&](double v) { lap->setDistance(v); });
    apply(node, QStringLiteral("averageSpeed"), [&](double v) { lap->setAvgSpeed(v); });
    apply(node, QStringLiteral("maximumSpeed"), [&](double v) { lap->setMaxSpeed(v); });
    apply(node, QStringLiteral("calories"), [&](double v) { lap->setCalories(v); });
    apply(node, QStringLiteral("averageHeartRate"), [&](double v) { lap->setAvgHeartRate(v); });
    apply(node, QStringLiteral("maximumHeartRate"), [&](double v) { lap->setMaxHeartRate(v); });
    apply(node, QStringLiteral("averageCadence"), [&](double v) { lap->setAvgCadence(v); });
    apply(node, QStringLiteral("maximumCadence"), [&](double v) { lap->setMaxCadence(v); });
    apply(node, QStringLiteral("averagePower"), [&](double v) { lap->setAvgPower(v); });
    apply(node, QStringLiteral("maximumPower"), [&](double v) { lap->setMaxPower(v); });
    apply(node, QStringLiteral("averageVerticalOscillation"), [&](double v) { lap->setAvgVerticalOscillation(v); });
    apply(node, QStringLiteral("totalAscent"), [&](double v) { lap->setAscent(v); });
    apply(node, QStringLiteral("totalDescent"), [&](double v) { lap->setDescent(v); });
    return lap;
}

std::optional<QList<std::shared_ptr<MRWorkoutLap>>> FITHistoryImporter::unarchiveLapsFromArray(const QVariantList &nodes)
{
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    for (const QVariant &node : nodes) {
        const QVariantMap values = node.toMap();
        // Read from the values: a lap stores the marker as "no start" and would answer another.
        if (isUnsetMarker(number(values, QStringLiteral("startTime")).value_or(0)))
            continue;
        auto lap = unarchiveLapFromNode(values);
        laps.append(lap);
        lap->setRound(std::uint64_t(laps.size()));
    }
    if (laps.isEmpty())
        return std::nullopt;
    return laps;
}

GeoPoint FITHistoryImporter::unarchiveGeoPointFromNode(const QVariantMap &record)
{
    return geoPointOf(valuesOf(record));
}

std::shared_ptr<MRWorkoutPoint> FITHistoryImporter::unarchiveWorkoutPointFromNode(const QVariantMap &record)
{
    return workoutPointOf(valuesOf(record));
}

std::optional<MRTrack::TrackPoints> FITHistoryImporter::unarchiveWorkoutPointsFromArray(const QVariantList &records)
{
    if (records.isEmpty())
        return std::nullopt;
    MRTrack::TrackPoints points;
    points.reserve(records.size());
    for (const QVariant &record : records)
        points.append(unarchiveWorkoutPointFromNode(record.toMap()));
    return points;
}
