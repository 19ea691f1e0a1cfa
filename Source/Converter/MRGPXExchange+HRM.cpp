#include "MRGPXExchange.h"

#include "MRWorkout.h"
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

// The lap points of "[IntTimes]": the start, then one point at the end of each lap record of
// five lines. Empty when the section is missing or ends inside a record; the scanner then
// stands where the failing record began, so that later sections are still found.
MRTrack::TrackPoints lapPoints(platform::Scanner &scanner, const Parameters &parameters)
{
    if (!scanBeyondSectionHeader(scanner, QStringLiteral("[IntTimes]")))
        return {};
    if (MRKitAdditions::isBeforeString(scanner, QStringLiteral("[")))
        return {};

    MRTrack::TrackPoints points;
    points.append(pointOf(parameters.start, 0, 0, 0, 0, 1));
    double distance = 0;
    for (std::uint64_t lap = 2; !MRKitAdditions::isBeforeString(scanner, QStringLiteral("[")); ++lap) {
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
        const double lapEnd = finiteOr0(GMTDateScanners::secondsWithTimeString(field(lines[0], 1)));
        double lapDistance = number(lines[3], 2);
        if (!parameters.metric)
            lapDistance = LocalizedLengthTransformer::mileToMeter(lapDistance);
        distance = finiteOr0(distance + lapDistance);
        points.append(pointOf(parameters.start + lapEnd, distance, wholeNonNegative(number(lines[0], 4)),
                              wholeNonNegative(number(lines[1], 5)), singlePrecision(lines[1], 6), lap));
    }
    return points;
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

    MRTrack::TrackPoints laps = lapPoints(scanner, parameters);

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
                if (lastLap->distance() > samples.last()->distance())
                    samples.append(lastLap);
            }
        }
        workout = MRWorkout::workoutWithWorkoutPoints(samples);
    } else {
        for (const auto &lap : laps)
            std::static_pointer_cast<MRWorkoutPoint>(lap)->setLap(1);
        workout = MRWorkout::workoutWithWorkoutPoints(laps);
    }
    workout->setStartTime(parameters.start);
    workout->updateIdentifier();
    workout->setWeigth(parameters.weight);
    workout->setCalories(calories);
    qInfo().noquote() << QString::asprintf("workout: duration: %f", workout->duration());
    qInfo().noquote() << QString::asprintf("workout: distance: %f", workout->distance());
    showDebugOutputWhenAsked(workout);
    HVTrace(workout->description());
    return workout;
}
