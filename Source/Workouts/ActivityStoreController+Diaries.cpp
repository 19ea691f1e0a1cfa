// The athlete and the sport diaries of the store, and the choice of the active diary.

#include "ActivityStoreController.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

namespace {

// Fetches the objects of an entity and keeps those of class T. Without a predicate all rows are
// asked for, and without sort descriptors the order is left open.
template<typename T>
QList<std::shared_ptr<T>> fetchObjects(const platform::ManagedObjectContextPtr &context, const QString &entity,
                                       const platform::PredicatePtr &predicate = {},
                                       const QList<platform::SortDescriptor> &sort = {})
{
    QList<std::shared_ptr<T>> objects;
    if (!HVAssertNotNil(context))
        return objects;
    platform::FetchRequest request(entity);
    request.predicate = predicate;
    request.sortDescriptors = sort;
    // The error stays in here, so callers cannot tell a failed fetch from one that found nothing.
    platform::Error error;
    for (const QVariant &row : context->executeFetchRequest(request, &error))
        if (auto object = platform::objectFromVariant<T>(row))
            objects << object;
    return objects;
}

} // namespace

std::shared_ptr<ASAthlete> ActivityStoreController::activeAthlete() const
{
    // The method is const for its callers but may insert an athlete, hence the cast.
    auto *self = const_cast<ActivityStoreController *>(this);
    // No order is asked for, so with several athletes in the store nothing here settles which of
    // them is last.
    const auto athletes = fetchObjects<ASAthlete>(self->managedObjectContext(), QStringLiteral("ASAthlete"));
    if (!athletes.isEmpty())
        return athletes.last();
    return self->initializeForNewAthlete();
}

std::shared_ptr<ASAthlete> ActivityStoreController::initializeForNewAthlete()
{
    auto athlete = std::dynamic_pointer_cast<ASAthlete>(managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ASAthlete")));
    // A new athlete gets a diary at once, so that activeSportDiary has one to fall back on.
    // Neither object is saved here.
    const auto diary = addDiaryWithSportKind(3, athlete);
    HVAssert(diary && platform::objectFromVariant<ASAthlete>(diary->valueForKey(QStringLiteral("belongsToAthlete"))) == athlete);
    return athlete;
}

std::shared_ptr<ASSportDiary> ActivityStoreController::createDiaryForActiveAthlete()
{
    // In a store without an athlete this call makes one together with a diary, and the diary added
    // below is then the athlete's second.
    const auto athlete = activeAthlete();
    const auto diary = addDiaryWithSportKind(3, athlete);
    HVAssert(diary && platform::objectFromVariant<ASAthlete>(diary->valueForKey(QStringLiteral("belongsToAthlete"))) == athlete);
    return diary;
}

QList<std::shared_ptr<ASSportDiary>> ActivityStoreController::allDiariesForAthlete(const std::shared_ptr<ASAthlete> &athlete)
{
    // Oldest first. activeSportDiary takes the first of this list, so changing the order changes
    // which diary it falls back to.
    return fetchObjects<ASSportDiary>(managedObjectContext(), QStringLiteral("ASSportDiary"),
                                      platform::Predicate::withFormat(QStringLiteral("belongsToAthlete == %@"),
                                                                      {platform::toVariant(athlete)}),
                                      {platform::SortDescriptor(QStringLiteral("date"), true)});
}

std::shared_ptr<ASSportDiary> ActivityStoreController::diaryWithTitle(const QString &title,
                                                                      const std::shared_ptr<ASAthlete> &athlete)
{
    // A title counts just when it is unambiguous: with two diaries called "Running" the answer is
    // nullptr, the same as with none.
    std::shared_ptr<ASSportDiary> found;
    int matches = 0;
    for (const auto &diary : allDiariesForAthlete(athlete))
        if (diary->title() == title) {
            found = diary;
            ++matches;
        }
    return matches == 1 ? found : nullptr;
}

std::shared_ptr<ASSportDiary> ActivityStoreController::diaryWithSportKind(std::uint64_t kind,
                                                                          const std::shared_ptr<ASAthlete> &athlete) const
{
    auto *self = const_cast<ActivityStoreController *>(this);
    // Newest first, the reverse of allDiariesForAthlete, so that among several diaries of the same
    // kind the latest is returned.
    const auto diaries = fetchObjects<ASSportDiary>(
        self->managedObjectContext(), QStringLiteral("ASSportDiary"),
        platform::Predicate::withFormat(QStringLiteral("belongsToAthlete == %@"), {platform::toVariant(athlete)}),
        {platform::SortDescriptor(QStringLiteral("date"), false)});
    for (const auto &diary : diaries)
        if (diary->kind() == kind)
            return diary;
    // Reached when no diary has the exact kind. Kinds 0 and 4 accept related kinds; for the others
    // the list stays empty and the answer is nullptr. The date decides, not the order of the
    // numbers: for kind 0, a newer diary of kind 9 is taken before an older one of kind 7.
    QList<std::uint64_t> related;
    if (kind == 0)
        related = {7, 9, 10};
    else if (kind == 4)
        related = {6, 5};
    for (const auto &diary : diaries)
        if (related.contains(diary->kind()))
            return diary;
    return nullptr;
}

std::shared_ptr<ASSportDiary> ActivityStoreController::addDiaryWithSportKind(std::uint64_t kind,
                                                                             const std::shared_ptr<ASAthlete> &athlete)
{
    if (!HVAssertNotNil(athlete))
        return nullptr;
    auto diary =
        std::dynamic_pointer_cast<ASSportDiary>(managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ASSportDiary")));
    // The diary starts with its athlete, its kind and a localized placeholder title. It is not
    // saved here, so its address may still be temporary when the caller gets it.
    diary->setValueForKey(platform::toVariant(athlete), QStringLiteral("belongsToAthlete"));
    diary->setKind(kind);
    diary->setValueForKey(HVStringLocalizer::localize(QStringLiteral("noName"), nullptr), QStringLiteral("title"));
    return diary;
}

std::shared_ptr<ASSportDiary> ActivityStoreController::diaryWithIdentifier(const QString &identifier)
{
    // A null identifier is refused, while an empty one that is not null passes and is searched
    // for.
    if (!HVAssert(!identifier.isNull()))
        return nullptr;
    const auto diaries = fetchObjects<ASSportDiary>(
        managedObjectContext(), QStringLiteral("ASSportDiary"),
        platform::Predicate::withFormat(QStringLiteral("identifier == %@"), {identifier}));
    // Identifiers are meant to be unique; this check is where a duplicate shows up.
    HVAssertLessOrEqual(diaries.size(), 1);
    return diaries.isEmpty() ? nullptr : diaries.last();
}

void ActivityStoreController::setActiveSportDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    if (!HVAssertNotNil(diary))
        return;
    // A diary made since the last save has a temporary address that no later read finds, and
    // the diary with the most entries would be taken in its place: it gets its lasting one now.
    if (diary->objectID()->isTemporaryID())
        managedObjectContext()->obtainPermanentIDsForObjects({diary});
    // The speed unit is written along with the address, so the stored unit follows the chosen
    // diary. activeSportDiary rewrites the address alone, which means that a diary it falls back
    // to does not change the unit.
    auto &defaults = platform::UserDefaults::standard();
    defaults.setString(diary->objectID()->URIRepresentation().toString(), SelectedSportDiaryKey);
    defaults.setString(diary->speedUnit(), SpeedUnitsKey);
}

// Tries four sources in turn: the remembered diary, the diary with the most entries, the athlete's
// oldest diary, and a newly created one. Whichever is found, the context is then saved and the
// choice remembered, so despite being const this writes to both the store and the user defaults.
std::shared_ptr<ASSportDiary> ActivityStoreController::activeSportDiary() const
{
    auto *self = const_cast<ActivityStoreController *>(this);
    const auto context = self->managedObjectContext();
    auto &defaults = platform::UserDefaults::standard();
    std::shared_ptr<ASSportDiary> candidate;
    const QString remembered = defaults.stringForKey(SelectedSportDiaryKey);
    if (!remembered.isEmpty()) {
        // The remembered address may belong to a diary that is gone. An address that cannot be
        // resolved, a temporary one or a disposed object leaves the candidate empty, and the
        // search goes on below.
        const auto objectID = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(QUrl(remembered));
        if (objectID && !objectID->isTemporaryID()) {
            auto diary = std::dynamic_pointer_cast<ASSportDiary>(context->objectWithID(objectID));
            if (diary && !diary->isDisposed())
                candidate = diary;
        }
    }
    if (!candidate) {
        // Starting at 0 with a strict comparison passes over diaries without entries and lets the
        // older diary win a tie: counts of 4, 9 and 9, oldest first, give the second.
        qsizetype most = 0;
        for (const auto &diary : fetchObjects<ASSportDiary>(context, QStringLiteral("ASSportDiary"), {},
                                                            {platform::SortDescriptor(QStringLiteral("date"), true)})) {
            const qsizetype count = diary->objectsForKey(QStringLiteral("activities")).size();
            if (count > most) {
                most = count;
                candidate = diary;
            }
        }
    }
    if (!candidate) {
        // activeAthlete may itself insert an athlete with a first diary, so this step can change
        // the store's contents before anything is listed.
        const auto diaries = self->allDiariesForAthlete(activeAthlete());
        if (!diaries.isEmpty())
            candidate = diaries.first();
    }
    if (!candidate)
        candidate = self->createDiaryForActiveAthlete();
    if (!HVAssertNotNil(candidate))
        return nullptr;
    // Saving comes before the address is written, because a diary just created has a temporary
    // address until then. The save takes in all pending changes of the context, not just the
    // diary.
    platform::Error error;
    if (!context->save(&error)) {
        HVTrace(error.description());
        defaults.removeObjectForKey(SelectedSportDiaryKey);
    }
    // Temporary addresses are not remembered, matching the test made when reading. After a failed
    // save, a diary that already has a lasting address is thus remembered again, while one that
    // was never saved stays forgotten.
    if (candidate->objectID() && !candidate->objectID()->isTemporaryID())
        defaults.setString(candidate->objectID()->URIRepresentation().toString(), SelectedSportDiaryKey);
    return candidate;
}

void ActivityStoreController::resetActiveSportDiary()
{
    // Only the address goes; the speed unit set by setActiveSportDiary remains.
    platform::UserDefaults::standard().removeObjectForKey(SelectedSportDiaryKey);
}

QList<std::shared_ptr<ASActivity>> ActivityStoreController::allActivities() const
{
    // Entries of all diaries, in no particular order; callers that need one sort the list
    // themselves.
    return fetchObjects<ASActivity>(const_cast<ActivityStoreController *>(this)->managedObjectContext(),
                                    QStringLiteral("ASActivity"));
}

std::shared_ptr<ASActivity> ActivityStoreController::activityWithIdentifier(const QString &identifier) const
{
    if (!HVAssert(!identifier.isNull()))
        return nullptr;
    // Searches the whole store, so the entry found may belong to a diary other than the active
    // one.
    const auto activities = fetchObjects<ASActivity>(
        const_cast<ActivityStoreController *>(this)->managedObjectContext(), QStringLiteral("ASActivity"),
        platform::Predicate::withFormat(QStringLiteral("identifier == %@"), {identifier}));
    HVAssertLessOrEqual(activities.size(), 1);
    return activities.isEmpty() ? nullptr : activities.last();
}
