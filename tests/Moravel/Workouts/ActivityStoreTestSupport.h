#pragma once

#include "ActivityStoreModel.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QString>
#include <QUrl>

namespace activitytest {

// A main-queue context over a new activity store in an SQLite file at the path; nullptr when the
// store could not be added.
inline platform::ManagedObjectContextPtr openActivityStore(const QString &path)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(ActivityStoreModel::managedObjectModel());
    if (!coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path),
                                                 {}, nullptr))
        return nullptr;
    auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

} // namespace activitytest
