/*
 * Keeps a list of objects without equal duplicates and tells one block when an observed key path
 * changes on one of them. An object gets the key paths known at the moment it is added. All
 * observations share the block from updateBlock(), which leads to updateForObject, where suspended
 * and nested changes are filtered out.
 */
#include "HVObservingArrayController.h"

#include "HVDebug.h"
#include "HVKeyValueCollectionObserver.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <utility>

namespace {

const auto hvObservingArrayControllerRegistration =
    platform::ClassRegistration<HVObservingArrayController>(QStringLiteral("HVObservingArrayController"));

} // namespace

HVObservingArrayController::~HVObservingArrayController()
{
    if (_observer)
        _observer->dispose();
}

void HVObservingArrayController::ensureFields()
{
    // Each field is made only when missing, so existing content survives repeated calls, and
    // addObject after dispose() gets a new observer.
    if (!_content)
        _content.emplace();
    if (!_observer)
        _observer = std::make_shared<HVKeyValueCollectionObserver>();
    if (!_observedKeyPaths)
        _observedKeyPaths.emplace();
    if (!_notificationObjects)
        _notificationObjects.emplace();
}

qsizetype HVObservingArrayController::indexOfObject(const platform::ObjectPtr &object) const
{
    if (!_content || !object)
        return -1;
    // A linear search by identity first, then by isEqual. Elements are never null, since addObject
    // refuses null, so the call on element is valid.
    for (qsizetype i = 0; i < _content->size(); ++i) {
        const auto &element = _content->at(i);
        if (element == object || element->isEqual(object.get()))
            return i;
    }
    return -1;
}

void HVObservingArrayController::addObject(const platform::ObjectPtr &object)
{
    if (!HVEnsureNotNil(object))
        return;
    ensureFields();
    // An object equal to one in the list is neither stored nor observed; the earlier one stays.
    if (indexOfObject(object) >= 0)
        return;
    _content->append(object);
    observeObject(object);
}

bool HVObservingArrayController::containsObject(const platform::ObjectPtr &object) const
{
    if (!HVEnsureNotNil(object))
        return false;
    return indexOfObject(object) >= 0;
}

void HVObservingArrayController::removeObject(const platform::ObjectPtr &object)
{
    if (!HVEnsureNotNil(object))
        return;
    if (indexOfObject(object) < 0)
        return;
    // Objects that became equal after they were added can match more than once. Each removal
    // shifts the later indexes, so the search starts over.
    for (qsizetype index = indexOfObject(object); index >= 0; index = indexOfObject(object))
        _content->removeAt(index);
    unobserveObject(object);
}

void HVObservingArrayController::removeAllObjects()
{
    if (!_content)
        return;
    // The loop walks a copy because removeObject changes _content.
    const platform::ObjectList objects = *_content;
    for (const auto &object : objects)
        removeObject(object);
}

void HVObservingArrayController::setContent(const platform::ObjectList &objects)
{
    // Objects in both the old and the new content are removed and added again, which puts them in
    // the new order. A list of A, A, B ends up as A, B.
    removeAllObjects();
    for (const auto &object : objects)
        addObject(object);
}

void HVObservingArrayController::addObservedKeyPath(const QString &keyPath)
{
    if (!HVEnsureNotNil(keyPath))
        return;
    ensureFields();
    if (_observedKeyPaths->contains(keyPath))
        return;
    _observedKeyPaths->append(keyPath);
    // The collection observer was made without objects, so this covers only objects added from
    // now on (through observeObject).
    _observer->observeKeyPaths(QStringList{keyPath}, updateTrigger(), updateBlock());
}

void HVObservingArrayController::observeObject(const platform::ObjectPtr &object)
{
    if (!HVEnsureNotNil(_observer))
        return;
    if (!HVEnsureParameterNotNil(object))
        return;
    if (_observedKeyPaths && !_observedKeyPaths->isEmpty())
        _observer->observeObjects(platform::ObjectList{object}, *_observedKeyPaths, updateTrigger(), updateBlock());
}

void HVObservingArrayController::unobserveObject(const platform::ObjectPtr &object)
{
    if (!HVEnsureNotNil(_observer))
        return;
    _observer->removeObject(object);
}

HVKeyValueObserver::Block HVObservingArrayController::updateBlock()
{
    // Built once and then shared. The controller keeps this block itself, so a strong capture
    // would stop it from ever being destroyed.
    if (!_updateBlock) {
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        _updateBlock = [weakSelf](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &oldValue,
                                  const QVariant &) {
            if (auto self = std::static_pointer_cast<HVObservingArrayController>(weakSelf.lock()))
                self->updateForObject(object, keyPath, oldValue);
        };
    }
    return _updateBlock;
}

void HVObservingArrayController::updateForObject(const platform::ObjectPtr &object, const QString &keyPath,
                                                 const QVariant &oldValue)
{
    // Changes that arrive while suspended are dropped, not kept for later.
    if (_suspendStack > 0 || !_objectDidChangeBlock)
        return;
    if (!HVEnsureNotNil(_notificationObjects))
        return;
    // The key is object and key path together. If the block sets the same path on the same object
    // again, that nested change is ignored, while a change of another path on it still comes
    // through.
    const QPair<const platform::Object *, QString> pair(object.get(), keyPath);
    // A change made by the block itself to what it is being told about is not told again.
    if (_notificationObjects->contains(pair))
        return;
    _notificationObjects->insert(pair);
    // The local copy keeps the running block alive if it replaces _objectDidChangeBlock.
    const ObjectDidChangeBlock block = _objectDidChangeBlock;
    block(object, keyPath, oldValue);
    if (_notificationObjects)
        _notificationObjects->remove(pair);
}

void HVObservingArrayController::dispose()
{
    // Has to come before the observer is taken away, because removeObject ends in unobserveObject,
    // which needs it.
    removeAllObjects();
    _updateBlock = nullptr;
    if (auto observer = std::exchange(_observer, nullptr))
        observer->dispose();
}
