// Finding, adding and removing diary entries, the front document's route for the selected entry,
// the weather of an entry and the entries of the web log.

#include "DiaryWindowController.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "HVExceptionAlertPresenter.h"
#include "Platform/AppKit/Application.h"
#include "GeoUtils.h"
#include "GeoWeatherService.h"
#include "GeoWeatherServiceRequest.h"
#include "HVArrayController.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "LocalizedShortDateFormatter.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MigrationUtilities.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObject.h"

#include <algorithm>
#include <cmath>

namespace DiaryWindowControllerEntriesFile {

// Beyond this distance from now an entry's weather is that day's, not the present conditions.
constexpr double PresentWeatherWindow = 28800;
// Weather errors the user asked for are shown at most once in this time.
constexpr double WeatherErrorInterval = 20;
// The web log shows at most this many entries.
constexpr qsizetype WeblogEntryLimit = 200;

bool hasContext(const std::shared_ptr<ActivityStoreController> &store)
{
    if (store && store->managedObjectContext())
        return true;
    hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for no managedObjectContext");
    return false;
}

} // namespace DiaryWindowControllerEntriesFile

using namespace DiaryWindowControllerEntriesFile;

std::optional<platform::Date> &DiaryWindowController::lastWeatherErrorPresentation()
{
    static std::optional<platform::Date> last;
    return last;
}

platform::Error DiaryWindowController::errorForKey(const QString &key, const QString &detail,
                                                   const platform::Error &underlying)
{
    QString suggestion = localizedStringForKey(key + QStringLiteral("Detail"));
    if (!detail.isNull())
        suggestion = suggestion.arg(detail);
    if (!underlying.isNull())
        suggestion = QStringLiteral("%1\n%2").arg(underlying.localizedRecoverySuggestion(), suggestion);
    QVariantMap info{{platform::Error::LocalizedDescriptionKey, localizedStringForKey(key)},
                     {platform::Error::LocalizedRecoverySuggestionKey, suggestion}};
    if (!underlying.isNull())
        info.insert(platform::Error::UnderlyingErrorKey, QVariant::fromValue(underlying));
    return platform::Error(ErrorDomain, ErrorCode, info);
}

void DiaryWindowController::presentError(const platform::Error &error)
{
    platform::Application::presentError(error, isWindowLoaded() ? this : nullptr);
}

// ---- Lookups ----

std::shared_ptr<ASActivity> DiaryWindowController::entryForDate(const platform::Date &date,
                                                                const std::shared_ptr<ASSportDiary> &diary) const
{
    const auto store = storeController();
    if (!hasContext(store) || !diary)
        return nullptr;
    return store->activityForDiary(diary, date);
}

std::shared_ptr<ASActivity> DiaryWindowController::entryForDate(const std::optional<platform::Date> &date) const
{
    const auto store = storeController();
    if (!hasContext(store) || !date)
        return nullptr;
    for (const auto &diary : store->allDiariesForAthlete(store->activeAthlete()))
        if (auto entry = store->activityForDiary(diary, *date))
            return entry;
    return nullptr;
}

std::shared_ptr<ASActivity> DiaryWindowController::entryForWorkout(const std::shared_ptr<MRWorkout> &workout) const
{
    if (!workout)
        return nullptr;
    return entryForDate(std::optional<platform::Date>(platform::Date(workout->startTime())));
}

std::optional<QList<std::shared_ptr<ASActivity>>>
DiaryWindowController::entriesForRouteIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return std::nullopt;
    const auto store = storeController();
    if (!hasContext(store))
        return std::nullopt;
    const auto storedRoute = store->storedRouteWithIdentifier(identifier);
    if (!storedRoute)
        return std::nullopt;
    QList<std::shared_ptr<ASActivity>> entries;
    for (const auto &object : storedRoute->objectsForKey(QStringLiteral("activities")))
        if (auto entry = std::dynamic_pointer_cast<ASActivity>(object))
            entries.append(std::move(entry));
    if (entries.isEmpty())
        return std::nullopt;
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a->date().timeIntervalSinceDate(b->date()) < 0;
    });
    return entries;
}

std::shared_ptr<ASActivity> DiaryWindowController::entryForRouteIdentifier(const QString &identifier) const
{
    const auto entries = entriesForRouteIdentifier(identifier);
    return entries ? entries->last() : nullptr;
}

std::optional<QList<std::shared_ptr<ASActivity>>>
DiaryWindowController::entriesForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route)
        return std::nullopt;
    return entriesForRouteIdentifier(route->identifier());
}

QList<std::shared_ptr<ASActivity>> DiaryWindowController::diaryEntries() const
{
    const auto store = storeController();
    if (!hasContext(store))
        return {};
    QList<std::shared_ptr<ASActivity>> entries;
    for (const auto &entry : store->allActivitiesForActiveSportDiary())
        if (!entry->isDisposed())
            entries.append(entry);
    return entries;
}

QList<std::shared_ptr<ASActivity>> DiaryWindowController::allActivitiesForActiveSportDiary() const
{
    return diaryEntries();
}

std::optional<QList<std::shared_ptr<ASActivity>>> DiaryWindowController::weblogEntries() const
{
    QList<std::shared_ptr<ASActivity>> entries;
    for (const auto &entry : diaryEntries()) {
        if (entry->comment().isEmpty() || !entry->annotationsArePublic())
            continue;
        entries.append(entry);
        if (entries.size() >= WeblogEntryLimit)
            break;
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}

// ---- Adding ----

std::shared_ptr<ASActivity> DiaryWindowController::addActivityToDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                      platform::Error *error)
{
    std::shared_ptr<ASActivity> entry;
    try {
        entry = storeController()->addActivityToDiary(diary, platform::Date::now());
        if (const auto &statistic = HVUsageStatistic::sharedInstance())
            statistic->trackEventWithName(QStringLiteral("Diary/addEntry"));
    } catch (...) {
        const std::exception_ptr exception = std::current_exception();
        if (auto *application = dynamic_cast<HVExceptionAlertPresenter *>(platform::Application::sharedApplication()))
            application->showAlertWithException(exception);
        if (error)
            *error = errorForKey(CannotAddDiaryEntryError, platform::describeException(exception), *error);
    }
    return entry;
}

std::shared_ptr<ASActivity> DiaryWindowController::addEntryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                                      const std::shared_ptr<ASSportDiary> &diary,
                                                                      platform::Error *error)
{
    if (!workout)
        return nullptr;
    if (!error) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for error != nil");
        return nullptr;
    }
    const platform::Date workoutDate(workout->startTime());
    const QString dateText = LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(workoutDate);
    std::shared_ptr<platform::ManagedObject> athlete;
    try {
        if (diary)
            athlete = platform::objectFromVariant<platform::ManagedObject>(
                diary->valueForKey(QStringLiteral("belongsToAthlete")));
    } catch (...) {
        HVTrace(QStringLiteral("reading the diary's athlete: ") + platform::describeException(std::current_exception()));
        athlete.reset();
    }
    if (!athlete) {
        *error = errorForKey(InvalidDiaryError, dateText, *error);
        return nullptr;
    }
    // An entry that starts within a few minutes is the same training imported again, unless
    // the two do not overlap at all: a multisport watch starts each leg where the one before
    // ended, so a transition of 90 s and the run after it are two entries.
    const auto existing = entryForDate(workoutDate, diary);
    const double existingStart = existing ? existing->date().timeIntervalSinceReferenceDate() : 0;
    const double existingDuration = existing ? existing->valueForKey(QStringLiteral("duration")).toDouble() : 0;
    const bool followsEachOther = existing && existingDuration > 0 && workout->duration() > 0
                                  && (existingStart + existingDuration <= workout->startTime()
                                      || workout->startTime() + workout->duration() <= existingStart);
    if (existing && !followsEachOther) {
        *error = errorForKey(EntryAlreadyExistsError, QStringLiteral("date:%1 diary:%2").arg(dateText, diary->title()),
                             *error);
        return nullptr;
    }
    const auto entry = addActivityToDiary(diary, error);
    if (!error->isNull() || !entry)
        return nullptr;
    // A workout without duration carries nothing worth keeping: the entry keeps its own date.
    if (std::fabs(workout->duration()) > 0)
        entry->setWorkout(workout);
    entry->validateForInsert(error);
    if (workout->hasTemperature())
        entry->setValueForKey(workout->avgTemperature(), QStringLiteral("temperature"));
    else
        updateWeatherConditionsForActivity(entry, true);
    return entry;
}

void DiaryWindowController::replaceEntryWithWorkout(const std::shared_ptr<MRWorkout> &workout, QObject *sender)
{
    const auto diary = selectedDiary();
    // Without a workout there is no date to replace at: the diary is asked for the new entry
    // alone, and answers a missing workout its own way.
    if (workout) {
        if (const auto entry = entryForDate(workout->startTimeDate(), diary))
            removeEntry(entry);
    }
    // addEntryForWorkout insists on an error to fill: without one it would refuse after the old
    // entry is gone, and the diary would lose the day. Nothing here reports the error; a refusal
    // leaves no entry selected.
    platform::Error error;
    const auto entry = addEntryForWorkout(workout, diary, &error);
    orderWindowFront(sender);
    setSelectedActivity(entry);
}

std::shared_ptr<ASActivity> DiaryWindowController::addEntryForRoute(const std::shared_ptr<MRRoute> &route,
                                                                    const platform::Date &date,
                                                                    const std::shared_ptr<ASSportDiary> &diary,
                                                                    platform::Error *error)
{
    if (!route)
        return nullptr;
    const auto entry = addActivityToDiary(diary, error);
    if (!entry)
        return nullptr;
    HVTrace(QStringLiteral("route date: %1").arg(LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(date)));
    const auto workout = MRWorkout::workoutWithRoute(route);
    HVTrace(QStringLiteral("workout from route: %1").arg(workout ? workout->name() : QString()));
    entry->setRoute(route);
    if (workout)
        entry->setWorkout(workout);
    entry->setValueForKey(QVariant::fromValue(date), QStringLiteral("date"));
    entry->setValueForKey(QVariant(), QStringLiteral("movingDuration"));
    updateWeatherConditionsForActivity(entry, true);
    return entry;
}

bool DiaryWindowController::addActivityFromRoute(const std::shared_ptr<MRRoute> &route, QObject *sender,
                                                 platform::Error *error)
{
    const auto diary = selectedDiary();
    const platform::Date now = platform::Date::now();
    platform::Error failure;
    auto entry = addEntryForRoute(route, now, diary, &failure);
    if (!entry)
        entry = entryForDate(now, diary);
    if (failure) {
        if (error)
            *error = failure;
        return false;
    }
    orderWindowFront(sender);
    setSelectedActivity(entry);
    return true;
}

void DiaryWindowController::addEntry(QObject *)
{
    platform::Error error;
    const auto entry = addActivityToDiary(selectedDiary(), &error);
    if (!error.isNull()) {
        presentError(error);
        return;
    }
    if (!entry)
        return;
    setSelectedActivity(entry);
    if (firstResponderForAddEntry())
        firstResponderForAddEntry()->setFocus();
}

void DiaryWindowController::entryAction(QObject *segmentedControl)
{
    auto *control = qobject_cast<platform::SegmentedControl *>(segmentedControl);
    if (!control)
        return;
    switch (control->selectedSegment()) {
    case 0:
        addEntry(segmentedControl);
        break;
    case 1:
        removeSelection(segmentedControl);
        break;
    default:
        break;
    }
}

void DiaryWindowController::removeEntry(const std::shared_ptr<ASActivity> &entry)
{
    if (entry)
        storeController()->deleteActivity(entry);
}

void DiaryWindowController::removeSelection(QObject *)
{
    const auto selected = selectedActivities();
    if (!selected.isEmpty())
        storeController()->deleteActivities(selected);
}

void DiaryWindowController::delete_(QObject *sender)
{
    removeSelection(sender);
}

void DiaryWindowController::setRouteForSelection(QObject *)
{
    const auto route = selectedRouteInFrontDocument();
    const auto entry = selectedActivity();
    // Without a route in the front document there is nothing to attach: clearing the entry's
    // route and title silently would lose them, so this is refused like a route without course.
    if (!entry || !route || !route->track() || route->track()->count() == 0) {
        HVRunAlert(QStringLiteral("cannotSetRouteForSelection"), NibName, this);
        return;
    }
    const platform::Date date = entry->date();
    if (const auto workout = entry->workout()) {
        auto copy = std::dynamic_pointer_cast<MRWorkout>(workout->copy());
        if (copy) {
            copy->mergeWithRoute(route);
            entry->setWorkout(copy);
        }
    }
    entry->setRoute(route);
    entry->setValueForKey(QVariant::fromValue(date), QStringLiteral("date"));
    entry->setValueForKey(route->name(), QStringLiteral("title"));
    entry->setValueForKey(QVariant(), QStringLiteral("movingDuration"));
    if (const auto &statistic = HVUsageStatistic::sharedInstance())
        statistic->addCountForCategory(QStringLiteral("DR"));
    updateWorkoutGraphViewControllerWithWorkout(nullptr);
}

// ---- Values filled in from elsewhere ----

void DiaryWindowController::updateWeatherConditionsForActivity(const std::shared_ptr<ASActivity> &entry,
                                                               bool backgroundOnly)
{
    if (!entry)
        return;
    const auto workout = entry->workout();
    if (!workout || !workout->hasCoordinates())
        return;
    const GeoPoint centre = HVGeoRectGetCenter(workout->geoBounds());
    if (HVIsZeroGeoPoint(centre))
        return;
    auto request = std::make_shared<GeoWeatherServiceRequest>();
    request->setCoordinate(CLLocationCoordinate2D{centre.lat, centre.lon});
    const platform::Date date = entry->date();
    if (std::fabs(date.timeIntervalSinceNow()) > PresentWeatherWindow)
        request->setDate(date);
    else
        request->setDate(std::nullopt);
    const std::weak_ptr<ASActivity> weakEntry = entry;
    const QPointer<DiaryWindowController> weakSelf(this);
    GeoWeatherService::sharedInstance()->fetchWeatherConditions(request, [request, weakEntry, weakSelf, backgroundOnly] {
        const auto target = weakEntry.lock();
        if (!target || target->isDisposed())
            return;
        const platform::Error error = request->error();
        if (!error.isNull()) {
            if (backgroundOnly)
                return;
            std::optional<platform::Date> &last = lastWeatherErrorPresentation();
            const platform::Date now = platform::Date::now();
            if (last && now.timeIntervalSinceDate(*last) < WeatherErrorInterval)
                return;
            last = now;
            if (weakSelf)
                weakSelf->presentError(error);
            else
                platform::Application::presentError(error);
            return;
        }
        HVTrace(QStringLiteral("temperature: %1 %2").arg(request->temperature()).arg(error.localizedDescription()));
        target->setValueForKey(request->temperature(), QStringLiteral("temperature"));
        if (request->clouds().endsWith(QStringLiteral("clouds"))) {
            const QString cloudy = QStringLiteral("cloudy");
            HVEnsure(ActivityStoreController::allWeatherConditions().contains(cloudy));
            target->setValueForKey(cloudy, QStringLiteral("weather"));
        }
    });
}

void DiaryWindowController::updateTemperatureForSelectedEntry(QObject *)
{
    updateWeatherConditionsForActivity(selectedActivity(), false);
}

void DiaryWindowController::updateCaloriesForSelectedEntry(QObject *)
{
    if (const auto entry = selectedActivity())
        entry->updateCalculatedCalories();
}
