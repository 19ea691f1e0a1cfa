/*
 * Keeps keys of one receiver equal to key paths of other objects by observing them. bind() stores
 * a record and registers with its address as context; notifications come back to
 * observeValueForKeyPath(), which finds the record by that address and copies the current value
 * over. unbind() needs the same path and context to remove the registration.
 */
#include "Platform/Foundation/KeyValueBinding.h"

namespace platform {

KeyValueBindings::KeyValueBindings(Object *receiver)
    : _receiver(receiver)
{
}

KeyValueBindings::~KeyValueBindings()
{
    unbindAll();
}

void KeyValueBindings::bind(const QString &binding, const ObjectPtr &object, const QString &keyPath,
                            const std::optional<QVariantMap> &options)
{
    // Done before the check below, so binding to a null object or an empty path just removes the
    // earlier binding.
    unbind(binding);
    if (!object || keyPath.isEmpty())
        return;
    auto record = std::make_unique<Binding>(Binding{binding, object, keyPath, options});
    Binding *context = record.get();
    // Must precede addObserver: the Initial option notifies during registration, and the lookup by
    // context has to find the record.
    _bindings.emplace(binding, std::move(record));
    object->addObserver(this, keyPath, KeyValueObservingOptionNew | KeyValueObservingOptionInitial, context);
}

void KeyValueBindings::unbind(const QString &binding)
{
    const auto found = _bindings.find(binding);
    if (found == _bindings.end())
        return;
    // Keeps the object and key path alive through removeObserver. unbindAll passes the key of the
    // node erased next, so `binding` must not be read after the erase.
    const std::unique_ptr<Binding> record = std::move(found->second);
    _bindings.erase(found);
    record->object->removeObserver(this, record->keyPath, record.get());
}

void KeyValueBindings::unbindAll()
{
    while (!_bindings.empty())
        unbind(_bindings.begin()->first);
}

std::optional<QVariantMap> KeyValueBindings::infoForBinding(const QString &binding) const
{
    const auto found = _bindings.find(binding);
    if (found == _bindings.end())
        return std::nullopt;
    QVariantMap info{{ObservedObjectKey, QVariant::fromValue(found->second->object)},
                     {ObservedKeyPathKey, found->second->keyPath}};
    if (found->second->options)
        info.insert(OptionsKey, *found->second->options);
    return info;
}

void KeyValueBindings::observeValueForKeyPath(const QString &, Object *object, const KeyValueChange &,
                                              void *context)
{
    // The context is only trusted while it still names a live binding.
    for (const auto &[name, record] : _bindings) {
        if (record.get() != context)
            continue;
        if (object)
            _receiver->setValueForKeyPath(object->valueForKeyPath(record->keyPath), name);
        // The set above may bind or unbind and so change the map; the loop must not continue.
        return;
    }
}

} // namespace platform
