/*
 * Builds a fetch request from an entity name and a loosely typed predicate, runs it, and returns
 * the matches without repeats. Failures leave by exception or assertion rather than through a
 * result the caller has to check.
 */
#include "ManagedObjectContext+HVKitAdditionsMRV.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/FetchRequest.h"

#include <QSet>

namespace HVKitAdditionsMRV {

platform::ManagedObjectList fetchObjectsForEntityName(platform::ManagedObjectContext &context,
                                                      const QString &entityName, const QVariant &predicate,
                                                      const QVariantList &arguments)
{
    platform::FetchRequest request(entityName);
    if (predicate.typeId() == QMetaType::QString) {
        request.predicate = platform::Predicate::withFormat(predicate.toString(), arguments);
    } else if (predicate.metaType() == QMetaType::fromType<platform::PredicatePtr>()) {
        // A ready predicate is used unchanged, and the arguments are ignored.
        request.predicate = predicate.value<platform::PredicatePtr>();
    } else if (predicate.isValid()) {
        // An invalid variant does not get here: it means no predicate, so the request stays
        // unfiltered.
        platform::AssertionHandler::current().handleFailure(
            QStringLiteral("fetchObjectsForEntityName"), QString(), QStringLiteral(__FILE__), __LINE__,
            QStringLiteral("Second parameter passed to %1 is of unexpected class %2")
                .arg(QStringLiteral("fetchObjectsForEntityName"), QString::fromUtf8(predicate.typeName())));
    }
    platform::Error error;
    const platform::ManagedObjectList objects = context.fetchObjects(request, &error);
    if (!error.isNull())
        throw platform::Exception(QStringLiteral("NSGenericException"), error.description());
    // Each object once, in the order fetched.
    platform::ManagedObjectList unique;
    // Objects are compared by address, not by content: a result of A, B, A becomes A, B, while two
    // objects with equal values both stay. Null entries are dropped.
    QSet<const platform::ManagedObject *> seen;
    for (const auto &object : objects)
        if (object && !seen.contains(object.get())) {
            seen.insert(object.get());
            unique.append(object);
        }
    return unique;
}

} // namespace HVKitAdditionsMRV
