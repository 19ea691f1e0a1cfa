/*
 * Looks up, counts and lists stored objects in a context by entity name, and runs blocks whose
 * changes stay out of undo. Look-ups by identifier come in two forms: one fetches the objects and
 * hands out the last match, the other only counts and also compares the stored hash. Fetch errors
 * are not passed to the caller; they come back as an empty list, a fallback scan, false or a
 * count.
 */
#include "ManagedObjectContext+HVKitAdditions.h"

#include "HVAbstractManagedObject.h"
#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/ComparisonPredicate.h"
#include "Platform/Store/Predicate.h"

#include <QScopeGuard>

namespace HVKitAdditions {

namespace {

platform::PredicatePtr equalTo(const QString &keyPath, const QVariant &value)
{
    return platform::ComparisonPredicate::make(keyPath, platform::ComparisonPredicate::Operator::EqualTo, value);
}

} // namespace

platform::ManagedObjectList allObjectsForEntity(platform::ManagedObjectContext &context, const QString &entityName)
{
    platform::Error error;
    platform::ManagedObjectList objects = context.fetchObjects(platform::FetchRequest(entityName), &error);
    if (error)
        return {};
    return objects;
}

quint64 countObjectsForEntity(platform::ManagedObjectContext &context, const QString &entityName)
{
    platform::Error error;
    const qint64 count = context.countForFetchRequest(platform::FetchRequest(entityName), &error);
    if (error)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("error")));
    // A negative count must not reach the unsigned cast, where -1 would become
    // 18446744073709551615.
    return count < 0 ? 0 : quint64(count);
}

platform::ManagedObjectList dbg_insertedObjectsWithIdentifier(platform::ManagedObjectContext &context,
                                                              const QString &identifier, const QString &name)
{
    platform::ManagedObjectList found;
    for (const auto &object : context.insertedObjects()) {
        // The name is compared with the class name here, while the fetch takes it as an entity
        // name, so the scan finds objects only where the two are equal.
        if (object->className() != name)
            continue;
        const QVariant value = object->valueForKey(QStringLiteral("identifier"));
        if (value.isValid() && value.toString() == identifier)
            found << object;
    }
    return found;
}

platform::ManagedObjectList dbg_objectsWithIdentifier(platform::ManagedObjectContext &context,
                                                      const QString &identifier, const QString &name)
{
    if (!HVEnsureNotNil(name) || !HVEnsureNotNil(identifier))
        return {};
    platform::FetchRequest request(name);
    request.predicate = equalTo(QStringLiteral("identifier"), identifier);
    // Lets objects that are inserted but not yet saved match as well, which look-ups made between
    // an insertion and the next save rely on.
    request.includesPendingChanges = true;
    platform::Error error;
    platform::ManagedObjectList objects = context.fetchObjects(request, &error);
    // The fetch already weighs the unsaved objects; scanning every inserted object again after
    // a fetch that found nothing made each look-up grow with the unsaved changes (an import or
    // a sync inserts thousands before it saves). The scan stays for a fetch that failed.
    if (error)
        objects = dbg_insertedObjectsWithIdentifier(context, identifier, name);
    return objects;
}

platform::ManagedObjectPtr objectWithIdentifier(platform::ManagedObjectContext &context, const QString &identifier,
                                                const QString &name)
{
    const platform::ManagedObjectList fetchResult = dbg_objectsWithIdentifier(context, identifier, name);
    // Several objects with one identifier stop only a debugging session; otherwise the last one
    // fetched is the answer, and the request sets no sort order to decide which that is.
    if (platform::debugEnabled() && fetchResult.size() > 1)
        HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                         .arg(QStringLiteral("fetchResult.count"), QStringLiteral("1"))
                         .arg(fetchResult.size())
                         .arg(1));
    return fetchResult.isEmpty() ? nullptr : fetchResult.last();
}

bool hasObjectWithIdentifier(platform::ManagedObjectContext &context, const QString &identifier, const QString &name)
{
    if (!HVEnsureNotNil(name) || !HVEnsureNotNil(identifier))
        return false;
    platform::FetchRequest request(name);
    // Different identifiers can share a hash, so the string comparison has the final word. Both
    // must match: an object whose stored hash does not belong to its identifier is not found here,
    // though objectWithIdentifier would find it.
    request.predicate = platform::Predicate::andPredicate(
        {equalTo(QStringLiteral("identifierHash"), qint64(HVAbstractManagedObject::identifierHashFromIdentifier(identifier))),
         equalTo(QStringLiteral("identifier"), identifier)});
    // One match settles the question, so the store need not look for more.
    request.fetchLimit = 1;
    platform::Error error;
    const qint64 count = context.countForFetchRequest(request, &error);
    // A failed count reads as false, the same as no match.
    return !error && count > 0;
}

void undoRegistrationDisabled(platform::ManagedObjectContext &context, const std::function<void()> &block)
{
    // Changes made before the block are processed while registration is still on, so that they
    // keep their undo steps.
    context.processPendingChanges();
    platform::UndoManager *undoManager = context.undoManager();
    if (undoManager)
        undoManager->disableUndoRegistration();
    // Registration comes back even when the block throws: a manager left disabled would record
    // nothing for the rest of the session.
    const auto enable = qScopeGuard([&] {
        // The block's own changes are processed before registration returns; in the opposite order
        // they would be recorded for undo after all.
        context.processPendingChanges();
        if (undoManager)
            undoManager->enableUndoRegistration();
    });
    if (block)
        block();
}

} // namespace HVKitAdditions
