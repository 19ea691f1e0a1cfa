/*
 * Announces a changed equipment title to the activities that use it, by sending each linked entry
 * a change of its "equipment" key.
 */
#include "ASEquipment.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"

namespace {

const auto aSEquipmentRegistration = platform::ClassRegistration<ASEquipment, ActivityStoreObject>(QStringLiteral("ASEquipment"))
                              .operation(QStringLiteral("updateActivities"), &ASEquipment::updateActivities);

} // namespace

void ASEquipment::updateActivities()
{
    const QString key = QStringLiteral("equipment");
    for (const auto &entry : objectsForKey(QStringLiteral("activities"))) {
        // Nothing is assigned between the two calls: the link stays the same, and the pair alone
        // makes the entry run its own change handling.
        entry->willChangeValueForKey(key);
        entry->didChangeValueForKey(key);
    }
}

void ASEquipment::didChangeValueForKey(const QString &key)
{
    ActivityStoreObject::didChangeValueForKey(key);
    if (key == QLatin1String("title"))
        updateActivities();
}

void ASEquipment::awakeFromInsert()
{
    ActivityStoreObject::awakeFromInsert();
    setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
}
