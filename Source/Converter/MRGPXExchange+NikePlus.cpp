/*
 * Reads a Nike+ run from XML into a workout whose points carry distance and time but no position.
 * The two URL entry points differ in the path to the sportsData element; both load the document
 * and hand it to one reader. That reader takes the totals from the run summary, then builds points
 * from the distance samples, and after that lays the speed and heart rate samples over those
 * points by index. The distance pass must therefore come first: without its points the other
 * samples have nothing to attach to. A missing start time or a summary distance of zero gives no
 * workout at all, while missing samples still give one with totals.
 */
#include "MRGPXExchange.h"

#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Date+GMTDateScanners.h"
#include "HVTraceLog.h"
#include "LocalizedLengthTransformer.h"
#include "XMLDocument+HVKitAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Scanner.h"

#include <QDebug>

#include <cmath>

using platform::Error;
using platform::XMLDocument;
using platform::XMLNode;

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace nikeplusreading {

// Compared with the summary distance as written, before it is converted to metres.
constexpr double DistancePresence = 0.00001;
// A closing point that needs more than this to be reached is a glitch of the sensor.
constexpr double FastestClosingSpeed = 5;
// Beats per minute below this are not taken over from samples, average or maximum.
constexpr double MinimumHeartRate = 60;

// NaN and infinity become 0, so that later comparisons and sums stay meaningful: every ordered
// comparison with NaN is false, and one NaN would spread through the sums.
double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The samples of one kind, checked for the one interval kind the sensor writes.
struct Samples
{
    XMLNode element;
    // Seconds between two neighbouring values.
    double step = 0;
    QStringList values;
};

// Nothing is returned both when the element is absent and when its interval is not in seconds of
// time. A caller that must tell the two apart has to look for the element again, as the distance
// reading does.
std::optional<Samples> samplesAt(const XMLNode &workoutElement, const QString &xpath, Error *error)
{
    const XMLNode element = HVKitCoreAdditions::elementForXPath(workoutElement, xpath, error);
    if (element.isNull())
        return std::nullopt;
    Samples samples;
    samples.element = element;
    if (HVKitCoreAdditions::stringForAttribute(element, QStringLiteral("intervalType")) != u"time"
        || HVKitCoreAdditions::stringForAttribute(element, QStringLiteral("intervalUnit")) != u"s") {
        qWarning().noquote() << QStringLiteral("#unknown extendedData type: %1").arg(element.XMLString());
        return std::nullopt;
    }
    samples.step = finiteOr0(HVKitCoreAdditions::doubleForAttribute(element, QStringLiteral("intervalValue")));
    // Empty pieces are kept, so the index of a value still gives its time: value n lies n steps
    // after the start.
    samples.values = element.stringValue().split(QLatin1Char(','));
    return samples;
}

double sampleValue(const QString &text)
{
    return finiteOr0(platform::Scanner::doubleValueOfString(text.trimmed()));
}

double metresOf(double value, bool miles)
{
    return miles ? LocalizedLengthTransformer::mileToMeter(value) : LocalizedLengthTransformer::kilometerToMeter(value);
}

} // namespace nikeplusreading
} // namespace

std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromiPodWithURL(const QUrl &url) const
{
    return unarchiveWorkoutFromNikeXMLWithURL(url, QStringLiteral("./sportsData"));
}

std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromNikePlusWithURL(const QUrl &url) const
{
    return unarchiveWorkoutFromNikeXMLWithURL(url, QStringLiteral("./plusService/sportsData"));
}

// Failure to load is logged here and ends in a null workout. The reader gets no error object, so a
// document that loads but holds no run gives null without a message.
std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromNikeXMLWithURL(const QUrl &url, const QString &rootNode) const
{
    Error error;
    const auto document = HVKitAdditions::initWithContentsOfURL(url, 0, &error);
    if (!document || document->isNull()) {
        qInfo().noquote() << QStringLiteral("#Nike+ workout not read from %1: %2").arg(url.toString(), error.description());
        return nullptr;
    }
    return unarchiveWorkoutFromNikeXMLWithXMLDoc(*document, rootNode, nullptr);
}

std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromNikeXMLWithXMLDoc(const XMLDocument &document,
                                                                               const QString &rootNode, Error *error) const
{
    using namespace nikeplusreading;
    if (document.isNull())
        return nullptr;
    const XMLNode documentNode = document.documentNode();
    const XMLNode workoutElement = HVKitCoreAdditions::elementForXPath(documentNode, rootNode, error);
    if (workoutElement.isNull())
        return nullptr;
    // The summary is looked for inside the run's element first, then directly under the document's
    // root.
    XMLNode summary = HVKitCoreAdditions::elementForXPath(workoutElement, QStringLiteral("./runSummary"), error);
    if (summary.isNull())
        summary = HVKitCoreAdditions::elementForXPath(document.rootElement(), QStringLiteral("./runSummary"), error);
    if (summary.isNull())
        return nullptr;

    // The summary's time wins over the run's startTime. Without either there is no workout, since
    // all point times are counted from the start.
    auto startDate = HVKitCoreAdditions::dateForXPath(summary, QStringLiteral("time"), error);
    if (!startDate)
        startDate = HVKitCoreAdditions::dateForXPath(workoutElement, QStringLiteral("./startTime"), error);
    if (!startDate)
        return nullptr;
    const double start = startDate->timeIntervalSinceReferenceDate();

    auto workout = MRWorkout::workout();
    workout->setStartTime(start);
    workout->setSportActivity(MRWorkout::SportActivityRunning);

    double duration = finiteOr0(HVKitCoreAdditions::doubleForXPath(summary, QStringLiteral("duration"), error));
    // The file gives milliseconds: 1805000 becomes 1805 seconds. Without a positive value the
    // duration stays 0 and the samples end at the start time.
    if (duration > 0) {
        duration /= 1000;
        workout->setDuration(duration);
    }

    double totalDistance = 0;
    bool miles = false;
    const XMLNode distanceElement = HVKitCoreAdditions::elementForXPath(summary, QStringLiteral("distance"), error);
    // A summary without a distance element is still accepted, with a total of 0 and kilometres as
    // the unit; an element that says zero rejects the run.
    if (!distanceElement.isNull()) {
        const double value = finiteOr0(HVKitCoreAdditions::floatForXPath(summary, QStringLiteral("distance"), error));
        if (std::abs(value) < DistancePresence)
            return nullptr;
        // The unit of the summary also decides how the distance and speed samples are converted
        // below. Whatever is not "mile" counts as kilometres.
        miles = HVKitCoreAdditions::stringForAttribute(distanceElement, QStringLiteral("unit")) == u"mile";
        totalDistance = finiteOr0(metresOf(value, miles));
        workout->setDistance(totalDistance);
    }
    const double calories = finiteOr0(HVKitCoreAdditions::doubleForXPath(summary, QStringLiteral("calories"), error));
    const double averageHeartRate = finiteOr0(HVKitCoreAdditions::doubleForXPath(summary, QStringLiteral("heartrate/average"), error));
    const double maximumHeartRate =
        finiteOr0(HVKitCoreAdditions::doubleForXPath(summary, QStringLiteral("heartrate/maximum/bpm"), error));

    MRTrack::TrackPoints points;
    auto distances = samplesAt(workoutElement, QStringLiteral("./extendedDataList/extendedData[@dataType='distance']"), error);
    // The untyped lookup is for documents with no list marked as distance. One that is marked but
    // has an unsuitable interval is not replaced by some other list.
    if (!distances
        && HVKitCoreAdditions::elementForXPath(workoutElement, QStringLiteral("./extendedDataList/extendedData[@dataType='distance']"))
               .isNull())
        distances = samplesAt(workoutElement, QStringLiteral("./extendedDataList/extendedData"), error);
    if (distances) {
        double sampleTime = start;
        const double endTime = start + duration;
        std::shared_ptr<MRWorkoutPoint> previous;
        for (const QString &text : std::as_const(distances->values)) {
            double value = sampleValue(text);
            // The first point has to lie at distance 0, so a first sample of 0.05 is read as 0.
            // Later samples keep their values, as the list is no longer empty.
            if (value > 0 && points.isEmpty()) {
                HVTrace(QStringLiteral("# workout distance start align"));
                value = 0;
            }
            const double distance = finiteOr0(metresOf(value, miles));
            // With a duration of 1805 and a step of 10, samples 0 to 180 are kept; sample 181
            // would fall at 1810 and ends the loop.
            if (sampleTime > endTime) {
                HVTrace(QStringLiteral("# workout end time trim"));
                break;
            }
            auto point = MRWorkoutPoint::workoutPointWithDistance(distance, sampleTime);
            if (previous)
                point->setSpeed(previous->speedTo(point.get()));
            points.append(point);
            previous = point;
            sampleTime += distances->step;
        }
        if (!previous) {
            qInfo().noquote() << QStringLiteral("#Nike+ workout without distance samples: no points");
        } else {
            // The samples seldom end exactly with the run, so a last point at the summary's total
            // and end time is tried. From 4950 m at 1800 s, a total of 4960 m at 1805 s needs 2
            // m/s and is added; 5000 m would need 10 m/s and is refused. A total of 0 is never
            // beyond the last sample.
            auto closing = MRWorkoutPoint::workoutPointWithDistance(totalDistance, endTime);
            if (previous->speedTo(closing.get()) < FastestClosingSpeed && closing->distance() > previous->distance()) {
                points.append(closing);
            } else {
                // The closing point (newWorkoutPoint) would be a glitch or add nothing.
                HVTrace(QStringLiteral("# workout speed trim"));
            }
        }
    }

    if (auto speeds = samplesAt(workoutElement, QStringLiteral("./extendedDataList/extendedData[@dataType='speed']"), error)) {
        // Samples beyond the last point are dropped, and points beyond the last sample keep the
        // speed worked out from their distances.
        for (qsizetype i = 0; i < speeds->values.size() && i < points.size(); ++i) {
            const double value = sampleValue(speeds->values.at(i));
            const double metresPerUnit = miles ? 1609.344 : 1000.0;
            // Values are per hour and are stored per second: 10 km/h becomes about 2.78 m/s, 6
            // miles per hour about 2.68. Below 1 the point gets -1 in place of a speed.
            points.at(i)->setSpeed(value < 1 ? -1 : finiteOr0(value / 3600 * metresPerUnit));
        }
    }
    if (auto heartRates = samplesAt(workoutElement, QStringLiteral("./extendedDataList/extendedData[@dataType='heartRate']"), error)) {
        for (qsizetype i = 0; i < heartRates->values.size() && i < points.size(); ++i) {
            const double value = sampleValue(heartRates->values.at(i));
            // The cap keeps the conversion defined, since a double too large for the integer type
            // has no defined result.
            if (value >= MinimumHeartRate)
                std::static_pointer_cast<MRWorkoutPoint>(points.at(i))->setHeartRate(std::uint64_t(std::min(value, 1e9)));
        }
    }

    if (!points.isEmpty())
        workout->setWorkoutPoints(points);
    workout->setCalories(calories);
    // Strictly above the limit, unlike the samples: an average of exactly 60 is left unset.
    if (averageHeartRate > MinimumHeartRate)
        workout->setAvgHeartRate(averageHeartRate);
    if (maximumHeartRate > MinimumHeartRate)
        workout->setMaxHeartRate(maximumHeartRate);
    workout->updateIdentifier();
    return workout;
}
