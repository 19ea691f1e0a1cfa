#pragma once

#include "HVKeyValueBinder.h"
#include "HVObject.h"

#include <QHash>
#include <QString>

#include <memory>

// One binder per named group.
class HVKeyValueGroupBinder : public HVObject
{
public:
    static std::shared_ptr<HVKeyValueGroupBinder> groupBinder();
    ~HVKeyValueGroupBinder() override;

    // Binds the object's key path in the group's binder, made on first use.
    void bindObject(const platform::ObjectPtr &object, const QString &keyPath, const QString &group);
    bool hasGroup(const QString &group) const;

    void dispose() override;

private:
    QHash<QString, std::shared_ptr<HVKeyValueBinder>> _groupToBinding;
};
