// The statistics grid beside the entries table: the details of the selected entry, the
// aggregates of the selection with its time in heart-rate, speed and power zones, or the week
// summaries and best performances; and the entries table's column identifiers.

#include "DiaryFormRows.h"
#include "DiaryWindowController.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "ASTemporaryHistoryPeriod.h"
#include "ActivityStoreController.h"
#include "Date+MRKitAdditions.h"
#include "DurationFormatter.h"
#include "HVArrayController.h"
#include "HVDebug.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVPopupButton.h"
#include "HVStringLocalizer.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "LocalizedTemperatureFormatter.h"
#include "LocalizedWeightFormatter.h"
#include "MRWorkout.h"
#include "NumberFormatter+MRKitAdditions.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Foundation/Formatter.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <limits>

namespace DiaryWindowControllerStatisticsPanelsFile {

// These numbers are compared with the kind of a diary cast to unsigned. The two checks below test
// ranges, so the kinds in between belong as well: 2 counts as a fitness kind and 5 as a power
// kind. Renumbering the kinds would shift rows in and out of the grid without a compile error.
constexpr unsigned WalkingKind = 1;
constexpr unsigned RunningKind = 3;
constexpr unsigned BikingKind = 4;
constexpr unsigned MountainBikingKind = 6;

bool isFitnessKind(unsigned kind)
{
    // Kind 0, which callers use when there is no diary, falls outside this range and that of
    // isPowerKind, so neither optional row appears for it.
    return kind >= WalkingKind && kind <= RunningKind;
}

bool isPowerKind(unsigned kind)
{
    return kind >= BikingKind && kind <= MountainBikingKind;
}

QString rowIdentifier(const QString &section, const QString &key)
{
    // The section in front keeps equal keys apart, as in "activities_4.distance" and
    // "activities_10.distance". Both parts go in with one call, so a percent sign in the section
    // cannot be taken for a placeholder.
    return QStringLiteral("%1.%2").arg(section, key);
}

QString distanceText(double distance)
{
    // Zero, negative and NaN distances all fail this comparison and show as a dash; lengthText and
    // speedText work the same way.
    return distance > 0 ? LocalizedDistanceFormatter::sharedStringForObjectValue(distance) : QStringLiteral("-");
}

QString lengthText(double length)
{
    return length > 0 ? LocalizedLengthFormatter::localizedLengthFormatter()->stringForObjectValue(length)
                      : QStringLiteral("-");
}

QString speedText(double speed)
{
    return speed > 0 ? SpeedFormatter::speedFormatter()->stringForObjectValue(speed) : QStringLiteral("-");
}

QString pairText(double first, double second)
{
    return MRKitAdditions::compoundIntegerStringFromDouble(first, second, QStringLiteral("/"), QStringLiteral("-"));
}

std::shared_ptr<platform::Formatter> plainNumberFormatter()
{
    // A new formatter is made per call, so changing the one of a row does not affect the others.
    return std::make_shared<platform::NumberFormatter>();
}

// The time in a zone with its share of the whole: "00:20:00 (25 %)", or "-" without time in it.
QString zoneText(double inZone, double total)
{
    // A zone without time shows no share at all, while a very short stay keeps its time and may
    // read "(0 %)".
    if (inZone <= 0)
        return QStringLiteral("-");
    // 1200 of 4800 seconds give 25. Shares are rounded one by one, so a column need not add up to
    // 100: three equal thirds show 33 each. The check on the total keeps the division from running
    // on 0.
    const double share = total > 0 ? std::round(inZone / total * 100) : 0;
    return DurationFormatter::stringForSeconds(inZone) + QStringLiteral(" (%1 %2)").arg(share, 0, 'f', 0).arg(QStringLiteral("%"));
}

// The time the entries' workouts spent in a zone, and the time they spent in any zone of its
// kind: the share of a zone is one of the moving time that recorded the value, so no share can
// pass 100 %.
template<typename DurationBetween>
std::pair<double, double> zoneDurations(const QList<std::shared_ptr<ASActivity>> &entries, double lower, double upper,
                                        DurationBetween durationBetween)
{
    // Both sums run over all entries before any share is taken, so long workouts weigh more than
    // short ones. Workouts with 600 of 1800 and 300 of 1800 seconds in the zone give {900, 3600},
    // which zoneText shows as 25 %.
    double inZone = 0;
    double total = 0;
    for (const auto &entry : entries) {
        const auto workout = entry->workout();
        if (!workout)
            continue;
        inZone += durationBetween(*workout, lower, upper);
        // The same callable measures the whole by asking for 0 to infinity, so it must cope with
        // an infinite upper limit.
        total += durationBetween(*workout, 0, std::numeric_limits<double>::infinity());
    }
    return {inZone, total};
}

} // namespace DiaryWindowControllerStatisticsPanelsFile

using namespace DiaryWindowControllerStatisticsPanelsFile;

QStringList DiaryWindowController::tableViewAllColumnIdentifiers()
{
    return {QStringLiteral("MRRunLogMarkColumn"),          QStringLiteral("MRRunLogWeekColumn"),
            QStringLiteral("MRRunLogDateColumn"),          QStringLiteral("MRRunLogTitleColumn"),
            QStringLiteral("MRRunLogDistanceColumn"),      QStringLiteral("MRRunLogTimeColumn"),
            QStringLiteral("MRRunLogMovingDurationColumn"), QStringLiteral("MRRunLogSpeedColumn"),
            QStringLiteral("MRRunLogPaceColumn"),          QStringLiteral("MRRunLogHRColumn"),
            QStringLiteral("MRRunLogHRMaxColumn"),         QStringLiteral("MRRunLogAvgPowerColumn"),
            QStringLiteral("MRRunLogMaxPowerColumn"),      QStringLiteral("MRRunLogAscentColumn"),
            QStringLiteral("MRRunLogCadenceColumn"),       QStringLiteral("MRRunLogWorkoutTypeColumn"),
            QStringLiteral("MRRunLogKCalColumn"),          QStringLiteral("MRRunLogTempColumn"),
            QStringLiteral("MRRunLogWeightColumn"),        QStringLiteral("MRRunLogFitnessColumn"),
            QStringLiteral("MRRunLogBodyFatColumn"),       QStringLiteral("MRRunLogBodyMassIndexColumn"),
            QStringLiteral("MRRunLogBloodPressureColumn"), QStringLiteral("MRRunLogEquipmentColumn"),
            QStringLiteral("MRRunLogRouteColumn"),         QStringLiteral("MRRunLogCommentColumn"),
            QStringLiteral("MRRunLogActivityColumn")};
}

QStringList DiaryWindowController::tableViewOptionalColumnIdentifiers()
{
    // Each name here also stands in tableViewAllColumnIdentifiers. The two lists are kept by hand,
    // so a renamed or removed column has to change in both.
    return {QStringLiteral("MRRunLogTitleColumn"),         QStringLiteral("MRRunLogMovingDurationColumn"),
            QStringLiteral("MRRunLogHRMaxColumn"),         QStringLiteral("MRRunLogAvgPowerColumn"),
            QStringLiteral("MRRunLogMaxPowerColumn"),      QStringLiteral("MRRunLogCadenceColumn"),
            QStringLiteral("MRRunLogWorkoutTypeColumn"),   QStringLiteral("MRRunLogFitnessColumn"),
            QStringLiteral("MRRunLogBodyFatColumn"),       QStringLiteral("MRRunLogBodyMassIndexColumn"),
            QStringLiteral("MRRunLogBloodPressureColumn"), QStringLiteral("MRRunLogRouteColumn"),
            QStringLiteral("MRRunLogCommentColumn"),       QStringLiteral("MRRunLogActivityColumn")};
}

QString DiaryWindowController::stringForFitness(double fitness) const
{
    // The figure is rounded to a whole number and followed by the average range for the athlete's
    // gender and age: a fitness of 45.6 with a range starting at 40 and 10 long gives "46
    // (40-50)". Without a store or an active athlete the range reads "0-0".
    const QString value = fitness > 0 ? QString::asprintf("%.0f", fitness) : QStringLiteral("-");
    long start = 0;
    long end = 0;
    if (const auto store = storeController()) {
        if (const auto athlete = store->activeAthlete()) {
            // The age is cut to completed years, so 39.9 counts as 39. Raising it to at least 0
            // comes before the cast, because converting a negative double to unsigned is
            // undefined.
            const NSRange range = SportActivityTools::sharedInstance().averageUserFitnessForGender(
                athlete->gender(), unsigned(std::max(0.0, std::floor(athlete->age()))));
            start = long(range.location);
            end = long(range.location + range.length);
        }
    }
    return QStringLiteral("%1 (%2-%3)").arg(value).arg(start).arg(end);
}

platform::Date DiaryWindowController::startOfWeeksBack(platform::Date now, long weeks)
{
    // The whole diary is "2147483647 weeks back": that many weeks in seconds needs 64 bits and
    // lies far before any calendar date; such a start counts from the earliest time there is.
    const std::int64_t seconds = std::int64_t(weeks) * 604800;
    const platform::Date earliest = platform::Date::distantPast();
    // The check must come before the helper is called, so that the whole-diary count never reaches
    // its calendar arithmetic.
    if (now.timeIntervalSinceReferenceDate() - double(seconds) <= earliest.timeIntervalSinceReferenceDate())
        return earliest;
    // The cast to unsigned requires a count that is not negative; -1 would turn into an enormous
    // number of weeks.
    return MRKitAdditions::earlierDateWithWeeks(now, std::uint64_t(weeks));
}

QString DiaryWindowController::weekSectionTitle(long weeks)
{
    // The number goes into the template before the text is handed to the localizer. The count for
    // the whole diary has a title of its own, as its number would mean nothing to a reader.
    const QString title = weeks == OverallWeeks ? localizedStringForKey(QStringLiteral("overall"))
                                                : localizedStringForKey(QStringLiteral("lastNWeeks")).arg(weeks);
    return HVStringLocalizer::localize(title, this);
}

void DiaryWindowController::reloadLabelGridView(HVLabelGridView *gridView)
{
    // Without a grid there is nothing to fill. The method adds rows and does not remove any that
    // the grid already holds.
    if (!gridView)
        return;
    switch (selectedDataViewIndex()) {
    case WeeksView: {
        // The figures of the entries the table lists, as the weeks graph above them draws those.
        // Gathered once for all six sections, newest first whatever the table's order, as the
        // best performance prefers the newer of two equal ones.
        QList<std::shared_ptr<ASActivity>> entries = filteredDiaryEntries();
        // The list is a copy, so sorting it leaves the table's order alone. The sort is stable:
        // entries with the same date keep the order they had in the table. Since
        // bestActivityOfEntries keeps the first of equals, dropping this sort would let the
        // table's sorting decide which entry is shown as best.
        std::stable_sort(entries.begin(), entries.end(), [](const auto &left, const auto &right) {
            return left->date().timeIntervalSinceReferenceDate() > right->date().timeIntervalSinceReferenceDate();
        });
        // The L suffixes are needed because a braced list in a loop must have one element type,
        // here that of OverallWeeks. The windows overlap: an entry from last week counts in the
        // sections for 4 weeks, 10 weeks and the whole diary.
        for (long weeks : {4L, 10L, OverallWeeks})
            addActivitiesHistoryForGridView(gridView, weeks, entries);
        // This heading is added without looking for a best entry first, so it stands even when
        // none of the three sections below it appears.
        gridView->addRowWithIdentifier(QStringLiteral("myPerformance"),
                                       HVStringLocalizer::localize(QStringLiteral("myPerformance"), this),
                                       HVModelDisplayGroupHeaderType, 0);
        for (long weeks : {4L, 10L, OverallWeeks})
            addActivitiesBestPerformanceForGridView(gridView, weeks, entries);
        break;
    }
    case WorkoutView:
        addActivityWorkoutAggregatesForGridView(gridView);
        break;
    case DetailsView:
        addActivityDetailsForGridView(gridView);
        break;
    default:
        break;
    }
}

void DiaryWindowController::addActivitiesHistoryForGridView(HVLabelGridView *gridView, long weeks)
{
    // This overload works on all entries of the diary, not on the filtered ones the table lists;
    // reloadLabelGridView passes its own list to the other overload.
    addActivitiesHistoryForGridView(gridView, weeks, diaryEntries());
}

void DiaryWindowController::addActivitiesHistoryForGridView(HVLabelGridView *gridView, long weeks,
                                                            const QList<std::shared_ptr<ASActivity>> &entries)
{
    const platform::Date now = platform::Date::now();
    const auto period = historicalAggregatesOfEntries(entries, now, startOfWeeksBack(now, weeks));
    // The period is fetched before any row is added, so weeks without entries leave no empty
    // heading behind.
    if (!period)
        return;
    // The number of weeks is part of the section name because the same rows are added for several
    // spans, and the values are set by identifier.
    const QString section = QStringLiteral("activities_%1").arg(weeks);
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    gridView->addRowWithIdentifier(section, weekSectionTitle(weeks), HVModelDisplaySectionHeaderType, 0);
    // The kind comes from the active diary, not from the entries summed up. It decides on the
    // power and fitness rows alone; without an active diary both are left out.
    const unsigned kind = activeSportDiary() ? unsigned(activeSportDiary()->kind()) : 0;
    // The row has to exist before its value can be set by identifier. The identifier is returned
    // so that a caller can attach more to the row, as the fitness row does with its help. Key and
    // label may differ: "pace" is labelled through "paceAbbr:".
    const auto row = [&](const QString &key, const QString &labelKey, const QString &value) {
        const QString identifier = rowIdentifier(section, key);
        gridView->addRowWithIdentifier(identifier, label(labelKey), HVModelDisplayLabelType, 0);
        gridView->setStringValue(value, identifier);
        return identifier;
    };
    const auto units = period->units();
    // No units are shown as a localized word, unlike the figures below, which show a dash.
    row(QStringLiteral("units"), QStringLiteral("units:"),
        units > 0 ? QString::number(units) : label(QStringLiteral("none")));
    row(QStringLiteral("distance"), QStringLiteral("distance:"), distanceText(period->distance()));
    row(QStringLiteral("ascent"), QStringLiteral("ascent:"), lengthText(period->ascent()));
    row(QStringLiteral("pace"), QStringLiteral("paceAbbr:"), speedText(period->avgSpeed()));
    row(QStringLiteral("hrAvgMax"), QStringLiteral("hrAvgMax:"), pairText(period->avgHeartRate(), period->maxHeartRate()));
    if (isPowerKind(kind))
        row(QStringLiteral("powerRange"), QStringLiteral("powerRange:"), pairText(period->avgPower(), period->maxPower()));
    if (isFitnessKind(kind)) {
        // stringForFitness would add the average range even to a missing value, as in "- (40-50)";
        // the check here leaves a bare dash instead.
        const double fitness = period->fitness();
        const QString identifier =
            row(QStringLiteral("fitness"), QStringLiteral("fitness:"), fitness > 0 ? stringForFitness(fitness) : QStringLiteral("-"));
        // The help joins two texts on separate lines, the first on the figure itself and the
        // second on the range printed behind it.
        gridView->setHelpString(QStringLiteral("%1\n%2").arg(label(QStringLiteral("fitnessToolTip")),
                                                             label(QStringLiteral("fitnessRangeToolTip"))),
                                identifier);
    }
}

void DiaryWindowController::addActivitiesBestPerformanceForGridView(HVLabelGridView *gridView, long weeks)
{
    // This overload passes the diary's entries in the order they are stored. No sorting happens
    // here, so that order settles which of two equally fit entries is shown.
    addActivitiesBestPerformanceForGridView(gridView, weeks, diaryEntries());
}

void DiaryWindowController::addActivitiesBestPerformanceForGridView(HVLabelGridView *gridView, long weeks,
                                                                    const QList<std::shared_ptr<ASActivity>> &entries)
{
    const platform::Date now = platform::Date::now();
    const auto best = bestActivityOfEntries(entries, now, startOfWeeksBack(now, weeks));
    // The section needs an entry with a fitness above 0 and an average heart rate of at least 120.
    // A span full of entries without heart rates therefore shows no best performance, though its
    // history section does appear.
    if (!best)
        return;
    // The prefix differs from the "activities_" of the history sections, since both sets stand in
    // the same grid and use keys such as "distance" and "pace".
    const QString section = QStringLiteral("performance_%1").arg(weeks);
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    gridView->addRowWithIdentifier(section, weekSectionTitle(weeks), HVModelDisplaySectionHeaderType, 0);
    const unsigned kind = activeSportDiary() ? unsigned(activeSportDiary()->kind()) : 0;
    const auto row = [&](const QString &key, const QString &labelKey, const QString &value) {
        const QString identifier = rowIdentifier(section, key);
        gridView->addRowWithIdentifier(identifier, label(labelKey), HVModelDisplayLabelType, 0);
        gridView->setStringValue(value, identifier);
        return identifier;
    };
    row(QStringLiteral("date"), QStringLiteral("date:"), LocalizedShortDateFormatter::stringWithShortDateFormatForDate(best->date()));
    // The figures are read from the one entry by key, and numberForKey turns a missing one into 0,
    // which then shows as a dash.
    row(QStringLiteral("distance"), QStringLiteral("distance:"), distanceText(numberForKey(best, QStringLiteral("distance"))));
    row(QStringLiteral("pace"), QStringLiteral("paceAbbr:"), speedText(numberForKey(best, QStringLiteral("avgSpeed"))));
    row(QStringLiteral("hrAvgMax"), QStringLiteral("hrAvgMax:"),
        pairText(numberForKey(best, QStringLiteral("avgHeartRate")), numberForKey(best, QStringLiteral("maxHeartRate"))));
    if (isPowerKind(kind))
        row(QStringLiteral("powerRange"), QStringLiteral("powerRange:"),
            pairText(numberForKey(best, QStringLiteral("avgPower")), numberForKey(best, QStringLiteral("maxPower"))));
    if (isFitnessKind(kind)) {
        // An entry is picked as best for a fitness above 0, so the dash is a fallback that keeps
        // this row in line with the one in the history section.
        const double fitness = numberForKey(best, QStringLiteral("fitness"));
        const QString identifier =
            row(QStringLiteral("fitness"), QStringLiteral("fitness:"), fitness > 0 ? stringForFitness(fitness) : QStringLiteral("-"));
        gridView->setHelpString(QStringLiteral("%1\n%2").arg(label(QStringLiteral("fitnessToolTip")),
                                                             label(QStringLiteral("fitnessRangeToolTip"))),
                                identifier);
    }
}

void DiaryWindowController::addActivityWorkoutAggregatesForGridView(HVLabelGridView *gridView)
{
    const QList<std::shared_ptr<ASActivity>> selected = selectedActivities();
    if (selected.isEmpty())
        return;
    // The loop gathers the sums and finds out which zone sections are needed. Rows are added after
    // it has finished, so leaving early on an entry without a diary does not leave a half-built
    // section.
    double duration = 0;
    double distance = 0;
    double ascent = 0;
    bool anyWorkout = false;
    bool heartRate = false;
    bool speed = false;
    bool power = false;
    for (const auto &entry : selected) {
        if (!entry->belongsToSportDiary()) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for activity.belongsToSportDiary");
            return;
        }
        const auto workout = entry->workout();
        // Entries without a workout do not add to the sums, even if they hold a duration or
        // distance typed in by hand.
        if (!workout)
            continue;
        anyWorkout = true;
        duration += numberForKey(entry, QStringLiteral("duration"));
        distance += numberForKey(entry, QStringLiteral("distance"));
        ascent += numberForKey(entry, QStringLiteral("ascent"));
        // One workout with a histogram is enough to show the zones of its kind. Once a flag is
        // set, the remaining workouts are not asked again.
        heartRate = heartRate || workout->hasHeartRateHistogram();
        speed = speed || workout->hasSpeedHistogram();
        power = power || workout->hasPowerHistogram();
    }
    // With nothing but workout-less entries selected, the grid gets no rows from here, not even
    // the heading.
    if (!anyWorkout)
        return;
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    gridView->addRowWithIdentifier(QStringLiteral("workout"), label(QStringLiteral("workout")),
                                   HVModelDisplaySectionHeaderType, 0);
    // In this section the bare key is the row's identifier, and the key with a colon is its label.
    const auto row = [&](const QString &key, const QString &value) {
        gridView->addRowWithIdentifier(key, label(key + QStringLiteral(":")), HVModelDisplayLabelType, 0);
        gridView->setStringValue(value, key);
    };
    // The count covers the whole selection, including entries the sums left out: of three entries,
    // two with workouts of 1800 and 3600 seconds, the rows show 3 entries but a duration of 5400
    // seconds.
    if (selected.size() > 1)
        row(QStringLiteral("selection"),
            QStringLiteral("%1 %2").arg(selected.size()).arg(label(QStringLiteral("entries"))));
    // The 100% is fixed text. The shares in the zone sections refer to the time recorded in the
    // histograms, as zoneDurations adds it up, and not to this duration.
    row(QStringLiteral("duration"), QStringLiteral("%1 (100%)").arg(DurationFormatter::stringForSeconds(duration)));
    // Distance and ascent are added as totals for several entries; a single entry goes without
    // these two rows.
    if (selected.size() > 1) {
        row(QStringLiteral("distance"), LocalizedDistanceFormatter::sharedStringForObjectValue(distance));
        row(QStringLiteral("ascent"), LocalizedLengthFormatter::localizedLengthFormatter()->stringForObjectValue(ascent));
    }
    if (heartRate)
        addActivityHeartrateAggregatesForGridView(gridView, selected);
    if (speed)
        addActivitySpeedAggregatesForGridView(gridView, selected);
    if (power)
        addActivityPowerAggregatesForGridView(gridView, selected);
}

void DiaryWindowController::addActivityHeartrateAggregatesForGridView(HVLabelGridView *gridView,
                                                                       const QList<std::shared_ptr<ASActivity>> &entries)
{
    gridView->addRowWithIdentifier(QStringLiteral("heartRateZones"),
                                   HVStringLocalizer::localize(QStringLiteral("heartRateZones"), this),
                                   HVModelDisplaySectionHeaderType, 0);
    // The list sets the order of the rows, highest zone number first. The number selects the
    // limits, and the text serves as label key, row identifier and start of the tooltip key, so
    // the two must stay paired.
    const std::pair<unsigned, QString> zones[] = {{3, QStringLiteral("hrRedline")},
                                                  {2, QStringLiteral("hrAnaerob")},
                                                  {1, QStringLiteral("hrAerob")},
                                                  {0, QStringLiteral("hrRecovery")}};
    for (const auto &[zone, key] : zones)
        addActivityHeartrateRangeForGridView(gridView, entries, zone, key);
}

void DiaryWindowController::addActivityHeartrateRangeForGridView(HVLabelGridView *gridView,
                                                                  const QList<std::shared_ptr<ASActivity>> &entries,
                                                                  unsigned zone, const QString &zoneKey)
{
    const auto athlete = storeController()->activeAthlete();
    const ASAthlete::HeartRateRange range = athlete ? athlete->heartRateRangeForZone(int(zone)) : ASAthlete::HeartRateRange{};
    // The upper limit is the start plus the length, added as doubles to match the limits
    // zoneDurations expects.
    const auto [inZone, total] =
        zoneDurations(entries, range.location, double(range.location) + double(range.length),
                      [](MRWorkout &workout, double lower, double upper) {
                          // Heart rates are whole beats; the open end stops at any real one.
                          const double from = std::max(lower, 0.0);
                          // Without this cap the request for the whole, which reaches to infinity,
                          // would be cast to an integer, and that is undefined.
                          const double end = std::min(upper, 1000.0);
                          // The range takes a start and a length, not an end: limits of 140 and
                          // 160 become {140, 20}, and the whole becomes {0, 1000}. Holding the
                          // length at 0 or more keeps a start above the cap from turning into a
                          // huge unsigned number.
                          return workout.durationInHeartrateRange(
                              NSRange{qulonglong(from), qulonglong(std::max(end - from, 0.0))});
                      });
    const QString identifier = rowIdentifier(QStringLiteral("heartRateRangeForZone"), zoneKey);
    gridView->addRowWithIdentifier(identifier, HVStringLocalizer::localize(zoneKey + QStringLiteral(":"), this),
                                   HVModelDisplayLabelType, 0);
    gridView->setStringValue(zoneText(inZone, total), identifier);
    double lower = 0;
    double upper = 0;
    // The limits are handled here as fractions and multiplied by 100 for the help text, so 0.6
    // reads as 60.
    SportActivityTools::sharedInstance().getHeartRatePercentForZone(zone, &lower, &upper);
    // Without an athlete this stays an invalid value, which converts to 0 in the help text.
    const QVariant maxHeartRate = athlete ? athlete->valueForKey(QStringLiteral("maxHeartRate")) : QVariant();
    // The chained calls fill the placeholders from the lowest number up, so their order is fixed:
    // start and end of the zone in beats, the same two in percent, then the maximum heart rate. A
    // translation may move the placeholders but must keep their numbers.
    const QString help = localizedStringForKey(QStringLiteral("hrRangeTemplate"))
                             .arg(range.location)
                             .arg(range.location + range.length)
                             .arg(lower * 100)
                             .arg(upper * 100)
                             .arg(std::round(maxHeartRate.toDouble()));
    // Tooltip and help go in together in one call, so a percent sign in the tooltip is not
    // mistaken for a placeholder when the help is inserted.
    gridView->setInfoString(QStringLiteral("%1\n\n%2").arg(localizedStringForKey(zoneKey + QStringLiteral("ToolTip")), help),
                            identifier);
}

void DiaryWindowController::addActivitySpeedAggregatesForGridView(HVLabelGridView *gridView,
                                                                   const QList<std::shared_ptr<ASActivity>> &entries)
{
    // The check guards the call to first() below, which must not be made on an empty list.
    if (entries.isEmpty())
        return;
    gridView->addRowWithIdentifier(QStringLiteral("speedZones"), HVStringLocalizer::localize(QStringLiteral("speedZones"), this),
                                   HVModelDisplaySectionHeaderType, 0);
    // The zones come from the first entry's diary and are applied to the whole selection. If runs
    // and rides are selected together, the order of the selection decides which sport's speed
    // zones are used.
    const auto diary = entries.first()->belongsToSportDiary();
    const unsigned kind = diary ? unsigned(diary->kind()) : 0;
    for (const QString &zone : SportActivityTools::sharedInstance().allSpeedZonesForActivityType(kind))
        addActivityWorkoutSpeedRangeForGridView(gridView, entries, zone, kind);
}

void DiaryWindowController::addActivityWorkoutSpeedRangeForGridView(HVLabelGridView *gridView,
                                                                     const QList<std::shared_ptr<ASActivity>> &entries,
                                                                     const QString &zone, unsigned activityType)
{
    double lower = 0;
    double upper = 0;
    // The limits depend on the sport as well as the zone, so the activity type must be the one the
    // zone list was fetched for.
    SportActivityTools::sharedInstance().getLimitsForSpeedZone(zone, activityType, &lower, &upper);
    const auto [inZone, total] = zoneDurations(entries, lower, upper, [](MRWorkout &workout, double low, double high) {
        return workout.durationInSpeedBetween(low, high);
    });
    // The zone name does three jobs: it looks up the limits, completes the row identifier and,
    // with a colon, gives the label key.
    const QString identifier = rowIdentifier(QStringLiteral("speedZone"), zone);
    gridView->addRowWithIdentifier(identifier, HVStringLocalizer::localize(zone + QStringLiteral(":"), this),
                                   HVModelDisplayLabelType, 0);
    gridView->setStringValue(zoneText(inZone, total), identifier);
    // The help shows the limits through the speed formatter, as the raw numbers would not be in a
    // form meant for display.
    gridView->setInfoString(localizedStringForKey(QStringLiteral("speedZoneHelp"))
                                .arg(SpeedFormatter::stringForDouble(lower), SpeedFormatter::stringForDouble(upper)),
                            identifier);
}

void DiaryWindowController::addActivityPowerAggregatesForGridView(HVLabelGridView *gridView,
                                                                   const QList<std::shared_ptr<ASActivity>> &entries)
{
    // As for speed, the list must not be empty, because the sport is read from its first entry.
    if (entries.isEmpty())
        return;
    gridView->addRowWithIdentifier(QStringLiteral("powerZones"), HVStringLocalizer::localize(QStringLiteral("powerZones"), this),
                                   HVModelDisplaySectionHeaderType, 0);
    const auto diary = entries.first()->belongsToSportDiary();
    const unsigned kind = diary ? unsigned(diary->kind()) : 0;
    // Zones are listed in the order SportActivityTools returns them; nothing is sorted here. An
    // empty list would leave the heading alone.
    for (const QString &zone : SportActivityTools::sharedInstance().allPowerZonesForActivityType(kind))
        addActivityWorkoutPowerRangeForGridView(gridView, entries, zone, kind);
}

void DiaryWindowController::addActivityWorkoutPowerRangeForGridView(HVLabelGridView *gridView,
                                                                     const QList<std::shared_ptr<ASActivity>> &entries,
                                                                     const QString &zone, unsigned activityType)
{
    double lower = 0;
    double upper = 0;
    SportActivityTools::sharedInstance().getLimitsForPowerZone(zone, activityType, &lower, &upper);
    // The share is one of the time with recorded power, so a workout without power data should not
    // be read as time spent in the lowest zone.
    const auto [inZone, total] = zoneDurations(entries, lower, upper, [](MRWorkout &workout, double low, double high) {
        return workout.durationInPowerBetween(low, high);
    });
    const QString identifier = rowIdentifier(QStringLiteral("powerZone"), zone);
    // The label, colon included, is kept because it also opens the info text below.
    const QString label = HVStringLocalizer::localize(zone + QStringLiteral(":"), this);
    gridView->addRowWithIdentifier(identifier, label, HVModelDisplayLabelType, 0);
    gridView->setStringValue(zoneText(inZone, total), identifier);
    // Limits are cut to whole watts, not rounded.
    gridView->setInfoString(QStringLiteral("%1 %2").arg(
                                label, localizedStringForKey(QStringLiteral("powerZoneHelp"))
                                           .arg(static_cast<long long>(lower))
                                           .arg(static_cast<long long>(upper))),
                            identifier);
}

void DiaryWindowController::addActivityDetailsForGridView(HVLabelGridView *gridView)
{
    // This is the array controller, not a list of entries. The rows bind to its "selection" key
    // paths, so their values follow the controller rather than being copied once as in the other
    // views.
    const auto entries = _ibActivitiesArrayController;
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    // The row must exist before a formatter or binding can refer to its identifier, and the
    // formatter is in place before the binding is made. A null formatter leaves the row without
    // one.
    const auto bound = [&](const QString &identifier, const QString &labelKey, HVModelDisplayType type,
                           const QString &keyPath, const std::shared_ptr<platform::Formatter> &formatter) {
        gridView->addRowWithIdentifier(identifier, label(labelKey), type, 0);
        if (formatter)
            gridView->setFormatter(formatter, identifier);
        gridView->bindValueOfRowWithIdentifier(identifier, entries, keyPath);
    };
    // The entry and kind read here decide which optional rows exist. That happens once per call:
    // the bound values may change later, but power and fitness rows do not come or go until the
    // grid is built again. With nothing selected the kind is 0 and the other rows are still added.
    const auto entry = selectedActivity();
    const auto diary = entry ? entry->belongsToSportDiary() : nullptr;
    const unsigned kind = diary ? unsigned(diary->kind()) : 0;

    gridView->addRowWithIdentifier(QStringLiteral("workout"), label(QStringLiteral("workout")),
                                   HVModelDisplaySectionHeaderType, 0);
    gridView->addRelationshipSelectionRowWithIdentifier(QStringLiteral("targetDiary"), label(QStringLiteral("diary:")));
    // The popup needs three bindings: the diaries themselves, their titles as the text shown, and
    // the diary of the selected entry as the chosen one. Diaries and titles both come from the
    // arranged objects of one controller, so they run in the same order.
    gridView->bindRowWithIdentifier(QStringLiteral("targetDiary"), QStringLiteral("content"),
                                    _ibSportDiariesArrayController, QStringLiteral("arrangedObjects"));
    gridView->bindRowWithIdentifier(QStringLiteral("targetDiary"), QStringLiteral("contentValues"),
                                    _ibSportDiariesArrayController, QStringLiteral("arrangedObjects.title"));
    gridView->bindRowWithIdentifier(QStringLiteral("targetDiary"), platform::SelectedObjectBinding, entries,
                                    QStringLiteral("selection.belongsToSportDiary"));
    // The extra menu item needs the popup itself, which can be reached only once the row has been
    // added.
    if (const auto row = gridView->rowWithIdentifier(QStringLiteral("targetDiary"))) {
        if (auto *popup = qobject_cast<HVPopupButton *>(row->contentView())) {
            // The popup is the parent of the action and so deletes it along with itself.
            auto *manage = new QAction(label(QStringLiteral("manageSportActivities")), popup);
            manage->setToolTip(label(QStringLiteral("manageSportActivitiesToolTip")));
            // Passing this as the context ends the connection when the window controller goes
            // away, so the lambda cannot run on a deleted object. The null argument says that
            // there is no sender.
            connect(manage, &QAction::triggered, this, [this] { manageSportActivities(nullptr); });
            popup->setAdditionalItem(manage);
        } else {
            // A content view of another type is reported and costs the extra menu item; the
            // remaining rows are still built.
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [popupButton isKindOfClass:[HVPopupButton class]]");
        }
    }

    // The row gets a formatter of its own because its time style is set here: the details show the
    // time of day along with the date.
    auto dateFormatter = std::make_shared<LocalizedShortDateFormatter>();
    dateFormatter->setTimeStyle(platform::DateFormatter::Style::Short);
    bound(QStringLiteral("date"), QStringLiteral("date:"), HVModelDisplayTextFieldType, QStringLiteral("selection.date"),
          dateFormatter);
    bound(QStringLiteral("distance"), QStringLiteral("distance:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.distance"), LocalizedDistanceFormatter::localizedDistanceFormatter());
    bound(QStringLiteral("duration"), QStringLiteral("duration:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.duration"), DurationFormatter::durationFormatterWithFormatsZero(false));
    bound(QStringLiteral("movingDuration"), QStringLiteral("movingDuration:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.movingDuration"), DurationFormatter::durationFormatterWithFormatsZero(false));
    // The help is attached by identifier, so it has to follow the call that adds the row.
    gridView->setHelpString(label(QStringLiteral("movingDurationHelp")), QStringLiteral("movingDuration"));
    bound(QStringLiteral("avgSpeed"), QStringLiteral("avgSpeed:"), HVModelDisplayLabelType,
          QStringLiteral("selection.avgSpeed"), SpeedFormatter::speedFormatter());
    // The identifier and the key path differ: the row is "speedZone" while the value comes from
    // "avgSpeedZone". No formatter is set, so the value is shown as it is delivered.
    bound(QStringLiteral("speedZone"), QStringLiteral("speedZone:"), HVModelDisplayLabelType,
          QStringLiteral("selection.avgSpeedZone"), nullptr);
    bound(QStringLiteral("ascent"), QStringLiteral("ascent:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.ascent"), LocalizedLengthFormatter::localizedLengthFormatter());
    bound(QStringLiteral("calories"), QStringLiteral("calories:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.calories"), plainNumberFormatter());
    // The action is named by a string, so the compiler does not notice when the method is renamed.
    // The last argument ties it to the calories row added just before.
    gridView->setUpdateAction(QStringLiteral("updateCaloriesForSelectedEntry:"), platform::ActionTarget(this),
                              HVLabelGridUpdateActionRefresh, QStringLiteral("calories"));
    bound(QStringLiteral("avgHeartRate"), QStringLiteral("hrAvg:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.avgHeartRate"), plainNumberFormatter());
    bound(QStringLiteral("maxHeartRate"), QStringLiteral("hrMax:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.maxHeartRate"), plainNumberFormatter());
    // Either reason is enough. A run of kind 3 with an average power of 250 gets both power rows,
    // and so does a ride of kind 4 without any power, where the figures can then be filled in.
    if ((entry && numberForKey(entry, QStringLiteral("avgPower")) > 0) || isPowerKind(kind)) {
        bound(QStringLiteral("avgPower"), QStringLiteral("avgPower:"), HVModelDisplayTextFieldType,
              QStringLiteral("selection.avgPower"), plainNumberFormatter());
        bound(QStringLiteral("maxPower"), QStringLiteral("maxPower:"), HVModelDisplayTextFieldType,
              QStringLiteral("selection.maxPower"), plainNumberFormatter());
    }

    gridView->addRowWithIdentifier(QStringLiteral("personal"), label(QStringLiteral("personal")),
                                   HVModelDisplaySectionHeaderType, 0);
    bound(QStringLiteral("weight"), QStringLiteral("weight:"), HVModelDisplayTextFieldType, QStringLiteral("selection.weight"),
          std::make_shared<LocalizedWeightFormatter>());
    bound(QStringLiteral("bodyMassIndex"), QStringLiteral("bodyMassIndex:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.bodyMassIndex"), plainNumberFormatter());
    bound(QStringLiteral("bloodPressure"), QStringLiteral("bloodPressure") + QStringLiteral(":"), HVModelDisplayTextFieldType,
          QStringLiteral("%1.%2").arg(QStringLiteral("selection"), QStringLiteral("bloodPressure")), nullptr);
    // The range is wider than that of isFitnessKind: a ride of kind 4 has a fitness row here but
    // none in the week summaries. Without a diary the kind is 0 and the row is left out.
    if (kind >= 1 && kind <= 6) {
        bound(QStringLiteral("fitness"), QStringLiteral("fitness:"), HVModelDisplayTextFieldType,
              QStringLiteral("selection.fitness"), plainNumberFormatter());
        gridView->setHelpString(label(QStringLiteral("fitnessToolTip")), QStringLiteral("fitness"));
    }

    gridView->addRowWithIdentifier(QStringLiteral("conditions"), label(QStringLiteral("conditions")),
                                   HVModelDisplaySectionHeaderType, 0);
    // The suggestions are the distinct workout types of the arranged entries, so a type that no
    // arranged entry uses is not offered by this key path.
    gridView->addComboBoxRowWithIdentifier(QStringLiteral("workoutType"), label(QStringLiteral("workoutType:")), entries,
                                           QStringLiteral("arrangedObjects.@distinctUnionOfObjects.workoutType"));
    // The list of suggestions and the row's own value are bound separately; without this line the
    // combo box would offer types but not show that of the selected entry.
    gridView->bindValueOfRowWithIdentifier(QStringLiteral("workoutType"), entries, QStringLiteral("selection.workoutType"));

    // The equipment suggestions: every title, most recently used first.
    DiaryFormRows::addEquipmentRow(gridView, QStringLiteral("equipment"), label(QStringLiteral("equipment:")),
                                   storeController(), entries, QStringLiteral("selection.equipmentTitle"));
    // The label function is passed on so that the names of the conditions go through the same
    // localizer as the other rows.
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("mood"), label(QStringLiteral("mood:")),
                                   ActivityStoreController::allMoodConditions(), label, entries,
                                   QStringLiteral("%1.%2").arg(QStringLiteral("selection"), QStringLiteral("mood")));
    // Three names meet in this row: the identifier is "weatherConditions", the label key
    // "weather:", and the value is bound to "weather" of the selection.
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("weatherConditions"), label(QStringLiteral("weather:")),
                                   ActivityStoreController::allWeatherConditions(), label, entries,
                                   QStringLiteral("selection.weather"));
    bound(QStringLiteral("temperature"), QStringLiteral("temperature:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.temperature"), LocalizedTemperatureFormatter::localizedTemperatureFormatter());
    // As with the calories, the action is found by name and belongs to the row added just before;
    // it is set up as a link to follow, while that of the calories is a refresh.
    gridView->setUpdateAction(QStringLiteral("updateTemperatureForSelectedEntry:"), platform::ActionTarget(this),
                              HVLabelGridUpdateActionFollowLink, QStringLiteral("temperature"));
}
