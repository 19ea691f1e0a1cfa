/*
 * Keeps a binder for each group name and passes objects on to it, so key paths bound under the
 * same name share one value and different groups do not affect each other.
 */
#include "HVKeyValueGroupBinder.h"

#include "HVDebug.h"

std::shared_ptr<HVKeyValueGroupBinder> HVKeyValueGroupBinder::groupBinder()
{
    return std::make_shared<HVKeyValueGroupBinder>();
}

HVKeyValueGroupBinder::~HVKeyValueGroupBinder()
{
    dispose();
}

void HVKeyValueGroupBinder::bindObject(const platform::ObjectPtr &object, const QString &keyPath, const QString &group)
{
    // Each is checked (and reported) on its own, not only up to the first missing one.
    const bool hasObject = HVEnsureNotNil(object);
    const bool hasKeyPath = HVEnsureNotNil(keyPath);
    const bool hasGroup = HVEnsureNotNil(group);
    const bool complete = hasObject && hasKeyPath && hasGroup;
    if (!complete)
        return;
    // value() gives a null pointer for an unknown group. The first object bound in a group
    // therefore sets the value that later ones receive.
    std::shared_ptr<HVKeyValueBinder> binder = _groupToBinding.value(group);
    if (!binder) {
        binder = HVKeyValueBinder::binder();
        _groupToBinding.insert(group, binder);
    }
    binder->bindToObject(object, keyPath);
}

bool HVKeyValueGroupBinder::hasGroup(const QString &group) const
{
    return _groupToBinding.contains(group);
}

void HVKeyValueGroupBinder::dispose()
{
    if (isDisposed())
        return;
    HVObject::dispose();
    // The table is emptied before the binders are disposed, so hasGroup() is already false
    // meanwhile.
    const auto binders = std::exchange(_groupToBinding, {});
    for (const auto &binder : binders)
        binder->dispose();
}
