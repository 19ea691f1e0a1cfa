// The stored objects that diary entries share: week periods, equipment and stored routes.

#include "ActivityStoreController.h"

#include "ASEquipment.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "HVDebug.h"
#include "UXLocalizer.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

#include <QSet>

#include <algorithm>

namespace {

const QString EquipmentEntity = QStringLiteral("ASEquipment");
const QString PeriodEntity = QStringLiteral("ASHistoryPeriod");
const QString StoredRouteEntity = QStringLiteral("ASStoredRoute");

// Answers raw rows, which callers convert to the class they expect. The context is used without a
// test, so it must not be null; the arguments fill the placeholders of the format in order.
QVariantList fetch(const platform::ManagedObjectContextPtr &context, const QString &entity, const QString &format,
                   const QVariantList &arguments, const QList<platform::SortDescriptor> &sort = {})
{
    platform::FetchRequest request(entity);
    request.predicate = platform::Predicate::withFormat(format, arguments);
    request.sortDescriptors = sort;
    platform::Error error;
    // A failed fetch answers nothing.
    return context->executeFetchRequest(request, &error);
}

// A missing title and an empty one both come back as an empty string, so callers need a single
// test.
QString titleOf(const platform::ManagedObject &object)
{
    const QVariant title = object.valueForKey(QStringLiteral("title"));
    return platform::isNilOrNull(title) ? QString() : title.toString();
}

} // namespace

std::optional<platform::ObjectList>
ActivityStoreController::historyPeriodsForActivities(const platform::ManagedObjectList &activities,
                                                     std::uint64_t historyType)
{
    // Periods are gathered entry by entry and not made unique: two entries of the same week put
    // their week period in the list twice. With no period of the wanted type the answer is
    // nullopt.
    platform::ObjectList periods;
    for (const auto &activity : activities)
        for (const auto &member : activity->objectsForKey(QStringLiteral("historyPeriods")))
            if (auto period = std::dynamic_pointer_cast<ASHistoryPeriod>(member); period && period->type() == historyType)
                periods << period;
    if (periods.isEmpty())
        return std::nullopt;
    return periods;
}

QList<std::shared_ptr<ASHistoryPeriod>>
ActivityStoreController::historyPeriodsForDiary(const std::shared_ptr<ASSportDiary> &diary, std::uint64_t historyType)
{
    HVAssertNotNil(diary);
    const auto context = managedObjectContext();
    if (!HVAssertNotNil(context) || !diary)
        return {};
    QList<std::shared_ptr<ASHistoryPeriod>> periods;
    // Oldest first by start date, restricted to one diary and one type, since a diary can hold
    // periods of several types.
    for (const QVariant &row : fetch(context, PeriodEntity, QStringLiteral("belongsToSportDiary == %@ AND type == %@"),
                                     {platform::toVariant(diary), qint64(historyType)},
                                     {platform::SortDescriptor(QStringLiteral("startDate"), true)}))
        if (auto period = platform::objectFromVariant<ASHistoryPeriod>(row))
            periods << period;
    return periods;
}

std::shared_ptr<ASHistoryPeriod> ActivityStoreController::historyPeriodForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                                std::uint64_t historyType,
                                                                                const std::optional<platform::Date> &date)
{
    // No date is an ordinary case here and quietly finds nothing, whereas addHistoryPeriodForDiary
    // insists on one.
    if (!date)
        return nullptr;
    HVAssertNotNil(diary);
    const auto context = managedObjectContext();
    if (!HVAssertNotNil(context) || !diary)
        return nullptr;
    // The date is not compared with a start and an end. It is turned into the index of its period
    // for the given type, and diary, type and index together name one period. Creation and look-up
    // must therefore agree on how the index is made.
    const QVariantList rows = fetch(context, PeriodEntity,
                                    QStringLiteral("belongsToSportDiary == %@ AND type == %@ AND index == %@"),
                                    {platform::toVariant(diary), qint64(historyType),
                                     ASHistoryPeriod::indexForDate(*date, historyType)});
    // At most one period may exist for that combination; addHistoryPeriodForDiary checks the same
    // rule before it inserts.
    HVAssertLessOrEqual(rows.size(), 1);
    return rows.isEmpty() ? nullptr : platform::objectFromVariant<ASHistoryPeriod>(rows.last());
}

std::shared_ptr<ASHistoryPeriod> ActivityStoreController::addHistoryPeriodForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                                   std::uint64_t type,
                                                                                   const std::optional<platform::Date> &date)
{
    HVAssertNotNil(diary);
    if (!HVAssert(date.has_value()) || !diary)
        return nullptr;
    // Callers look for the period first and add one when there is none. A second period with the
    // same index would split the week's entries between two objects, and a look-up returns just
    // one of them.
    HVAssert(historyPeriodForDiary(diary, type, date) == nullptr);
    const auto context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return nullptr;
    auto period = std::dynamic_pointer_cast<ASHistoryPeriod>(context->insertNewObjectForEntityForName(PeriodEntity));
    period->setBelongsToSportDiary(diary);
    period->initializeForType(type, *date);
    HVAssert(period->belongsToSportDiary() == diary);
    // A period that fails validation is reported through handleError but is still returned and
    // stays in the context, so a non-null result does not prove that it can be saved.
    platform::Error error;
    if (!period->validateForInsert(&error))
        handleError(error);
    return period;
}

platform::ManagedObjectList ActivityStoreController::allEquipments()
{
    // Items come as plain managed objects, in no particular order. A failed fetch looks the same
    // as a store without equipment.
    platform::ManagedObjectList items;
    platform::Error error;
    for (const QVariant &row : managedObjectContext()->executeFetchRequest(platform::FetchRequest(EquipmentEntity), &error))
        if (auto item = platform::objectFromVariant<platform::ManagedObject>(row))
            items << item;
    return items;
}

std::shared_ptr<ASEquipment> ActivityStoreController::equimentWithTitle(const QString &title,
                                                                        const platform::ManagedObjectContextPtr &context)
{
    if (!HVAssert(!title.isNull()) || !HVAssertNotNil(context))
        return nullptr;
    // Looking up a title can change the store's objects: when two or more items share it, the
    // duplicates are renamed before one is returned.
    const QVariantList rows = fetch(context, EquipmentEntity, QStringLiteral("title == %@"), {title});
    if (rows.size() >= 2)
        return fixUniqueEquimentWithTitle(title, context);
    return rows.isEmpty() ? nullptr : platform::objectFromVariant<ASEquipment>(rows.first());
}

std::shared_ptr<ASEquipment> ActivityStoreController::fixUniqueEquimentWithTitle(const QString &title,
                                                                                 const platform::ManagedObjectContextPtr &context)
{
    // Sorted by date so that the oldest item is handled first and keeps the title, while the later
    // ones make way. The new titles are set on the objects but not saved here.
    QList<std::shared_ptr<ASEquipment>> items;
    for (const QVariant &row : fetch(context, EquipmentEntity, QStringLiteral("title == %@"), {title},
                                     {platform::SortDescriptor(QStringLiteral("date"), true)}))
        if (auto item = platform::objectFromVariant<ASEquipment>(row))
            items << item;
    // Holds the titles given out so far in this pass, which is what later items are tested
    // against.
    QSet<QString> titles;
    for (const auto &item : items) {
        QString itemTitle = titleOf(*item);
        // Happens when the title searched for is itself empty. The item then gets the localized
        // "untitled" text, so the item returned no longer carries the title that was asked for.
        if (itemTitle.isEmpty()) {
            itemTitle = UXLocalizer::sharedInstance().localizedStringForKey(QStringLiteral("untitled"));
            item->setValueForKey(itemTitle, QStringLiteral("title"));
        }
        if (titles.contains(itemTitle)) {
            QString candidate;
            // The number is padded to two digits and starts at 2, as the oldest item counts as the
            // first. Three items called "Shoes" become "Shoes", "Shoes 02" and "Shoes 03": the
            // third finds 02 taken and moves on to 03.
            for (int number = 2; number <= 100; ++number) {
                candidate = QStringLiteral("%1 %2").arg(itemTitle).arg(number, 2, 10, QLatin1Char('0'));
                if (!titles.contains(candidate))
                    break;
            }
            itemTitle = candidate;
            item->setValueForKey(itemTitle, QStringLiteral("title"));
        }
        // Added after any renaming, so that the next item is compared with the final title.
        titles.insert(itemTitle);
    }
    // The first item is the oldest, the one that kept its title unless that was empty.
    return items.isEmpty() ? nullptr : items.first();
}

std::shared_ptr<ASEquipment> ActivityStoreController::equimentWithTitle(const QString &title)
{
    // Uses the controller's own context; the longer form lets a caller search another one, and the
    // item found belongs to the context searched.
    return equimentWithTitle(title, managedObjectContext());
}

std::shared_ptr<ASEquipment> ActivityStoreController::addEquipmentWithTitle(const QString &title,
                                                                            const platform::ManagedObjectContextPtr &context)
{
    if (!HVAssert(!title.isNull()) || !HVAssertNotNil(context))
        return nullptr;
    // The title must be free in this context. If a second item took it, the next look-up by that
    // title would rename the newer of the two.
    HVAssert(equimentWithTitle(title, context) == nullptr);
    auto item = std::dynamic_pointer_cast<ASEquipment>(context->insertNewObjectForEntityForName(EquipmentEntity));
    item->setValueForKey(title, QStringLiteral("title"));
    return item;
}

platform::ManagedObjectPtr ActivityStoreController::storedRouteWithIdentifier(const QString &identifier)
{
    const auto context = managedObjectContext();
    if (!HVAssert(!identifier.isNull()) || !HVAssertNotNil(context))
        return nullptr;
    // Stored routes have no class of their own here, so the row is handed out as a plain managed
    // object whose values are read by key.
    const QVariantList rows = fetch(context, StoredRouteEntity, QStringLiteral("identifier == %@"), {identifier});
    HVAssertLessOrEqual(rows.size(), 1);
    return rows.isEmpty() ? nullptr : platform::objectFromVariant<platform::ManagedObject>(rows.last());
}

platform::ManagedObjectPtr ActivityStoreController::addStoredRouteWithIdentifier(const QString &identifier)
{
    if (!HVAssert(!identifier.isNull()))
        return nullptr;
    // Callers look the route up first. Two routes with one identifier would break the check in
    // storedRouteWithIdentifier, which expects at most one.
    HVAssert(storedRouteWithIdentifier(identifier) == nullptr);
    const auto context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return nullptr;
    auto route = context->insertNewObjectForEntityForName(StoredRouteEntity);
    // Nothing but the identifier is filled in; the other values are left to the caller, and the
    // route is not saved here.
    route->setValueForKey(identifier, QStringLiteral("identifier"));
    return route;
}
