#pragma once

#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

#include <QList>
#include <QString>

namespace platform {

// What a context fetches: the objects of an entity (and its subentities), narrowed by a
// predicate, ordered by sort descriptors, cut by offset and limit. Plain data.
struct FetchRequest
{
    enum class ResultType {
        ManagedObject,   // the objects
        ManagedObjectID, // their identifiers
        Count,           // one number: how many objects match
    };

    FetchRequest() = default;
    explicit FetchRequest(QString entity)
        : entityName(std::move(entity))
    {
    }
    static FetchRequest fetchRequestWithEntityName(const QString &entity) { return FetchRequest(entity); }

    QString entityName;
    PredicatePtr predicate;
    QList<SortDescriptor> sortDescriptors;
    // 0 for no limit.
    qsizetype fetchLimit = 0;
    qsizetype fetchOffset = 0;
    ResultType resultType = ResultType::ManagedObject;
    bool includesSubentities = true;
    // Whether unsaved inserts, changes and deletions of the context count.
    bool includesPendingChanges = true;
    // False: the objects not yet in the context come as faults whose values are read when each is
    // first used, so that listing many objects costs little and reading them can be spread out.
    bool includesPropertyValues = true;
};

} // namespace platform
