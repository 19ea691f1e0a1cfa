/*
 * Turns dated diary entries into week objects and draws them as rows of a graph. Changes to the
 * entries list or the sport diary queue a task that ends in reloadData(), which first has
 * setupContent() group the entries and hand the weeks to the array controller, then builds the
 * rows again from the sorted weeks. The graph view calls back here, as its delegate, for range
 * texts and axis labels. The last selected dates outlive each reload, because the week objects do
 * not. awake() needs the graph view set beforehand, and dispose() cancels queued work before it
 * lets the view go.
 */
#include "DiaryHistoryGraphController.h"

#include "DiaryHistoryGraphDataSource.h"

#include "Workouts/ASActivity.h"
#include "Workouts/ASSportDiary.h"
#include "Workouts/ASTemporaryHistoryPeriod.h"

#include "Color+HVLabelColor.h"
#include "Date+MRKitAdditions.h"
#include "DurationFormatter.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVGraph2Row.h"
#include "HVGraph2View.h"
#include "HVTaskQueue.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "LocalizedTemperatureFormatter.h"
#include "LocalizedWeightFormatter.h"
#include "Object+MRKitLegacy.h"
#include "SpeedFormatter.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/SortDescriptor.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Week = std::shared_ptr<ASTemporaryHistoryPeriod>;

// Four times WeekInterval: 4 * 604800 = 2419200 seconds.
constexpr double FourWeeksInterval = 2419200.0;
constexpr std::uint64_t WeekPeriodType = 1;

// The optional rows in the order they are added, with their label colours.
struct OptionalRow
{
    // Serves as the row's identifier and as the key path read from each week, so it has to match a
    // value name the weeks answer to.
    const char *identifier;
    unsigned color;
};
// The position in this table matters: reloadData() pairs each entry with the formatter at the same
// index of its own array, so a row added, removed or moved here needs the same change there.
constexpr OptionalRow OptionalRows[] = {
    {"duration", 111}, {"ascent", 212},      {"avgHeartRate", 210}, {"avgSpeed", 2},         {"avgPower", 212},
    {"fitness", 220},  {"temperature", 10}, {"weight", 111},       {"bodyMassIndex", 101},
};

bool isOneOf(const QString &identifier, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (identifier == QLatin1String(name))
            return true;
    }
    return false;
}

// Gives no date for a null entry, a missing or null value, or a value of another type;
// setupContent() leaves such entries out of the weeks.
std::optional<platform::Date> dateOfEntry(const platform::ObjectPtr &entry)
{
    if (!entry)
        return std::nullopt;
    // A stored entry answers the reference date for a date it does not have: its stored value tells.
    const auto *stored = dynamic_cast<const platform::ManagedObject *>(entry.get());
    const QVariant value =
        stored ? stored->primitiveValueForKey(QStringLiteral("date")) : entry->valueForKey(QStringLiteral("date"));
    // The type is compared exactly because QVariant::value() would answer a default-made Date for
    // a value it cannot convert, and the entry would land in a wrong week.
    if (!value.isValid() || platform::isNull(value) || value.metaType() != QMetaType::fromType<platform::Date>())
        return std::nullopt;
    return value.value<platform::Date>();
}

// Keeps the order and drops objects of other types, nulls included, so the result can be shorter
// than the input.
QList<Week> weeksOf(const platform::ObjectList &objects)
{
    QList<Week> weeks;
    for (const platform::ObjectPtr &object : objects) {
        if (auto week = std::dynamic_pointer_cast<ASTemporaryHistoryPeriod>(object))
            weeks.append(std::move(week));
    }
    return weeks;
}

} // namespace

DiaryHistoryGraphController::DiaryHistoryGraphController(DiaryHistoryGraphDataSource *runLog,
                                                         const std::shared_ptr<ASSportDiary> &sportsActivity,
                                                         QWidget *parent)
    : HVViewControllerMRV(parent)
    , _runLog(runLog)
    , _sportAcitivity(sportsActivity)
    , _historyWeeksArrayController(std::make_shared<HVExtendedArrayController>())
{
    // Ascending start dates are relied on elsewhere: the first and last arranged weeks are taken
    // as the earliest and the latest, and a selection is a run of neighbouring indexes.
    _historyWeeksArrayController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("startDate"), true)});
    _historyWeeksArrayController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("ASTemporaryHistoryPeriod")));
    _historyWeeksArrayController->setContent(platform::ObjectList());
}

DiaryHistoryGraphController::~DiaryHistoryGraphController()
{
    // An owner may have called dispose() already. Called from a destructor, the virtual call runs
    // this class's version, while its members still exist.
    if (!isDisposed())
        dispose();
}

void DiaryHistoryGraphController::setSportActivity(const std::shared_ptr<ASSportDiary> &sportActivity)
{
    // Compares pointers, so setting the same diary object again queues nothing.
    if (sportActivity == _sportAcitivity)
        return;
    _sportAcitivity = sportActivity;
    queueReloadData();
}

platform::ObjectList DiaryHistoryGraphController::filteredEntries() const
{
    return _runLog ? _runLog->filteredDiaryEntries() : platform::ObjectList();
}

QString DiaryHistoryGraphController::windowNibName() const
{
    return _runLog ? _runLog->windowNibName() : QString();
}

QString DiaryHistoryGraphController::localizedStringForKey(const QString &key)
{
    // The graph's texts live in the diary window's table; the names of the values it shares with
    // the rest of the application come from the main table.
    const QString text = HVApplicationLocalizer::localize(key, windowNibName());
    // A text equal to its key counts as not found in the window's table, and the main table is
    // asked instead. An empty key skips that second lookup.
    if (!key.isEmpty() && text == key)
        return HVApplicationLocalizer::localize(key);
    return text;
}

// ---- Life cycle ----

void DiaryHistoryGraphController::awake()
{
    HVViewControllerMRV::awake();
    if (!_graphView) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.graphView != nil");
        return;
    }
    // A graph that the diary window placed in its own layout stays there; a free one becomes
    // this controller's view.
    if (!_graphView->parentWidget())
        setView(_graphView);
    HVApplicationLocalizer::localizeView(_graphView, static_cast<HVViewControllerMRV *>(this));
    _graphView->setDelegate(this);
    _graphView->setGradientBackgroundColor(QColor(206, 221, 244));
    _graphView->setAutosaveName(AutosaveName);
    // Even the first load goes through the queue, so requests that arrive while the window is
    // being set up fold into it.
    queueReloadData();
    _graphView->setNeedsDisplay();
}

void DiaryHistoryGraphController::setupBindings()
{
    HVViewControllerMRV::setupBindings();
    if (_graphView)
        _graphView->bindToArrayController(_historyWeeksArrayController);
    // The controller is remembered for two reasons: a second call does not register the observer
    // twice, and teardownBindings() removes it from the very object it was added to, whatever the
    // data source answers by then.
    if (_runLog && !_observedEntriesController) {
        _observedEntriesController = _runLog->runLogArrayController();
        if (_observedEntriesController)
            _observedEntriesController->addObserver(this, QStringLiteral("arrangedObjects"),
                                                    platform::KeyValueObservingOptionNew,
                                                    reinterpret_cast<void *>(EntriesContext));
    }
}

void DiaryHistoryGraphController::teardownBindings()
{
    if (_observedEntriesController) {
        // Key path and context are the same as in addObserver(), so just that registration is
        // removed. The reset below lets a later setupBindings() observe again.
        _observedEntriesController->removeObserver(this, QStringLiteral("arrangedObjects"),
                                                   reinterpret_cast<void *>(EntriesContext));
        _observedEntriesController.reset();
    }
    if (_graphView)
        _graphView->unbindFromArrayController();
    HVViewControllerMRV::teardownBindings();
}

void DiaryHistoryGraphController::dispose()
{
    // The signature is particular to this object, so reloads queued by another graph controller
    // stay queued.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature());
    HVViewControllerMRV::dispose();
    // The delegate is cleared only while it is still this controller; one that has since taken
    // over the view keeps its place.
    if (_graphView && _graphView->delegate() == this)
        _graphView->setDelegate(nullptr);
    _graphView = nullptr;
}

bool DiaryHistoryGraphController::isGraphVisible() const
{
    return _graphView && platform::ViewController::viewHasWindow(_graphView);
}

void DiaryHistoryGraphController::observeValueForKeyPath(const QString &, platform::Object *,
                                                         const platform::KeyValueChange &, void *context)
{
    // The context tells this class's registration from others that might reach the same method;
    // the key path is not looked at.
    if (reinterpret_cast<quintptr>(context) != EntriesContext)
        return;
    queueReloadData();
    if (_graphView)
        _graphView->setNeedsDisplay();
}

// The object's address in hexadecimal keeps the signatures of living controllers apart: an object
// at 0x1f40 gets "1f40_reloadData". queueReloadData() and dispose() must build the same text, or
// the cancelling would miss the task.
QString DiaryHistoryGraphController::taskSignature() const
{
    return QStringLiteral("%1_reloadData").arg(quintptr(this), 0, 16);
}

void DiaryHistoryGraphController::queueReloadData()
{
    // The queued task can outlive the controller. QPointer turns null when the object is
    // destroyed, and a disposed controller or a vanished view also makes the task do nothing.
    const QPointer<DiaryHistoryGraphController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(), 0.1, [weakSelf] {
        if (weakSelf && !weakSelf->isDisposed() && weakSelf->_graphView)
            weakSelf->reloadData();
    });
}

// ---- Weeks ----

std::shared_ptr<ASTemporaryHistoryPeriod> DiaryHistoryGraphController::weekEntryForDate(
    const std::optional<platform::Date> &date) const
{
    if (!date)
        return nullptr;
    // _weeks stands in the order in which the weeks were made, which is that of their first
    // entries and need not be that of their dates, so the list is searched rather than cut in
    // half.
    for (auto week = _weeks.crbegin(); week != _weeks.crend(); ++week) {
        if ((*week)->containsDate(*date))
            return *week;
    }
    return nullptr;
}

void DiaryHistoryGraphController::setupContent()
{
    // Only the list is emptied here; the array controller keeps the old weeks until setContent()
    // below replaces them.
    _weeks.clear();
    // A week holds the dates from local midnight of its Monday to the next Monday's, and shows
    // from noon of its Monday to noon of its Sunday, as the store's weeks do. Each week's times
    // are worked out once, when its first entry comes, and every other entry is placed by
    // comparing numbers: asking the system's time zone for every entry, several times each,
    // took most of a reload over years of entries.
    std::map<double, std::pair<double, Week>> weeksByStart;
    // Keyed by Julian day. The Monday that ends one week also starts the next, so neighbouring
    // weeks share a midnight.
    QHash<qint64, double> midnights;
    const auto localTime = [](QDate day, QTime time) {
        return platform::Date::fromDateTime(QDateTime(day, time, Qt::LocalTime)).timeIntervalSinceReferenceDate();
    };
    const auto localMidnight = [&](QDate day) {
        const auto known = midnights.constFind(day.toJulianDay());
        if (known != midnights.cend())
            return *known;
        return midnights[day.toJulianDay()] = localTime(day, QTime(0, 0));
    };
    // Weeks are numbered from the week of the reference date.
    std::optional<double> referenceWeekStart;
    // The entries may come in any order, since a week is found by its time span and not by being
    // the latest one made.
    for (const platform::ObjectPtr &entry : filteredEntries()) {
        const std::optional<platform::Date> date = dateOfEntry(entry);
        if (!date)
            continue;
        const double seconds = date->timeIntervalSinceReferenceDate();
        Week week;
        // upper_bound() finds the first week that starts after the date, so the one before it is
        // the last that starts at or before it. That week holds the date only if the date lies
        // before its end, which is not part of the week. With weeks at 0 to 604800 and 604800 to
        // 1209600, a date of 604800 steps back to the second week.
        auto found = weeksByStart.upper_bound(seconds);
        // The step back happens inside the condition and only when there is an earlier element;
        // the line below then reads the week it moved to.
        if (found != weeksByStart.begin() && seconds < (--found)->second.first)
            week = found->second.second;
        if (!week) {
            // The calendar day decides the week: a Thursday is day 4 and goes back 3 days, a
            // Sunday is day 7 and goes back 6, and a Monday stays.
            const QDate day = MRKitAdditions::calendarDate(*date).date();
            // Qt counts Monday 1 to Sunday 7.
            const QDate monday = day.addDays(1 - day.dayOfWeek());
            // Worked out when the first week is made and kept for the rest of this call; a list
            // without dated entries never asks for it.
            if (!referenceWeekStart)
                referenceWeekStart = MRKitAdditions::firstDayOfWeek(platform::Date(0)).timeIntervalSinceReferenceDate();
            // The week's noons carry the fraction of a second of the date that made it.
            const double fraction = seconds - std::floor(seconds);
            // floor() rounds down before the reference date too, so the fraction is never
            // negative: -10.25 gives 0.75.
            const double start = localTime(monday, QTime(12, 0)) + fraction;
            week = std::make_shared<ASTemporaryHistoryPeriod>();
            _weeks.append(week);
            // The week takes the sport diary of the entry that made it; entries added later do not
            // change it. An entry that is not an ASActivity leaves it unset.
            if (auto activity = std::dynamic_pointer_cast<ASActivity>(entry))
                week->setBelongsToSportDiary(activity->belongsToSportDiary());
            week->setType(WeekPeriodType);
            week->setStartDate(platform::Date(start));
            // Counted in calendar days and then set to noon, so a clock change within the week
            // does not shift the end by an hour.
            week->setEndDate(platform::Date(localTime(monday.addDays(6), QTime(12, 0)) + fraction));
            // Rounding absorbs the hour that a clock change adds or takes and any difference in
            // time of day under half a week. A start 3 weeks on but an hour short is 1810800 /
            // 604800 = 2.994, which rounds to 3 and gives index 4. The reference week itself has
            // index 1, and earlier weeks have 0 or less.
            week->setIndex(qint64(std::llround((start - *referenceWeekStart) / 604800.0)) + 1);
            // A date at the very edge (a Monday whose midnight the clocks skip) still finds the
            // week it was filed in.
            weeksByStart[std::min(localMidnight(monday), seconds)] = {
                std::max(localMidnight(monday.addDays(7)), std::nextafter(seconds, HUGE_VAL)), week};
        }
        week->insertActivity(entry);
    }
    platform::ObjectList content;
    content.reserve(_weeks.size());
    for (const Week &week : _weeks)
        content.append(week);
    _historyWeeksArrayController->setContent(content);
    // Must come after the new content and before the marking below, which works with positions in
    // the arranged list.
    _historyWeeksArrayController->rearrangeObjects();
    // The weeks are new objects: the controller would keep none of the marked ones and mark the
    // first week in their place.
    setSelecedWeeksFromDate(_selectedFrom, _selectedTo);
}

QList<std::shared_ptr<ASTemporaryHistoryPeriod>> DiaryHistoryGraphController::arrangedWeeks() const
{
    // Sorted by start date, unlike _weeks; code that needs the earliest and latest week has to use
    // this list.
    return weeksOf(_historyWeeksArrayController->arrangedObjects());
}

// ---- Rows ----

QString DiaryHistoryGraphController::titleForRow(const QString &identifier) const
{
    // Only the title changes; the row keeps its identifier for reading values. Names without a
    // special title here are their own title.
    if (identifier == QLatin1String("avgHeartRate"))
        return QStringLiteral("heartRate");
    if (identifier == QLatin1String("avgPower"))
        return QStringLiteral("power");
    if (identifier == QLatin1String("avgSpeed")) {
        // The setting is read each time a title is asked for, so a reload picks up a change
        // between pace and speed.
        const bool pace = platform::UserDefaults::standard().stringForKey(QStringLiteral("MRSpeedUnits")) ==
                          QLatin1String("Time");
        return pace ? QStringLiteral("pace") : QStringLiteral("speedAbbr");
    }
    return identifier;
}

// The last argument of addSelectionLabel() tells the label for a single week (false) from the one
// for several weeks (true), so most rows need two calls with different key paths.
void DiaryHistoryGraphController::addSelectionLabelsForRow(const QString &identifier, const QString &title,
                                                           const std::shared_ptr<platform::Formatter> &formatter)
{
    const bool known = identifier == QLatin1String("distance") ||
                       std::any_of(std::begin(OptionalRows), std::end(OptionalRows),
                                   [&](const OptionalRow &row) { return identifier == QLatin1String(row.identifier); });
    // An identifier that is neither the distance nor in OptionalRows is shown under its own name,
    // with its plain value in both cases.
    if (!known) {
        _graphView->addSelectionLabel(identifier, identifier, identifier, formatter, false);
        _graphView->addSelectionLabel(identifier, identifier, identifier, formatter, true);
        return;
    }
    _graphView->addSelectionLabel(title, identifier, identifier, formatter, false);
    // Amounts add up over the marked weeks, as in "@sum.duration", while rates are averaged, as in
    // "@avg.avgSpeed". Temperature, weight and bodyMassIndex are in neither list, so they get a
    // label for a single week only.
    if (isOneOf(identifier, {"duration", "ascent"}))
        _graphView->addSelectionLabel(title, QStringLiteral("@sum.%1").arg(identifier), identifier, formatter, true);
    else if (isOneOf(identifier, {"avgSpeed", "avgHeartRate", "avgPower", "fitness"}))
        _graphView->addSelectionLabel(title, QStringLiteral("@avg.%1").arg(identifier), identifier, formatter, true);
}

void DiaryHistoryGraphController::addCustomRow(const QString &identifier, unsigned color,
                                               const std::shared_ptr<platform::Formatter> &formatter)
{
    const std::shared_ptr<HVGraph2Row> row = _graphView->makeRowWithType(HVGraph2RowTypeIntervalExtent, identifier);
    row->setKeyPathForX(QStringLiteral("startDate"), identifier);
    // reloadData() has to set _weeksInterval before it adds rows, or they would be built with the
    // interval of the previous load.
    row->setHorizontalCompressionRange(_weeksInterval, 1.0);
    row->setPrimaryColor(HVLabelColor::labelColor(color));
    row->setLabelFormatter(formatter);
    row->setVerticalVoidValue(0);
    // Among the rows of OptionalRows, this lets avgSpeed and avgHeartRate start visible and the
    // others hidden.
    row->setInitiallyVisible(isOneOf(identifier, {"distance", "avgSpeed", "avgHeartRate"}));
    row->setOptional(true);
    row->setVerticalAlignType(HVGraph2VerticalAlignRange);
    // The speed row gets a grid ten times finer than the other optional rows.
    row->setPrimaryGridRange(identifier == QLatin1String("avgSpeed") ? 0.1 : 1.0);
    const QString title = titleForRow(identifier);
    row->setLabelTitle(title);
    _graphView->addRow(row);
    addSelectionLabelsForRow(identifier, title, formatter);
}

// Rebuilds everything from the current entries and leaves no row of the previous load. It runs at
// once when called directly; queueReloadData() is the way to fold several requests.
void DiaryHistoryGraphController::reloadData()
{
    if (!_graphView) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.graphView != nil");
        return;
    }
    if (!_historyWeeksArrayController) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _historyWeeksArrayController != nil");
        return;
    }
    // Comes first because the rows below depend on the arranged weeks, and it also puts the
    // marking back.
    setupContent();

    const std::shared_ptr<platform::Formatter> distanceFormatter = LocalizedDistanceFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> lengthFormatter = LocalizedLengthFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> shortDateFormatter = LocalizedShortDateFormatter::localizedShortDateFormatter();
    const std::shared_ptr<platform::Formatter> durationFormatter = DurationFormatter::sharedFormatter();
    const std::shared_ptr<platform::Formatter> speedFormatter = SpeedFormatter::speedFormatter();
    const std::shared_ptr<platform::Formatter> temperatureFormatter =
        LocalizedTemperatureFormatter::localizedTemperatureFormatter();
    const std::shared_ptr<platform::Formatter> weightFormatter = LocalizedWeightFormatter::localizedWeightFormatter();
    // Happens even when there are no weeks, so a filter that matches nothing leaves an empty graph
    // instead of the old curves.
    _graphView->removeAllRows();

    const QList<Week> weeks = arrangedWeeks();
    if (!weeks.isEmpty() &&
        MRKitLegacy::hasDoubleValuesForKeyPath(platform::toVariant(weeks), QStringLiteral("startDate"))) {
        // Measured between the first and last start dates, so weeks without entries count too: two
        // single weeks years apart take the long interval. A span of 51 keeps one week, a span of
        // 52 switches to four.
        const std::int64_t span = MRKitAdditions::weeksSinceDate(weeks.last()->startDate(), weeks.first()->startDate());
        _weeksInterval = span < 52 ? WeekInterval : FourWeeksInterval;

        const QString distance = QStringLiteral("distance");
        // Built here and not by addCustomRow(), because this row is not optional, has its own grid
        // range and carries the legend, the scale and the value grid.
        const std::shared_ptr<HVGraph2Row> distanceRow = _graphView->makeRowWithType(HVGraph2RowTypeIntervalExtent, distance);
        distanceRow->setKeyPathForX(QStringLiteral("startDate"), distance);
        distanceRow->setHorizontalCompressionRange(_weeksInterval, 1.0);
        distanceRow->setPrimaryColor(HVLabelColor::labelColor(120));
        distanceRow->setLabelFormatter(distanceFormatter);
        distanceRow->setInitiallyVisible(true);
        distanceRow->setOptional(false);
        distanceRow->setVerticalAlignType(HVGraph2VerticalAlignRange);
        distanceRow->setPrimaryGridRange(2000.0);
        distanceRow->setLabelTitle(distance);
        _graphView->addRow(distanceRow);
        // The weekly distances stand along the chart's left edge: without them the curve of
        // years of weeks has a shape but no figure until the pointer rests on it.
        const std::shared_ptr<HVGraph2Row> distanceValues =
            _graphView->makeRowWithType(HVGraph2RowTypeVerticalGrid, DistanceValuesRowIdentifier);
        distanceValues->setBaseRow(distanceRow);
        distanceValues->setKeyPathForX(QStringLiteral("startDate"), distance);
        distanceValues->setVerticalAlignType(HVGraph2VerticalAlignRange);
        // Taken from the distance row so that the figures stay on its grid lines if that range is
        // changed.
        distanceValues->setPrimaryGridRange(distanceRow->primaryGridRange());
        distanceValues->setPrimaryColor(HVLabelColor::labelColor(120));
        distanceValues->setLabelFormatter(distanceFormatter);
        _graphView->addRow(distanceValues);

        _graphView->addLegendLabelWithKeyPath(distance, QStringLiteral("@sum.distance"), distance, distanceFormatter);
        // The weeksRange path is answered by graphViewStringForObjectsRange(), which is why no
        // formatter is passed.
        _graphView->addLegendLabelWithKeyPath(QStringLiteral("weeks"), QStringLiteral("weeksRange"), distance, nullptr);
        _graphView->addLegendLabelWithKeyPath(QStringLiteral("units"), QStringLiteral("@sum.units"), distance, nullptr);

        _graphView->addSelectionLabel(QStringLiteral("week"), QStringLiteral("weeksRange"), distance, nullptr, false);
        _graphView->addSelectionLabel(QStringLiteral("weeks"), QStringLiteral("weeksRange"), distance, nullptr, true);
        // A formatter is passed, yet graphViewStringForObjectsRange() answers startDate itself
        // with a text from the first to the last day.
        _graphView->addSelectionLabel(QStringLiteral("date"), QStringLiteral("startDate"), distance, shortDateFormatter, false);
        _graphView->addSelectionLabel(QStringLiteral("date"), QStringLiteral("startDate"), distance, shortDateFormatter, true);
        _graphView->addSelectionLabel(distance, distance, distance, distanceFormatter, false);
        _graphView->addSelectionLabel(distance, QStringLiteral("@sum.distance"), distance, distanceFormatter, true);
        _graphView->addSelectionLabel(QStringLiteral("units"), QStringLiteral("units"), distance, nullptr, false);
        _graphView->addSelectionLabel(QStringLiteral("units"), QStringLiteral("@sum.units"), distance, nullptr, true);

        // The labels of this scale come from graphRowStringForDouble(), which recognises it by its
        // row type.
        _graphView->addScale(HVGraph2RowTypeHorizontalScaleData, distanceRow, shortDateFormatter);

        // In the order of OptionalRows: index 3 is avgSpeed with the speed formatter, index 6
        // temperature, index 7 weight. Rows with nullptr have no formatter of their own.
        const std::shared_ptr<platform::Formatter> formatters[] = {
            durationFormatter, lengthFormatter, nullptr,         speedFormatter, nullptr,
            nullptr,           temperatureFormatter, weightFormatter, nullptr,
        };
        // The loop runs over the length of OptionalRows, so the formatter array must be at least
        // as long or it would be read past its end.
        for (std::size_t index = 0; index < std::size(OptionalRows); ++index)
            addCustomRow(QString::fromLatin1(OptionalRows[index].identifier), OptionalRows[index].color, formatters[index]);
    }
    // Outside the condition, so the view also takes in the removal of its rows when there are no
    // weeks.
    _graphView->reloadData();
}

// ---- Texts ----

std::optional<QString> DiaryHistoryGraphController::graphViewStringForObjectsRange(HVGraph2View *,
                                                                                   const platform::ObjectList &objects,
                                                                                   const QString &keyPath)
{
    const QList<Week> weeks = weeksOf(objects);
    if (weeks.isEmpty())
        return QStringLiteral("-");
    if (keyPath == QLatin1String("weeksRange")) {
        // Counted from the dates and not from the number of objects, so weeks without entries
        // inside the range are included. The objects are taken to be in ascending order.
        const std::int64_t count = MRKitAdditions::weeksSinceDate(weeks.last()->startDate(), weeks.first()->startDate());
        if (count < 2)
            return LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(weeks.first()->startDate());
        return QString::number(count);
    }
    if (keyPath == QLatin1String("startDate")) {
        // Widened to whole weeks: the first day of the first week to the last day of the last one.
        // For a single week both ends come from the same object.
        return QStringLiteral("%1 - %2").arg(
            LocalizedShortDateFormatter::stringWithShortDateFormatForDate(
                MRKitAdditions::firstDayOfWeek(weeks.first()->startDate())),
            LocalizedShortDateFormatter::stringWithShortDateFormatForDate(
                MRKitAdditions::lastDayOfWeek(weeks.last()->endDate())));
    }
    // The graph's own value and formatter.
    return QString();
}

std::optional<QString> DiaryHistoryGraphController::graphRowStringForDouble(HVGraph2Row &row, double value)
{
    const QList<Week> weeks = arrangedWeeks();
    // An empty text is the answer for rows other than the date scale and for a graph without
    // weeks.
    if (row.type() != HVGraph2RowTypeHorizontalScaleData || weeks.isEmpty())
        return QString();
    const platform::Date date(value);
    // 357 days are 51 weeks of 7 days. Below that the scale shows weeks of the year, from there on
    // months with years.
    if (MRKitAdditions::daysSinceDate(weeks.last()->startDate(), weeks.first()->startDate()) < 357) {
        // A formatter of its own, because the format and week style set here would otherwise
        // change a shared one.
        LocalizedShortDateFormatter formatter;
        formatter.setDateFormat(QStringLiteral("yy"));
        formatter.setWeekOfYearStyle(1);
        return formatter.stringForObjectValue(QVariant::fromValue(date));
    }
    return LocalizedShortDateFormatter::stringWithMediumMonthAndYearFormatForDate(date);
}

// ---- Selection ----

void DiaryHistoryGraphController::setSelecedWeeksFromDate(const std::optional<platform::Date> &from,
                                                          const std::optional<platform::Date> &to)
{
    // Stored before any check, so dates that match no week now are tried again after the next
    // reload. setupContent() passes these two fields themselves as the arguments, so clearing them
    // first would also empty from and to.
    _selectedFrom = from;
    _selectedTo = to;
    if (!from && !to) {
        _historyWeeksArrayController->setSelectionIndexes({});
        return;
    }
    const Week first = weekEntryForDate(from);
    const Week last = weekEntryForDate(to);
    const platform::ObjectList arranged = _historyWeeksArrayController->arrangedObjects();
    const qsizetype a = first ? arranged.indexOf(first) : -1;
    // Without a week for the start nothing is marked, even if the end date has one.
    if (a < 0) {
        _historyWeeksArrayController->setSelectionIndexes({});
        return;
    }
    // The search begins at the first week, so an end that lies earlier is not found. With the
    // first week at 5 and the last at 3 the result is -1, and only week 5 is marked, just as when
    // the end date has no week.
    qsizetype b = last ? arranged.indexOf(last, a) : -1;
    if (b < 0)
        b = a;
    // Both ends are included: from 2 to 4 marks 2, 3 and 4.
    platform::IndexList indexes;
    for (qsizetype index = a; index <= b; ++index)
        indexes.append(index);
    _historyWeeksArrayController->setSelectionIndexes(indexes);
}
