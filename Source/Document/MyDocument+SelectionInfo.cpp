// The developer's report on the document's selection (selectionInfo:): what the model holds
// about the selected route, workout, diary entry, way point and section, raw and formatted.

#include "MyDocument.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryWindowController.h"
#include "DocumentSourceController.h"
#include "DurationFormatter.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "MRDocumentServices.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"
#include "ImportExport/WorkoutImportController.h"

#include "MRTestCaseSupport.h"

namespace {

// One line of the report; every line ends with a line feed. Values are inserted as they stand:
// a name holding "%" or "%@" shows literally.
void addLine(QString &report, const QString &line)
{
    report += line;
    report += QLatin1Char('\n');
}

QString raw(double value)
{
    // Two decimals and a point whatever the user's locale: 1234.567 gives "1234.57". The localized
    // formatters supply the readable form beside it.
    return QString::asprintf("%.2f", value);
}

QString bracketedAddress(const void *address)
{
    // The address tells objects apart: the same address under two headings means one object, such
    // as a workout's route that is also the route reported below it.
    return QStringLiteral("<%1>").arg(mrtest::addressText(address));
}

// Null and empty stay distinguishable: a null string reads "(null)", an empty one leaves nothing
// after the label.
QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

// Only an invalid variant reads "(null)"; a valid one shows its string conversion, which is empty
// for a type without one.
QString textOf(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("(null)");
}

// For dates kept as plain seconds, such as a section's creation date; the route's dates are passed
// to the formatter directly.
QString shortDate(double secondsSinceReferenceDate)
{
    return LocalizedShortDateFormatter::stringWithShortDateFormatForDate(platform::Date(secondsSinceReferenceDate));
}

} // namespace

// The blocks run in a fixed order because each may replace what the next one reports: the activity
// supplies the workout, the workout supplies the route, and the route supplies the workout for the
// last block. Way point and section stand apart from this chain and come from the model controller
// alone. A block whose object is missing is left out.
QString MyDocument::selectionInfoText() const
{
    QString report;
    std::shared_ptr<MRRoute> route = _ibModelController ? _ibModelController->selectedRoute() : nullptr;
    // The document holds the workout import pane only while it is open.
    if (!route && panelHost().workoutImportController())
        route = panelHost().workoutImportController()->selectedRoute();
    // The diary browser belongs to the source panel, so without that panel neither a workout nor
    // an activity is found, and the route chosen above stands.
    DiaryBrowserController *diaryBrowser = panelHost().sourceController() ? panelHost().sourceController()->diaryBrowser() : nullptr;
    std::shared_ptr<MRWorkout> workout = diaryBrowser ? diaryBrowser->selectedWorkout() : nullptr;
    const std::shared_ptr<ASActivity> activity = diaryBrowser ? diaryBrowser->selectedActivity() : nullptr;

    if (activity) {
        const std::shared_ptr<MRRoute> activityRoute = activity->route();
        addLine(report, QStringLiteral("activity: %1").arg(bracketedAddress(activity.get())));
        addLine(report, QStringLiteral("identifier: %1").arg(textOf(activity->identifier())));
        addLine(report, QStringLiteral("Distance: %1").arg(textOf(activity->distance())));
        addLine(report, QStringLiteral("Duration: %1").arg(textOf(activity->duration())));
        addLine(report, QStringLiteral("movingDuration: %1").arg(textOf(activity->movingDuration())));
        addLine(report, QStringLiteral("avgSpeed: %1").arg(textOf(activity->avgSpeed())));
        addLine(report, QStringLiteral("storedRoute: %1").arg(textOf(activity->storedRouteIdentifier())));
        addLine(report, QStringLiteral("Route: %1 %2")
                            .arg(bracketedAddress(activityRoute.get()), textOf(activityRoute ? activityRoute->identifier() : QString())));
        addLine(report, QString());
        // Replaces the browser's own workout even when the activity has none; the workout block is
        // then skipped and the route found at the start is kept.
        workout = activity->workout();
    }

    if (workout) {
        const std::shared_ptr<MRWorkoutRoute> workoutRoute = workout->route();
        addLine(report, QStringLiteral("Workout: %1 %2").arg(bracketedAddress(workout.get()), textOf(workout->identifier())));
        addLine(report, QStringLiteral("Route: %1 %2")
                            .arg(bracketedAddress(workoutRoute.get()), textOf(workoutRoute ? workoutRoute->identifier() : QString())));
        addLine(report, QString());
        // The workout's route takes the place of the one found earlier. If there is none, or it is
        // not an MRRoute, the route block is skipped and the workout is still there for the last
        // block.
        route = std::dynamic_pointer_cast<MRRoute>(workoutRoute);
    }

    if (route) {
        // A route may lack a track; duration and descent then read 0.
        const std::shared_ptr<MRTrack> track = route->track();
        const double distance = route->distance();
        const double duration = track ? track->duration() : 0;
        const double speed = route->speed();
        // The diary may be absent: the hardness distance then reads as 0 and the diary entries
        // line is left out.
        const std::shared_ptr<DiaryWindowController> diary = DiaryWindowController::sharedInstance();
        // The three values go in with one arg() call, which does not search inserted text for
        // markers. With chained calls a route named "Loop %2" would receive the address in the
        // middle of its name.
        addLine(report, QStringLiteral("Route: %1 %2 %3").arg(textOf(route->name()), bracketedAddress(route.get()), textOf(route->identifier())));
        addLine(report, QStringLiteral("Distance: %1 (%2)").arg(LocalizedDistanceFormatter::stringForDouble(distance), raw(distance)));
        addLine(report, QStringLiteral("Hardness Distance: %1")
                            .arg(LocalizedDistanceFormatter::stringForDouble(diary ? diary->hardnessDistanceForRoute(route) : 0)));
        addLine(report, QStringLiteral("Duration: %1 (%2 sec.)").arg(DurationFormatter::stringForSeconds(duration), raw(duration)));
        addLine(report, QStringLiteral("Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(speed), raw(speed)));
        addLine(report, QStringLiteral("Arrival: %1")
                            .arg(LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(route->arrival())));
        addLine(report, QStringLiteral("Ascent/Descent: %1/%2").arg(raw(route->ascent()), raw(track ? track->descent() : 0)));
        addLine(report, QStringLiteral("Data points: %1").arg(route->arrangedTrackPoints().size()));
        // The count fills %1 on its own, and a number cannot contain a marker. The two addresses
        // then take the lowest markers left, %2 and %3.
        addLine(report, QStringLiteral("Sections: %1 %2...%3")
                            .arg(route->sectionsCount())
                            .arg(bracketedAddress(route->firstSection().get()), bracketedAddress(route->lastSection().get())));
        // The stored date only: reading date() would store one as a side effect of the report.
        const std::optional<platform::Date> &created = route->primitiveDate();
        addLine(report, QStringLiteral("Creation Date: %1")
                            .arg(created ? LocalizedShortDateFormatter::stringWithShortDateFormatForDate(*created)
                                         : QStringLiteral("(null)")));
        addLine(report, QStringLiteral("Identifier: %1").arg(textOf(route->identifier())));
        addLine(report, QStringLiteral("activityIdentifier: %1").arg(textOf(route->activityIdentifier())));
        if (diary) {
            // No result from the diary writes no line, while an empty result writes 0.
            if (const auto entries = diary->entriesForRoute(route))
                addLine(report, QStringLiteral("Diary entries: %1").arg(entries->size()));
        }
        addLine(report, QStringLiteral("Workout: %1").arg(bracketedAddress(route->workout().get())));
        addLine(report, QString());
        // From here on the workout is the route's own. A route without one sets it to null, which
        // leaves out the workout block at the end.
        workout = route->workout();
    }

    // The condition yields null without a model controller, so the block may use
    // _ibModelController without testing it again.
    if (const std::shared_ptr<MRWayPoint> wayPoint = _ibModelController ? _ibModelController->selectedWayPoint() : nullptr) {
        const std::shared_ptr<MRModelControlling> owner = wayPoint->modelController();
        // True only if the way point names this document's model controller as its owner and that
        // controller also lists the way point. The cast makes both sides pointers to the same base
        // type, so that the addresses can be compared.
        const bool contains = owner && owner.get() == static_cast<MRModelControlling *>(_ibModelController.get())
                              && _ibModelController->containsWayPoint(wayPoint.get());
        addLine(report, QStringLiteral("WayPoint: %1 %2").arg(bracketedAddress(wayPoint.get()), wayPoint->description()));
        addLine(report, QStringLiteral("Name: %1").arg(textOf(wayPoint->name())));
        addLine(report, QStringLiteral("Connected Sections: %1")
                            .arg(_ibModelController->sectionsContainingWayPoint(wayPoint.get()).size()));
        addLine(report, QStringLiteral("modelController: %1 %2").arg(bracketedAddress(owner.get())).arg(contains ? 1 : 0));
        addLine(report, QString());
    }

    // Not an alternative to the way point block: if the model controller has both selected, both
    // are reported.
    if (const std::shared_ptr<MRSection> section = _ibModelController ? _ibModelController->selectedSection() : nullptr) {
        const std::shared_ptr<MRWayPoint> &start = section->startWayPoint();
        const std::shared_ptr<MRTrack> &track = section->track();
        addLine(report, QStringLiteral("Section: %1 %2").arg(bracketedAddress(section.get()), section->description()));
        addLine(report, QStringLiteral("Comment: %1").arg(textOf(section->comment())));
        addLine(report, QStringLiteral("Distance: %1").arg(raw(section->distance())));
        // Ascent, descent and slope depend on the direction of travel; all three are taken from
        // the start way point, so they can be compared with each other.
        addLine(report, QStringLiteral("Ascent: %1").arg(raw(section->ascentWithStartingPoint(start))));
        addLine(report, QStringLiteral("Descent: %1").arg(raw(section->descentWithStartingPoint(start))));
        addLine(report, QStringLiteral("Slope: %1").arg(raw(section->slopeWithStartingPoint(start))));
        addLine(report, QStringLiteral("Altitude Min: %1").arg(raw(track ? track->altitudeMinValue() : 0)));
        addLine(report, QStringLiteral("Altitude Max: %1").arg(raw(track ? track->altitudeMaxValue() : 0)));
        addLine(report, QStringLiteral("Altitude Diff: %1").arg(raw(track ? track->altitudeDifference() : 0)));
        addLine(report, QStringLiteral("Altitude Completeness: %1").arg(raw(track ? track->altitudeQuality() : 0)));
        addLine(report, QStringLiteral("Accuracy: %1").arg(raw(section->accuracy())));
        addLine(report, QStringLiteral("Creation date: %1").arg(shortDate(section->creationDate())));
        addLine(report, QStringLiteral("Data points: %1").arg(section->count()));
        addLine(report, QStringLiteral("Selected TrackPoint index: %1").arg(qint64(section->selectedTrackPointIndex())));
        // Both trials work on copies: the report never changes the section.
        const MRSectionPtr duplicatesTrial = MRSection::sectionWithTrackPoints(section->trackPoints());
        // compressForDuplicates() changes the section it is called on, which is why it gets a new
        // section built from the track points.
        if (duplicatesTrial)
            duplicatesTrial->compressForDuplicates();
        addLine(report, QStringLiteral("compressForDuplicates remaining points: %1")
                            .arg(duplicatesTrial ? qint64(duplicatesTrial->count()) : 0));
        // The result is a separate section, and a null one counts as 0 points. Compare it with the
        // data points line: 500 points there and 120 here mean that 380 would be dropped.
        const MRSectionPtr compressed = section->compressedSectionWithAccuracy(10.0);
        addLine(report, QStringLiteral("douglas-peucker compress remaining points: %1")
                            .arg(compressed ? qint64(compressed->count()) : 0));
        addLine(report, QString());
    }

    // The workout can come from the diary browser, the selected activity or the route, whichever
    // of the steps above set it last.
    if (workout) {
        const double distance = workout->distance();
        const double scale = workout->scale();
        const double duration = workout->duration();
        const double movingDuration = workout->movingDuration();
        const double avgSpeed = workout->avgSpeed();
        const double minSpeed = workout->minSpeed();
        const double maxSpeed = workout->maxSpeed();
        const double movingSpeed = workout->movingSpeed();
        // A factor, not a distance: the hardness line multiplies it by the distance. 10000 with a
        // factor of 1.2 prints "12000.00 (1.20)".
        const double hardness = SportActivityTools::sharedInstance().hardnessForDistance(distance, avgSpeed);
        addLine(report, QStringLiteral("Workout: %1").arg(bracketedAddress(workout.get())));
        addLine(report, QStringLiteral("Identifier: %1").arg(textOf(workout->identifier())));
        addLine(report, QStringLiteral("Scaled Distance: %1 (%2)").arg(LocalizedDistanceFormatter::stringForDouble(distance), raw(distance)));
        // The workout's distance already includes the scale, so dividing takes it out again: 10500
        // at scale 1.05 gives 10000. A scale of 0 would divide by zero, so the distance is then
        // shown unchanged.
        addLine(report, QStringLiteral("Original Distance: %1").arg(raw(scale != 0 ? distance / scale : distance)));
        addLine(report, QStringLiteral("Scale: %1").arg(raw(scale)));
        addLine(report, QStringLiteral("Duration: %1 (%2 sec.)").arg(DurationFormatter::stringForSeconds(duration), raw(duration)));
        addLine(report, QStringLiteral("Moving Duration: %1 (%2 sec.)")
                            .arg(DurationFormatter::stringForSeconds(movingDuration), raw(movingDuration)));
        addLine(report, QStringLiteral("Avg Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(avgSpeed), raw(avgSpeed)));
        addLine(report, QStringLiteral("Min Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(minSpeed), raw(minSpeed)));
        addLine(report, QStringLiteral("Max Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(maxSpeed), raw(maxSpeed)));
        addLine(report, QStringLiteral("Moving Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(movingSpeed), raw(movingSpeed)));
        addLine(report, QStringLiteral("Hardness Distance: %1 (%2)").arg(raw(distance * hardness), raw(hardness)));
        // Time in the athlete's aerobic (zone 1) and anaerobic (zone 2) heart-rate ranges; the
        // rest is recovery. Without an athlete both ranges are empty.
        const std::shared_ptr<MRActivityStoreControlling> store = MRActivityStoreControlling::sharedStoreController();
        const std::shared_ptr<ASAthlete> athlete = store ? store->activeAthlete() : nullptr;
        const auto secondsInZone = [&](int zone) {
            const ASAthlete::HeartRateRange range = athlete ? athlete->heartRateRangeForZone(zone) : ASAthlete::HeartRateRange{};
            // The range is a start and a length, not two limits: start 120 and length 20 covers
            // 120 to 139. Negative values are raised to 0 first, because converting -1 to the
            // unsigned size type would give a huge number.
            return workout->durationInHeartrateRange(NSMakeRange(std::size_t(std::max(range.location, 0)),
                                                                 std::size_t(std::max(range.length, 0))));
        };
        const double aerob = secondsInZone(1);
        const double anaerob = secondsInZone(2);
        // Writes through the captured report, so the order of the calls below is the order of the
        // lines.
        const auto zoneLine = [&](const QString &title, double seconds) {
            // A workout without duration has no shares (rather than "nan").
            const double share = duration > 0 ? seconds / duration * 100 : 0;
            // The last percent sign has no digit after it, so arg() leaves it as text. 900 of 3600
            // seconds print as "25 %".
            addLine(report, QStringLiteral("%1 Duration: %2 (%3 sec.) %4 %")
                                .arg(title, DurationFormatter::stringForSeconds(seconds), raw(seconds),
                                     QString::asprintf("%.0f", share)));
        };
        // Recovery is what the two zones leave over: of 3600 seconds with 1800 aerobic and 600
        // anaerobic, 1200 remain, shown as 33 %. Both zones must therefore be computed first.
        zoneLine(QStringLiteral("Recovery"), duration - aerob - anaerob);
        zoneLine(QStringLiteral("Aerob"), aerob);
        zoneLine(QStringLiteral("Anaerob"), anaerob);
        const MRTrack::TrackPoints points = workout->workoutPoints();
        // The figure is the lap number of the last point. A workout without points, or one whose
        // last point is not an MRRoutePoint, gets no laps line.
        if (!points.isEmpty())
            if (const auto *last = dynamic_cast<const MRRoutePoint *>(points.last().get()))
                addLine(report, QStringLiteral("laps: %1").arg(qint64(last->lap())));
        addLine(report, QStringLiteral("Ascent: %1").arg(raw(workout->ascent())));
        addLine(report, QStringLiteral("activityIdentifier: %1").arg(textOf(workout->activityIdentifier())));
    }
    // With nothing selected no line was added, and the result is a null string.
    return report;
}
