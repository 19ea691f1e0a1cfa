// The reload of the workout graph pane: which rows a track gets, how strongly its altitude is
// exaggerated, how coarsely its curves are compressed, and which workouts are laid over it.

#include "MRWorkoutGraphViewController.h"

#include "MRWorkoutGraphViewControllerDelegate.h"

#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "Services/MRStringWithFormat.h"
#include "Model/MRTrack.h"
#include "Model/MRTrackController.h"
#include "Workouts/ASAthlete.h"
#include "Model/MRWorkout.h"

#include "Array+HVKitAdditions.h"
#include "Color+HVLabelColor.h"
#include "DurationFormatter.h"
#include "HVDebug.h"
#include "HVGraph2Row.h"
#include "HVGraph2View.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "Object+MRKitLegacy.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"

#include <algorithm>
#include <cmath>

using HVKitAdditions::arrayByRemovingObjectsFromArray;
using HVLabelColor::colorWithIntegerRed;
using HVLabelColor::labelColor;

namespace {

// These strings serve twice, as the key paths read from the track points and as the identifiers
// under which the rows are later found with rowWithIdentifier. Changing one therefore changes both
// the data a row reads and the lookups that attach zones and overlays to it.
const QString DistanceKey = QStringLiteral("distance");
const QString AltitudeKey = QStringLiteral("altitude");
const QString SpeedKey = QStringLiteral("speed");
const QString HeartRateKey = QStringLiteral("heartRate");
const QString TimeKey = QStringLiteral("time");

// The one grey of the altitude rows, told apart by alpha: opaque for the shown track, 0.5 for
// overlays and 0.3 for the maxima markers.
QColor grey102(double alpha = 1.0)
{
    return colorWithIntegerRed(102, 102, 102, alpha);
}

// The colour comes in by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The compression unit of a track of that length, in metres of distance.
double compressionUnitForDistance(double distance)
{
    // The bounds are exclusive: a track of exactly 50000 m falls to the next step and gets 1000,
    // one of exactly 10000 m gets 250.
    if (distance > 50000)
        return 5000;
    if (distance > 20000)
        return 1000;
    if (distance > 10000)
        return 500;
    return 250;
}

} // namespace

// Builds the whole row list anew on each call. The base row has to come first, since the grid and
// the markers hang on it; zones and overlays then look up their parent row by identifier, so each
// parent must be added before them. The closing reloadData of the view comes after the last row.
void MRWorkoutGraphViewController::reloadData()
{
    // Each missing outlet is reported on its own. The joint test that follows is still needed,
    // because a return from fail would otherwise lead straight to a null pointer.
    if (!_ibGraphView)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for ibGraphView != nil");
    if (!_ibTrackController)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for ibTrackController != nil");
    if (!_ibGraphView || !_ibTrackController)
        return;
    HVGraph2View *graph = _ibGraphView;
    // The old rows go before the content is examined, so the early exit below leaves an empty
    // graph and not the rows of the previous track.
    graph->removeAllRows();

    const std::shared_ptr<MRTrack> content = _ibTrackController->contentTrack();
    const std::optional<platform::ObjectList> points = _ibTrackController->content();
    // Distance is the horizontal axis of the rows and the divisor of the altitude scale below, so
    // a track without it gets no rows at all. The view is still reloaded, to show that it is now
    // empty.
    if (!content || content->count() == 0 || !points || points->isEmpty() || !content->hasDistance()) {
        graph->reloadData();
        return;
    }

    const std::shared_ptr<MRWorkout> workout = contentTrackAsWorkout();
    // Stays empty when the content is no workout, when there is no delegate or when the delegate
    // answers nothing; the three overlay loops then do nothing.
    QList<std::shared_ptr<MRWorkout>> others;
    if (workout && _delegate) {
        if (const auto shown = _delegate->workoutsToDisplayInWorkoutGraphViewController(this))
            others = arrayByRemovingObjectsFromArray(*shown, QList<std::shared_ptr<MRWorkout>>{workout});
    }

    const std::shared_ptr<platform::Formatter> lengthFormatter = LocalizedLengthFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> distanceFormatter = LocalizedDistanceFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> durationFormatter = DurationFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> speedFormatter = _speedFormatter;

    // The altitude is drawn at the horizontal scale times this factor; the cap keeps a large climb
    // within two thirds of the view's height.
    const double distance = content->distance();
    // With a height of 300 the limit H is 200. A 10000 m track with 300 m of altitude difference
    // in a view 1000 wide gives p = 300 * 0.1 * 5 = 150, so the factor stays 5. With 600 m, p is
    // 300 and the factor drops to 5 * 200 / 300 = 3.33, which brings the climb to exactly 200.
    const double H = graph->height() / 1.5;
    const double f0 = distance > 50000 ? 25.0 : 5.0;
    const double p = content->altitudeDifference() * (double(graph->width()) / distance) * f0;
    setVerticalExtendFactor(p > H ? f0 * H / p : f0);

    // A preference that was not set reads as 0, which would make the compression unit 0; the floor
    // of 0.1 prevents that. A 12000 m track has a unit of 500 * 0.1 = 50 m at the floor and 500 m
    // at a resolution of 1.
    const double resolution = std::max(platform::UserDefaults::standard().doubleForKey(HorizontalIntervalResolutionKey), 0.1);
    // Kept in the member because addCustomRow reads it at the end of this method; it has to be set
    // before those calls.
    _horizontalCompressionUnit = compressionUnitForDistance(distance) * resolution;
    const double unit = _horizontalCompressionUnit;

    // ---- Speed flags ----
    const auto dv = [this](const QString &key) { return doubleValueForContentTrackForKeyPath(key); };
    // All five flags stay false for content that is no workout. Such a track gets neither speed,
    // time nor heart rate rows, but still the altitude or distance base, the grid and the custom
    // rows.
    bool hasAverageSpeed = false;
    bool maximumDiffers = false;
    bool movingDiffers = false;
    bool speedHistogram = false;
    bool heartRateHistogram = false;
    if (workout) {
        const double average = dv(QStringLiteral("avgSpeed"));
        hasAverageSpeed = std::fabs(average) >= 0.00001;
        // The maximum gets labels of its own only if it differs from the average; otherwise the
        // same figure would stand there twice. Without an average speed the flag is false whatever
        // the maximum is.
        maximumDiffers = hasAverageSpeed && std::fabs(average - dv(QStringLiteral("maxSpeed"))) >= 0.00001;
        const double moving = dv(QStringLiteral("movingDuration"));
        // Small pauses are ignored: a duration of 3600 with 3595 moving differs by 5 and gets no
        // label, with 3580 it differs by 20 and gets one. A moving duration of 0 counts as not
        // known.
        movingDiffers = hasAverageSpeed && moving > 0 && std::fabs(dv(QStringLiteral("duration")) - moving) > 10;
        speedHistogram = workout->hasSpeedHistogram();
        heartRateHistogram = workout->hasHeartRateHistogram();
    }
    // Without a delegate the kind is 0, and the same value later selects the speed zones.
    const unsigned sportKind =
        _delegate ? unsigned(_delegate->sportActivityTypeForContentForWorkoutGraphViewController(this)) : 0;
    const bool pace = sportKind == SportActivityTools::SportKindRunning;
    const QString unitLabel = pace ? QStringLiteral("paceAbbr") : QStringLiteral("speedAbbr");
    const QString averageLabel = pace ? QStringLiteral("avgPace") : QStringLiteral("avgSpeed");
    const QString maximumLabel = pace ? QStringLiteral("maxPace") : QStringLiteral("maxSpeed");
    // The formatter is shared by all speed labels of the pane, and addSpeedZoneRow formats its
    // tool tips with it at once. The base type must therefore be set before any zone row is made.
    _speedFormatter->setBaseType(pace ? SpeedFormatter::Pace : SpeedFormatter::DistancePerHour);
    // The preference counts the other way round from the row's range: 0.2 gives 0.8. addCustomRow
    // and addHeartRateZoneRow compute the same value for their rows.
    const double v = 1.0 - platform::UserDefaults::standard().doubleForKey(VerticalIntervalResolutionKey);
    // Filled with both texts in one arg call, which replaces them in a single pass; a percent sign
    // in the first text cannot be taken for the second place marker.
    const QString shortDate = QStringLiteral("%1 (%2)");

    // ---- Row 1: altitude, or the hidden distance base ----
    std::shared_ptr<HVGraph2Row> base;
    // Either branch leaves a row in base, so the code below can use it unchecked. Its identifier
    // tells which branch ran: a row named by AltitudeKey exists only for a track with elevation.
    if (content->hasElevation()) {
        base = graph->makeRowWithType(HVGraph2RowTypeArea, AltitudeKey);
        base->setPrimaryColor(grey102());
        base->setSecondaryColor(platform::gridColor());
        base->setKeyPathForX(DistanceKey, AltitudeKey);
        base->setVerticalVoidValue(0.0);
        base->setVerticalAlignType(HVGraph2VerticalAlignMinimum);
        base->setVerticalExtendRule(HVGraph2VerticalExtentHorizontalScale, _scaleFactorForY);
        base->setLabelTitle(AltitudeKey);
        graph->addRow(base);
        graph->addLegendLabelWithKeyPath(DistanceKey, QStringLiteral("distanceRange"), AltitudeKey, nullptr);
        graph->addLegendLabelWithKeyPath(QStringLiteral("alt"), QStringLiteral("altitudeDiff"), AltitudeKey, nullptr);
        graph->addLegendLabelWithKeyPath(QStringLiteral("ascent"), QStringLiteral("ascent"), AltitudeKey, nullptr);
        // The last argument goes with the kind of key: false with a value of a single point such
        // as distance or altitude, true with a value over a stretch such as distanceRange, ascent
        // or slope.
        graph->addSelectionLabel(DistanceKey, DistanceKey, AltitudeKey, distanceFormatter, false);
        graph->addSelectionLabel(DistanceKey, QStringLiteral("distanceRange"), AltitudeKey, distanceFormatter, true);
        graph->addSelectionLabel(QStringLiteral("alt"), AltitudeKey, AltitudeKey, lengthFormatter, false);
        graph->addSelectionLabel(QStringLiteral("ascent"), QStringLiteral("ascent"), AltitudeKey, lengthFormatter, true);
        graph->addSelectionLabel(QStringLiteral("slope"), QStringLiteral("slope"), AltitudeKey, nullptr, true);
    } else {
        // Distance is plotted against itself and the row hidden. It is there to give the distance
        // grid a base and the distance labels a row to belong to.
        base = graph->makeRowWithType(HVGraph2RowTypeArea, DistanceKey);
        base->setPrimaryColor(grey102());
        base->setSecondaryColor(platform::gridColor());
        base->setKeyPathForX(DistanceKey, DistanceKey);
        base->setVerticalAlignType(HVGraph2VerticalAlignMinimum);
        base->setVerticalExtendRule(HVGraph2VerticalExtentHorizontalScale, 1.0);
        base->setVisible(false);
        base->setLabelTitle(DistanceKey);
        graph->addRow(base);
        graph->addLegendLabelWithKeyPath(DistanceKey, QStringLiteral("distanceRange"), DistanceKey, nullptr);
        graph->addSelectionLabel(DistanceKey, DistanceKey, DistanceKey, distanceFormatter, false);
        graph->addSelectionLabel(DistanceKey, QStringLiteral("distanceRange"), DistanceKey, distanceFormatter, true);
    }

    // ---- Row 2: the other workouts' altitudes ----
    if (graph->rowWithIdentifier(AltitudeKey)) {
        // An overlay needs the altitude row as its model, so the other workouts' altitudes are
        // left out when the shown track has no elevation. The empty title leaves the label title
        // of the copied row as it is.
        for (const auto &other : std::as_const(others)) {
            if (other->hasElevation())
                addRowsForOverlay(base, other, grey102(0.5), QString());
        }
    }

    // ---- Row 3: the distance grid ----
    auto grid = graph->makeRowWithType(HVGraph2RowTypeHorizontalGrid, QStringLiteral("horizontalGrid"));
    grid->setPrimaryColor(QColor::fromRgbF(1, 1, 1, 0.3f));
    grid->setSecondaryColor(QColor::fromRgbF(0, 0, 0, 0.5f));
    grid->setBaseRow(base);
    // The grid takes the compression unit as its step, so on a 12000 m track at resolution 1 both
    // the grid lines and the speed and heart rate intervals are 500 m apart.
    grid->setPrimaryGridRange(unit);
    grid->setLabelFormatter(distanceFormatter);
    graph->addRow(grid);

    // ---- Row 4: the altitude maxima ----
    if (content->hasElevation()) {
        // Made under the same condition as the altitude row, so base is that row here and the
        // maxima are altitudes.
        auto markers = graph->makeRowWithType(HVGraph2RowTypeVerticalGridMarkers, QStringLiteral("elevationMaximum"));
        markers->setBaseRow(base);
        markers->setPrimaryColor(grey102(0.3));
        markers->setSecondaryColor(QColor::fromRgbF(0, 0, 0, 0.7f));
        // A fixed stretch instead of the unit above: the resolution preference does not change how
        // densely the maxima are marked.
        markers->setHorizontalCompressionRange(1000.0, 1.0);
        markers->setHorizontalCompressionRule(HVGraph2CompressionMaximum);
        markers->setLabelFormatter(lengthFormatter);
        graph->addRow(markers);
    }

    // ---- Row 5: speed with its zones, or the hidden time row ----
    if (speedHistogram) {
        auto speed = graph->makeRowWithType(HVGraph2RowTypeIntervalExtent, SpeedKey);
        speed->setPrimaryColor(labelColor(2));
        speed->setKeyPathForX(DistanceKey, SpeedKey);
        speed->setVerticalAlignType(HVGraph2VerticalAlignRange);
        speed->setVerticalExtendRule(HVGraph2VerticalExtentFit, 0.0);
        speed->setHorizontalCompressionRange(unit, 1.0);
        speed->setVerticalHideDeviate(0.1);
        speed->setVerticalRange(v);
        // Differs from the 0 used for altitude, heart rate and the custom rows, so a speed of 0 is
        // not the void value here.
        speed->setVerticalVoidValue(-1.0);
        speed->setLabelTitle(unitLabel);
        speed->setLabelFormatter(speedFormatter);
        speed->setPrimaryGridRange(0.1);
        speed->setOptional(true);
        graph->addRow(speed);
        graph->addLegendLabelWithKeyPath(QStringLiteral("duration"), QStringLiteral("durationRange"), SpeedKey, nullptr);
        graph->addLegendLabelWithKeyPath(unitLabel, QStringLiteral("avgSpeed"), SpeedKey, nullptr);
        // These name the altitude row also when the track has none: the labels then show
        // nowhere, as they always did.
        graph->addSelectionLabel(TimeKey, TimeKey, AltitudeKey, durationFormatter, false);
        graph->addSelectionLabel(QStringLiteral("duration"), QStringLiteral("durationRange"), AltitudeKey,
                                 durationFormatter, true);
        graph->addSelectionLabel(unitLabel, SpeedKey, SpeedKey, speedFormatter, false);
        graph->addSelectionLabel(averageLabel, QStringLiteral("avgSpeed"), SpeedKey, nullptr, true);
        if (movingDiffers)
            graph->addLegendLabelWithKeyPath(QStringLiteral("movingDuration"), QStringLiteral("movingDuration"),
                                             SpeedKey, durationFormatter);
        // Must follow addRow(speed): each zone row looks up the row named by SpeedKey and is
        // refused if it is not there.
        addPrimarySpeedZoneRowForWorkout(workout, sportKind);
        if (maximumDiffers) {
            graph->addLegendLabelWithKeyPath(maximumLabel, QStringLiteral("maxSpeed"), SpeedKey, speedFormatter);
            graph->addSelectionLabel(maximumLabel, QStringLiteral("maxSpeed"), SpeedKey, speedFormatter, true);
        }
    } else if (hasAverageSpeed) {
        // Without a speed histogram there is no curve to draw, but average, moving time and
        // maximum are still known. This hidden row carries their legend labels, which is why they
        // name TimeKey here and SpeedKey above.
        auto time = graph->makeRowWithType(HVGraph2RowTypePointLine, TimeKey);
        time->setPrimaryColor(labelColor(111));
        time->setKeyPathForX(DistanceKey, TimeKey);
        time->setVerticalAlignType(HVGraph2VerticalAlignRange);
        time->setVerticalExtendRule(HVGraph2VerticalExtentFit, 0.0);
        time->setHorizontalCompressionRange(unit, 1.0);
        time->setLabelTitle(TimeKey);
        time->setVisible(false);
        graph->addRow(time);
        graph->addLegendLabelWithKeyPath(unitLabel, QStringLiteral("avgSpeed"), TimeKey, nullptr);
        if (movingDiffers)
            graph->addLegendLabelWithKeyPath(QStringLiteral("movingDuration"), QStringLiteral("movingDuration"),
                                             TimeKey, durationFormatter);
        if (maximumDiffers)
            graph->addLegendLabelWithKeyPath(maximumLabel, QStringLiteral("maxSpeed"), TimeKey, speedFormatter);
    }

    // ---- Row 6: the other workouts' speeds ----
    if (const auto speed = graph->rowWithIdentifier(SpeedKey)) {
        // Reached only if the shown workout has a speed row of its own; another workout's
        // histogram alone does not bring one in. The date in the title tells the overlays apart.
        for (const auto &other : std::as_const(others)) {
            if (other->hasSpeedHistogram())
                addRowsForOverlay(speed, other, withAlpha(labelColor(2), 0.5),
                                  shortDate.arg(localizedStringForKey(unitLabel),
                                                LocalizedShortDateFormatter::stringWithShortDateFormatForDate(other->date())));
        }
    }

    // ---- Rows 7 to 9: heart rate with its zones and the other workouts' ----
    if (heartRateHistogram) {
        auto heartRate = graph->makeRowWithType(HVGraph2RowTypeIntervalExtent, HeartRateKey);
        heartRate->setPrimaryColor(labelColor(210));
        heartRate->setKeyPathForX(DistanceKey, HeartRateKey);
        heartRate->setVerticalAlignType(HVGraph2VerticalAlignRange);
        heartRate->setVerticalExtendRule(HVGraph2VerticalExtentFit, 0.0);
        heartRate->setHorizontalCompressionRange(unit, 1.0);
        heartRate->setLabelTitle(HeartRateKey);
        heartRate->setPrimaryGridRange(5.0);
        heartRate->setVerticalRange(v);
        heartRate->setVerticalVoidValue(0.0);
        heartRate->setOptional(true);
        graph->addRow(heartRate);
        graph->addLegendLabelWithKeyPath(QStringLiteral("hrAvgMax"), QStringLiteral("heartRateAvgMax"), HeartRateKey,
                                         nullptr);
        graph->addSelectionLabel(HeartRateKey, HeartRateKey, HeartRateKey, nullptr, false);
        graph->addSelectionLabel(QStringLiteral("hrAvgMax"), QStringLiteral("heartRateAvgMax"), HeartRateKey, nullptr,
                                 true);

        const QVariant contentList = QVariant::fromValue(*points);
        // The extremes are taken over all points of the content and decide below which zones are
        // worth a row.
        const double minimum = platform::valueForKeyPath(contentList, QStringLiteral("@min.heartRate")).toDouble();
        const double maximum = platform::valueForKeyPath(contentList, QStringLiteral("@max.heartRate")).toDouble();
        const auto store = MRActivityStoreControlling::sharedStoreController();
        // Without a store or an active athlete there are no zone limits; the heart rate curve is
        // then shown without zones.
        if (const auto athlete = store ? store->activeAthlete() : nullptr) {
            const struct
            {
                unsigned zone;
                // Serves as the identifier of the zone's row and as the key of its localized
                // title.
                const char *label;
                unsigned color;
                // Whether the zone is left out when the workout's highest heart rate does not get
                // above its lower limit. The lowest of the three zones is not tested for this.
                bool testsMaximum;
            } zones[] = {{3, "hrRedline", 200, true}, {2, "hrAnaerob", 210, true}, {1, "hrAerob", 120, false}};
            for (const auto &zone : zones) {
                const ASAthlete::HeartRateRange range = athlete->heartRateRangeForZone(int(zone.zone));
                const double upper = double(range.location) + double(range.length);
                // For a tested zone from 140 with length 20, upper is 160. A workout between 120
                // and 150 gets the row, as 150 > 140 and 160 > 120; one with a maximum of exactly
                // 140 does not, nor does one whose minimum is already 160.
                if ((!zone.testsMaximum || maximum > range.location) && upper > minimum)
                    addHeartRateZoneRow(zone.zone, QLatin1String(zone.label), labelColor(zone.color), range.location,
                                        range.length);
            }
        }
    }
    if (const auto heartRate = graph->rowWithIdentifier(HeartRateKey)) {
        // The row is looked up again, not passed on, because it exists only if the histogram
        // branch above has run.
        for (const auto &other : std::as_const(others)) {
            if (other->hasHeartRateHistogram())
                addRowsForOverlay(heartRate, other, withAlpha(labelColor(210), 0.5),
                                  shortDate.arg(localizedStringForKey(HeartRateKey),
                                                LocalizedShortDateFormatter::stringWithShortDateFormatForDate(other->date())));
        }
    }

    // ---- Row 10: the per-point values the content has ----
    addCustomRow(QStringLiteral("cadence"), labelColor(120), nullptr);
    // The keys without values in the content are dropped inside addCustomRow, so they can be
    // listed here without a test.
    addCustomRow(QStringLiteral("power"), labelColor(212), nullptr);
    addCustomRow(QStringLiteral("verticalOscillation"), labelColor(212), nullptr);
    addCustomRow(QStringLiteral("temperature"), labelColor(10), nullptr);

    graph->reloadData();
}

// Lays another workout over a row by copying that row, so that what is not replaced here, such as
// key paths and alignment, agrees with the base. Expects a graph view; reloadData has checked it
// before calling.
std::shared_ptr<HVGraph2Row> MRWorkoutGraphViewController::addRowsForOverlay(const std::shared_ptr<HVGraph2Row> &baseRow,
                                                                           const std::shared_ptr<MRWorkout> &other,
                                                                           const QColor &primary, const QString &title)
{
    auto row = baseRow->copy();
    row->setIsOverlayRow(true);
    const MRTrack::TrackPoints points = other->workoutPoints();
    // The copy gets points of its own; without them it would not show the other workout's data.
    row->setDataPoints(platform::ObjectList(points.begin(), points.end()));
    row->setBaseRow(baseRow);
    row->setPrimaryColor(primary);
    // Only the altitude row has its secondary colour faded along with the primary one; speed and
    // heart rate overlays keep what the copy has.
    if (baseRow->identifier() == AltitudeKey)
        row->setSecondaryColor(withAlpha(platform::gridColor(), 0.5));
    if (!title.isEmpty())
        row->setLabelTitle(title);
    // Has to be changed before the row is added. The workout's identifier in front, as in
    // "<workout>.speed", keeps the overlay apart from its base, so a lookup of SpeedKey still
    // means the shown workout's row.
    row->setIdentifier(QStringLiteral("%1.%2").arg(other->identifier(), baseRow->identifier()));
    _ibGraphView->addRow(row);
    return row;
}

// Adds an interval row for one per-point value, using the key path as data key, row identifier and
// label title alike. Relies on the compression unit computed by reloadData.
void MRWorkoutGraphViewController::addCustomRow(const QString &keyPath, const QColor &color,
                                                const std::shared_ptr<platform::Formatter> &formatter)
{
    if (!_ibGraphView || !_ibTrackController || !_ibTrackController->content())
        return;
    // A key for which the points have no number values gets neither a row nor selection labels.
    if (!MRKitLegacy::hasDoubleValuesForKeyPath(QVariant::fromValue(*_ibTrackController->content()), keyPath))
        return;
    auto row = _ibGraphView->makeRowWithType(HVGraph2RowTypeIntervalExtent, keyPath);
    row->setKeyPathForX(DistanceKey, keyPath);
    row->setHorizontalCompressionRange(_horizontalCompressionUnit, 1.0);
    row->setPrimaryColor(color);
    row->setLabelFormatter(formatter);
    row->setPrimaryGridRange(1.0);
    row->setVerticalVoidValue(0.0);
    row->setVerticalRange(1.0 - platform::UserDefaults::standard().doubleForKey(VerticalIntervalResolutionKey));
    row->setVerticalAlignType(HVGraph2VerticalAlignRange);
    row->setLabelTitle(keyPath);
    row->setOptional(true);
    _ibGraphView->addRow(row);
    _ibGraphView->addSelectionLabel(keyPath, keyPath, keyPath, formatter, false);
    // The second label uses the collection operator @avg, so for cadence the key path is
    // "@avg.cadence", the mean over a list of points instead of one point's value.
    _ibGraphView->addSelectionLabel(keyPath, QStringLiteral("@avg.%1").arg(keyPath), keyPath, formatter, true);
}

// Draws one zone as a horizontal band over the heart rate row, from location to location + length,
// and describes its limits in the tool tip. The heart rate row must have been added before.
void MRWorkoutGraphViewController::addHeartRateZoneRow(unsigned zone, const QString &label, const QColor &color,
                                                       int location, int length)
{
    const std::shared_ptr<HVGraph2Row> baseRow = _ibGraphView ? _ibGraphView->rowWithIdentifier(HeartRateKey) : nullptr;
    if (!baseRow) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for baseRow");
        return;
    }
    auto row = _ibGraphView->makeRowWithType(HVGraph2RowTypeVerticalRange, label);
    row->setPrimaryColor(color);
    row->setBaseRow(baseRow);
    row->setVerticalRangeFrom(location, double(location) + double(length));
    row->setLabelTitle(localizedStringForKey(label));
    // Ties the band to its curve: the zone is shown together with the heart rate row, which is
    // optional.
    row->setVisibleWithBaseRow(true);
    row->setVerticalRange(1.0 - platform::UserDefaults::standard().doubleForKey(VerticalIntervalResolutionKey));
    _ibGraphView->addRow(row);
    // Start at 0 so that the tool tip has defined figures even if the call does not fill them in.
    double lowerPercent = 0;
    double upperPercent = 0;
    SportActivityTools::sharedInstance().getHeartRatePercentForZone(zone, &lowerPercent, &upperPercent);
    const auto store = MRActivityStoreControlling::sharedStoreController();
    const auto athlete = store ? store->activeAthlete() : nullptr;
    // The value is read by key and rounded to a whole number, 187.6 to 188; without an athlete the
    // text is given 0.
    const double maxHeartRate = athlete ? std::round(athlete->valueForKey(QStringLiteral("maxHeartRate")).toDouble()) : 0;
    // The order of the values is fixed by the localized template: lower and upper limit, the two
    // percentages and the maximum heart rate. The percentages come as fractions, so 0.7 is passed
    // as 70.
    const QString range = MRStringWithFormat(localizedStringForKey(QStringLiteral("hrRangeTemplate")),
                                             {qulonglong(location), qulonglong(location + length), lowerPercent * 100,
                                              upperPercent * 100, maxHeartRate});
    // Uses the title set above, so the label title has to be set first.
    row->setLabelToolTip(QStringLiteral("%1: %2").arg(row->labelTitle(), range));
}

// The counterpart of addHeartRateZoneRow for speed, except that both limits are given directly and
// not as start and length. It needs the row named by SpeedKey.
void MRWorkoutGraphViewController::addSpeedZoneRow(const QString &zoneKey, const QColor &color, double lowerLimit,
                                                   double upperLimit)
{
    const std::shared_ptr<HVGraph2Row> baseRow = _ibGraphView ? _ibGraphView->rowWithIdentifier(SpeedKey) : nullptr;
    if (!baseRow) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for baseRow");
        return;
    }
    auto row = _ibGraphView->makeRowWithType(HVGraph2RowTypeVerticalRange, zoneKey);
    row->setPrimaryColor(color);
    row->setBaseRow(baseRow);
    row->setVerticalRangeFrom(lowerLimit, upperLimit);
    row->setLabelTitle(localizedStringForKey(zoneKey));
    row->setVisibleWithBaseRow(true);
    _ibGraphView->addRow(row);
    // The limits become text here and now, as pace or as speed depending on the base type that
    // reloadData gave the formatter. A later change of the base type does not reach this tool tip;
    // the rows have to be rebuilt.
    const QString limits = MRStringWithFormat(localizedStringForKey(QStringLiteral("speedZoneHelp")),
                                              {_speedFormatter->stringForDoubleValue(lowerLimit),
                                               _speedFormatter->stringForDoubleValue(upperLimit)});
    row->setLabelToolTip(QStringLiteral("%1: %2").arg(row->labelTitle(), limits));
}

void MRWorkoutGraphViewController::addPrimarySpeedZoneRowForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                                    unsigned activityType)
{
    if (!workout)
        return;
    const SportActivityTools &tools = SportActivityTools::sharedInstance();
    struct Candidate
    {
        double seconds;
        double lowerLimit;
        QString key;
    };
    // One entry for each zone of the activity type, with the time the workout spent between its
    // limits. The lower limit is kept for the second sort.
    QList<Candidate> candidates;
    for (const QString &zone : tools.allSpeedZonesForActivityType(activityType)) {
        double lower = 0;
        double upper = 0;
        tools.getLimitsForSpeedZone(zone, activityType, &lower, &upper);
        candidates.append({workout->durationInSpeedBetween(lower, upper), lower, zone});
    }
    // The three zones with the most time, drawn fastest first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.seconds > b.seconds; });
    // The first sort decides which zones stay, the second their order. With lower limits 0, 8, 10,
    // 12 and times 100, 900, 1200, 300 the zone from 0 is dropped, and the rest come as 12, 10, 8.
    // Zones with equal time keep the order of the zone list.
    candidates = candidates.mid(0, 3);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.lowerLimit > b.lowerLimit; });
    // Assigned by position after the second sort, the first to the fastest zone. The array must
    // have at least as many entries as the zones kept above, since i indexes it directly.
    static constexpr unsigned colors[] = {2, 111, 0};
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate &candidate = candidates.at(i);
        if (candidate.seconds == 0)
            break;
        double lower = 0;
        double upper = 0;
        // A candidate holds only its lower limit, so both limits are fetched again by the zone's
        // key.
        tools.getLimitsForSpeedZone(candidate.key, activityType, &lower, &upper);
        addSpeedZoneRow(candidate.key, labelColor(colors[i]), lower, upper);
    }
}
