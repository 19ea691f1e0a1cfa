#include "MRGPXExchange.h"

#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "CharacterSet+HVKitAdditions.h"
#include "Date+GMTDateScanners.h"
#include "HVTraceLog.h"
#include "LocalizedLengthTransformer.h"
#include "MRKitLocalizer.h"
#include "Scanner+HVKitAdditions.h"
#include "Scanner+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Scanner.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cmath>

using MRKitAdditions::KeyValueSeparators;

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace hrmreading {

// The file's parameters, read in the order the format writes them.
struct Parameters
{
    qint64 version = 0;
    bool hasSpeed = false;
    bool hasCadence = false;
    bool hasAltitude = false;
    bool metric = true;
    double start = 0;
    double length = 0;
    double interval = 0;
    double weight = 0;
};

// Numbers of a damaged file may overflow or read as no number; they count as missing.
double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

std::uint64_t wholeNonNegative(double value)
{
    value = finiteOr0(value);
    if (value <= 0)
        return 0;
    // Far beyond any heart rate or cadence; keeps the conversion defined.
    return value >= 1e9 ? std::uint64_t(1e9) : std::uint64_t(value);
}

QStringList fieldsOfLine(const QString &line)
{
    return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The field at the position counted from 1; missing fields read as empty, so as 0.
QString field(const QStringList &fields, qsizetype position)
{
    return position <= fields.size() ? fields.at(position - 1) : QString();
}

double number(const QStringList &fields, qsizetype position)
{
    return finiteOr0(platform::Scanner::doubleValueOfString(field(fields, position)));
}

double singlePrecision(const QStringList &fields, qsizetype position)
{
    return finiteOr0(double(float(number(fields, position))));
}

// Whole seconds since the reference date of the day (yyyyMMdd) at 0:00 local time plus the
// seconds of the day; nothing when the text names no day.
std::optional<double> startOfExercise(const QString &date, double secondsOfDay)
{
    if (date.size() < 8)
        return std::nullopt;
    bool yearRead = false, monthRead = false, dayRead = false;
    const int year = date.mid(0, 4).toInt(&yearRead);
    const int month = date.mid(4, 2).toInt(&monthRead);
    const int day = date.mid(6, 2).toInt(&dayRead);
    const QDate calendarDay(year, month, day);
    if (!yearRead || !monthRead || !dayRead || !calendarDay.isValid())
        return std::nullopt;
    const QDateTime midnight(calendarDay, QTime(0, 0), Qt::LocalTime);
    if (!midnight.isValid())
        return std::nullopt;
    const double seconds = std::floor(finiteOr0(secondsOfDay));
    return platform::Date::fromDateTime(midnight).timeIntervalSinceReferenceDate() + seconds;
}

// Moves the scanner beyond the section header and the line break after it; false, the scanner
// left where it was, when no such header follows. The header is found wherever it starts, also
// right after the previous section's last line, where nothing but a line break stands before it.
bool scanBeyondSectionHeader(platform::Scanner &scanner, const QString &header)
{
    const QString &text = scanner.string();
    const qsizetype at = text.indexOf(header, scanner.scanLocation());
    if (at < 0)
        return false;
    qsizetype end = at + header.size();
    while (end < text.size() && HVKitAdditions::characterSetWithNewLine().characterIsMember(text.at(end)))
        ++end;
    scanner.setScanLocation(end);
    return true;
}

std::shared_ptr<MRWorkoutPoint> pointOf(double time, double distance, std::uint64_t heartRate, std::uint64_t cadence,
                                        double altitude, std::uint64_t lap)
{
    auto point = MRWorkoutPoint::workoutPoint();
    point->setTime(time);
    point->setDistance(distance);
    point->setHeartRate(heartRate);
    point->setCadence(cadence);
    point->setAltitude(altitude);
    point->setLap(lap);
    return point;
}

// One lap record of "[IntTimes]".
struct LapRecord
{
    double end = 0;      // seconds since the reference date
    double distance = 0; // metres from the start of the exercise to the lap's end
    double heartRate = 0; // the lap's average
    std::uint64_t cadence = 0;
    double altitude = 0;
};

// A lap's distance is written as the distance covered from the start of the exercise up to the
// lap's end, in metres, or in yards with US units.
constexpr double MetresPerYard = 0.9144;

// The lap records of "[IntTimes]", five lines each. Empty when the section is missing or ends
// inside a record; the scanner then stands where the failing record began, so that later
// sections are still found.
QList<LapRecord> lapRecords(platform::Scanner &scanner, const Parameters &parameters)
{
    if (!scanBeyondSectionHeader(scanner, QStringLiteral("[IntTimes]")))
        return {};
    QList<LapRecord> records;
    while (!MRKitAdditions::isBeforeString(scanner, QStringLiteral("["))) {
        const qsizetype recordStart = scanner.scanLocation();
        QStringList lines[5];
        bool complete = true;
        for (QStringList &line : lines) {
            QString text;
            // A section header inside a record means the record was cut short.
            if (!MRKitAdditions::scanLineIntoString(scanner, &text) || text.trimmed().isEmpty()
                || text.trimmed().startsWith(QLatin1Char('['))) {
                complete = false;
                break;
            }
            line = fieldsOfLine(text);
        }
        if (!complete) {
            qInfo().noquote() << QStringLiteral("#failed to unarchive [IntTimes]");
            scanner.setScanLocation(recordStart);
            return {};
        }
        LapRecord record;
        record.end = parameters.start + finiteOr0(GMTDateScanners::secondsWithTimeString(field(lines[0], 1)));
        record.distance = number(lines[3], 2);
        if (!parameters.metric)
            record.distance = finiteOr0(record.distance * MetresPerYard);
        record.heartRate = number(lines[0], 4);
        record.cadence = wholeNonNegative(number(lines[1], 5));
        record.altitude = singlePrecision(lines[1], 6);
        records.append(record);
    }
    return records;
}

// The lap points: the start, then one point at the end of each lap record, numbered from 2.
MRTrack::TrackPoints lapPointsOf(const QList<LapRecord> &records, const Parameters &parameters)
{
    if (records.isEmpty())
        return {};
    MRTrack::TrackPoints points;
    points.append(pointOf(parameters.start, 0, 0, 0, 0, 1));
    std::uint64_t lap = 2;
    for (const LapRecord &record : records)
        points.append(pointOf(record.end, record.distance, wholeNonNegative(record.heartRate), record.cadence,
                              record.altitude, lap++));
    return points;
}

// The total distance of "[Trip]" in metres: its first line, in tenths of a kilometre or, with
// US units, of a mile. 0 when the file states none.
double tripDistance(const QString &text, const Parameters &parameters)
{
    platform::Scanner scanner(text);
    if (!scanBeyondSectionHeader(scanner, QStringLiteral("[Trip]")))
        return 0;
    QString line;
    if (!MRKitAdditions::scanLineIntoString(scanner, &line) || line.trimmed().startsWith(QLatin1Char('[')))
        return 0;
    const double tenths = number(fieldsOfLine(line), 1);
    if (!(tenths > 0))
        return 0;
    return finiteOr0(parameters.metric ? tenths * 100.0 : LocalizedLengthTransformer::mileToMeter(tenths / 10.0));
}

// The samples of "[HRData]" up to the limit, one a line.
MRTrack::TrackPoints samplePoints(platform::Scanner &scanner, const Parameters &parameters, double limit,
                                  double *sampleTime, double *sampleDistance)
{
    *sampleTime = parameters.start;
    *sampleDistance = 0;
    if (!scanBeyondSectionHeader(scanner, QStringLiteral("[HRData]")))
        return {};
    if (!(parameters.interval > 0)) {
        // Without a recording interval the samples have no time of their own.
        qInfo().noquote() << QStringLiteral("#hrm file has no recording interval: samples are not read");
        return {};
    }
    // Speeds in tenths of a kilometre (or mile) per hour.
    const double metresPerUnit = parameters.metric ? 100.0 : LocalizedLengthTransformer::mileToMeter(0.1);
    MRTrack::TrackPoints points;
    QString line;
    while (MRKitAdditions::scanLineIntoString(scanner, &line)) {
        if (line.trimmed().startsWith(QLatin1Char('[')))
            break;
        const QStringList fields = fieldsOfLine(line);
        qsizetype position = 1;
        const std::uint64_t heartRate = wholeNonNegative(number(fields, position++));
        const double speedValue = singlePrecision(fields, position++);
        const std::uint64_t cadence = parameters.hasCadence ? wholeNonNegative(number(fields, position++)) : 0;
        const double altitude = parameters.hasAltitude ? singlePrecision(fields, position++) : 0;
        const double speed = finiteOr0(speedValue * metresPerUnit / 3600.0);
        points.append(pointOf(*sampleTime, *sampleDistance, heartRate, cadence, altitude, 1));
        *sampleTime += parameters.interval;
        *sampleDistance = finiteOr0(*sampleDistance + speed * parameters.interval);
        if (*sampleTime > limit)
            break;
    }
    return points;
}

// The samples' distances are integrated from the recorded speed, which runs a little long; the
// file's own distances (at the lap ends, or the trip's total when the laps state none) are what
// the device measured. The scale passes through those marks and follows the integrated
// distance in between.
class SampleDistanceScale
{
public:
    // The integrated distance of every sample read, and where the integration ended.
    SampleDistanceScale(const MRTrack::TrackPoints &samples, double endTime, double endDistance)
    {
        for (const auto &sample : samples)
            _integrated.append(Sample{sample->time(), sample->distance()});
        _integrated.append(Sample{endTime, endDistance});
        _marks.append(Mark{_integrated.first().time, _integrated.first().distance, 0});
    }

    // A distance the file states at a time; ignored unless it lies beyond the marks so far.
    void addMark(double time, double distance)
    {
        const Mark &last = _marks.last();
        if (time > last.time && distance > last.distance)
            _marks.append(Mark{time, integratedAt(time), distance});
    }
    bool hasMarks() const { return _marks.size() > 1; }

    // The distance at a time, from the integrated distance at that time.
    double distanceAt(double time, double integrated) const
    {
        const Mark &last = _marks.last();
        if (time >= last.time)
            return finiteOr0(last.distance + integrated - last.integrated);
        qsizetype b = 1;
        while (b + 1 < _marks.size() && _marks[b].time <= time)
            ++b;
        const Mark &from = _marks[b - 1];
        const Mark &to = _marks[b];
        const double along = to.integrated - from.integrated > 0
                                 ? (integrated - from.integrated) / (to.integrated - from.integrated)
                                 : (time - from.time) / (to.time - from.time);
        return finiteOr0(from.distance + std::clamp(along, 0.0, 1.0) * (to.distance - from.distance));
    }
    double distanceAt(double time) const { return distanceAt(time, integratedAt(time)); }

private:
    struct Sample
    {
        double time;
        double distance;
    };
    struct Mark
    {
        double time;
        double integrated;
        double distance;
    };

    // Linear between samples: a sample's speed holds over its interval.
    double integratedAt(double time) const
    {
        if (time <= _integrated.first().time)
            return _integrated.first().distance;
        for (qsizetype i = 1; i < _integrated.size(); ++i) {
            const Sample &from = _integrated[i - 1];
            const Sample &to = _integrated[i];
            if (time <= to.time)
                return to.time > from.time
                           ? from.distance + (time - from.time) / (to.time - from.time) * (to.distance - from.distance)
                           : to.distance;
        }
        return _integrated.last().distance;
    }

    QList<Sample> _integrated;
    QList<Mark> _marks;
};

// The workout of the samples in its laps: each lap record ends a lap, which holds the samples
// from the previous end up to its own (the last lap also those at its end) and takes its time,
// distance and average heart rate from the record. A lap too short to hold a sample joins the
// next one, or the one before when it is the last.
std::shared_ptr<MRWorkout> workoutWithLaps(const MRTrack::TrackPoints &samples, const QList<LapRecord> &records,
                                           const Parameters &parameters, const SampleDistanceScale &scale)
{
    auto workout = MRWorkout::workout();
    MRWorkout::Laps laps;
    double lapStart = parameters.start;
    qsizetype next = 0;
    for (qsizetype k = 0; k < records.size(); ++k) {
        const LapRecord &record = records[k];
        const bool last = k + 1 == records.size();
        if (!last && !(record.end > lapStart))
            continue;
        const double lapEnd = std::max(record.end, lapStart);
        MRTrack::TrackPoints own;
        while (next < samples.size() && (last || samples[next]->time() < lapEnd))
            own.append(samples[next++]);
        if (own.isEmpty()) {
            if (last && !laps.isEmpty()) {
                const auto &previous = laps.last();
                previous->setDuration(lapEnd - previous->startTime());
                previous->setDistance(scale.distanceAt(lapEnd) - previous->startDistance());
            }
            continue;
        }
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setRound(std::uint64_t(laps.size() + 1));
        lap->setStartTime(lapStart);
        lap->setDuration(std::max(lapEnd, own.last()->time()) - lapStart);
        lap->setStartDistance(scale.distanceAt(lapStart));
        lap->setDistance(std::max(0.0, scale.distanceAt(lapStart + lap->duration()) - lap->startDistance()));
        if (record.heartRate >= 0.00001)
            lap->setAvgHeartRate(record.heartRate);
        lap->setWorkoutPoints(own);
        laps.append(lap);
        lapStart = lapEnd;
    }
    workout->setWeigth(parameters.weight);
    workout->setLaps(laps);
    return workout;
}

// Option held alone (Shift aside) on the main thread shows the workout, for those who check a
// file by hand.
void showDebugOutputWhenAsked(const std::shared_ptr<MRWorkout> &workout)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const quint64 flags = platform::modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
    if (!(flags & platform::ModifierFlagOption)
        || (flags & (platform::ModifierFlagControl | platform::ModifierFlagCommand)))
        return;
    auto alert = UXDispatchingAlertView::alertViewWithTitle(MRKitLocalizer::localizedStringForKey(QStringLiteral("debug output")),
                                                            workout->description());
    alert->addDefaultButtonWithTitle(MRKitLocalizer::localizedStringForKey(QStringLiteral("OK")));
    alert->show();
}

} // namespace hrmreading
} // namespace

std::shared_ptr<MRWorkout> MRGPXExchange::unarchivePolarWorkoutFromURL(const QUrl &url) const
{
    using namespace hrmreading;
    HVTrace(QString());
    QFile file(url.toLocalFile());
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("#hrm file cannot be read (no workoutData): %1").arg(url.toString());
        return nullptr;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    if (decoder.hasError() || text.isEmpty()) {
        qWarning().noquote() << QStringLiteral("#hrm file is no UTF-8 text (no workoutData): %1").arg(url.toString());
        return nullptr;
    }

    platform::Scanner scanner(text);
    const KeyValueSeparators separators;
    Parameters parameters;
    parameters.version = MRKitAdditions::scanIntForKey(scanner, QStringLiteral("Version"), separators);
    qInfo().noquote() << QStringLiteral("hrm file version: %1").arg(parameters.version);
    if (parameters.version <= 105) {
        qInfo().noquote() << QStringLiteral("#hrm file version is too old, requirs 106 or above");
        return nullptr;
    }
    const QString mode = MRKitAdditions::scanValueForKey(scanner, QStringLiteral("SMode"), separators);
    // Positions a short mode does not reach count as "0"; the units then stay metric.
    parameters.hasSpeed = mode.size() > 0 && mode.at(0) == u'1';
    parameters.hasCadence = mode.size() > 1 && mode.at(1) == u'1';
    parameters.hasAltitude = mode.size() > 2 && mode.at(2) == u'1';
    parameters.metric = mode.size() <= 7 || mode.at(7) == u'0';
    if (!parameters.hasSpeed) {
        qInfo().noquote() << QStringLiteral("#hrm file has no speed data: Workout point distances can not be calculated");
        return nullptr;
    }

    const QString date = MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Date"), separators);
    const double startOfDay = GMTDateScanners::secondsWithTimeString(
        MRKitAdditions::scanValueForKey(scanner, QStringLiteral("StartTime"), separators));
    const auto start = startOfExercise(date, startOfDay);
    if (!start) {
        qInfo().noquote() << QStringLiteral("#hrm file has no readable date: %1").arg(date);
        return nullptr;
    }
    parameters.start = *start;
    qInfo().noquote() << QStringLiteral("date: %1").arg(platform::Date(parameters.start).toDateTime().toString(Qt::ISODate));
    parameters.length = finiteOr0(GMTDateScanners::secondsWithTimeString(
        MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Length"), separators)));
    HVTrace(QString::asprintf("%s: %.3f", "absoluteDuration", parameters.length));
    parameters.interval = finiteOr0(MRKitAdditions::scanDoubleForKey(scanner, QStringLiteral("Interval"), separators));
    HVTrace(QString::asprintf("%s: %.3f", "recordingInterval", parameters.interval));
    parameters.weight = finiteOr0(MRKitAdditions::scanDoubleForKey(scanner, QStringLiteral("Weight"), separators));
    HVTrace(QString::asprintf("%s: %.3f", "athleteWeight", parameters.weight));

    const QList<LapRecord> records = lapRecords(scanner, parameters);
    MRTrack::TrackPoints laps = lapPointsOf(records, parameters);

    double calories = 0;
    if (text.contains(QStringLiteral("[TrainingLog]"))) {
        // Looked up without moving on: the samples may stand before the training log.
        const qsizetype location = scanner.scanLocation();
        calories = finiteOr0(MRKitAdditions::scanDoubleForKey(scanner, QStringLiteral("Calories"), separators));
        scanner.setScanLocation(location);
        HVTrace(QString::asprintf("%s: %.3f", "calories", calories));
    }

    const double lastLapTime = laps.isEmpty() ? parameters.start : laps.last()->time();
    const double limit = std::max(parameters.start + parameters.length, lastLapTime);
    double sampleTime = 0, sampleDistance = 0;
    MRTrack::TrackPoints samples = samplePoints(scanner, parameters, limit, &sampleTime, &sampleDistance);

    const double lapDistance = laps.isEmpty() ? 0 : laps.last()->distance();
    qInfo().noquote() << QString::asprintf("duration (3): abs:%f int:%f data:%f", parameters.length,
                                           lastLapTime - parameters.start, sampleTime - parameters.start);
    qInfo().noquote() << QString::asprintf("distance (3): int:%f data:%f", lapDistance, sampleDistance);
    if (laps.isEmpty() && samples.isEmpty()) {
        qInfo().noquote() << QStringLiteral("#hrm file has neither laps nor samples");
        return nullptr;
    }

    std::shared_ptr<MRWorkout> workout;
    if (!samples.isEmpty()) {
        SampleDistanceScale scale(samples, sampleTime, sampleDistance);
        bool inLaps = false;
        if (laps.isEmpty())
            qInfo().noquote() << QStringLiteral("#hrm file without lastIntervalPoint: the samples alone make the workout");
        if (!laps.isEmpty()) {
            const auto &lastLap = laps.last();
            MRTrack::TrackPoints before = samples;
            while (!before.isEmpty() && before.last()->time() >= lastLap->time())
                before.removeLast();
            if (before.isEmpty()) {
                // The lap times do not fit the samples: the samples alone are kept.
                qInfo().noquote()
                    << QStringLiteral("#hrm file without lastDataPoint: the samples all lie at or after the last lap's end; laps ignored");
            } else {
                samples = before;
                inLaps = true;
                for (const LapRecord &record : records)
                    scale.addMark(record.end, record.distance);
                if (lastLap->distance() > samples.last()->distance())
                    samples.append(lastLap);
            }
        }
        if (!scale.hasMarks())
            scale.addMark(samples.last()->time(), tripDistance(text, parameters));
        // The last lap's point, when appended, already stands at the file's distance.
        for (const auto &sample : samples)
            if (sample != laps.value(laps.size() - 1))
                sample->setDistance(scale.distanceAt(sample->time(), sample->distance()));
        // A single lap record ends the exercise: that lap is the workout itself.
        if (inLaps && records.size() > 1) {
            workout = workoutWithLaps(samples, records, parameters, scale);
            // The exercise's calories go to its laps, by their share of the time.
            const double duration = workout->duration();
            for (const auto &lap : workout->laps())
                lap->setCalories(duration > 0 ? calories * lap->duration() / duration : 0);
        } else {
            workout = MRWorkout::workoutWithWorkoutPoints(samples);
        }
    } else {
        for (const auto &lap : laps)
            std::static_pointer_cast<MRWorkoutPoint>(lap)->setLap(1);
        workout = MRWorkout::workoutWithWorkoutPoints(laps);
    }
    workout->setStartTime(parameters.start);
    workout->updateIdentifier();
    if (!workout->hasLaps()) {
        workout->setWeigth(parameters.weight);
        workout->setCalories(calories);
    }
    qInfo().noquote() << QString::asprintf("workout: duration: %f", workout->duration());
    qInfo().noquote() << QString::asprintf("workout: distance: %f", workout->distance());
    showDebugOutputWhenAsked(workout);
    HVTrace(workout->description());
    return workout;
}
