#pragma once

#include "ActivityStoreObject.h"

// A piece of equipment (shoes, a bike) that entries name; there is one per title. Renaming it
// tells every entry that uses it that its equipment changed, so their displays refresh.
class ASEquipment : public ActivityStoreObject
{
public:
    void updateActivities();

    void didChangeValueForKey(const QString &key) override;
    void awakeFromInsert() override;
};
