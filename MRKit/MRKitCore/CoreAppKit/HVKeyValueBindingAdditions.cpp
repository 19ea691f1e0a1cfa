/*
 * Keeps a record per binding name in the host's table and pairs it with an observation of the
 * bound key path. Binding writes the record and starts observing; unbinding takes the record out
 * and stops. Reads and writes look the record up again on each call, then go to the observed
 * object or, with nothing bound, to a value kept in the record itself. Values pass through the
 * transformer named in the record's options on the way out and, where it can be reversed, on the
 * way in.
 */
#include "HVKeyValueBindingAdditions.h"

#include "Platform/Foundation/Null.h"

const QString HVUnboundValueKey = QStringLiteral("HVUnboundValue");

HVKeyValueBindingAdditions::~HVKeyValueBindingAdditions() = default;

std::optional<QVariantMap> HVKeyValueBindingAdditions::infoForBinding(const QString &binding)
{
    const HVBindingInfoContainer *container = bindingInfoContainer();
    if (container && container->contains(binding))
        return container->value(binding);
    return std::nullopt;
}

void *HVKeyValueBindingAdditions::contextForBinding(const QString &)
{
    // A null context makes defaultBind() decline the name, so a host opts in by overriding this.
    return nullptr;
}

void HVKeyValueBindingAdditions::unbind(const QString &binding)
{
    defaultUnbind(binding);
}

void HVKeyValueBindingAdditions::observeValueForKeyPath(const QString &, platform::Object *,
                                                        const platform::KeyValueChange &, void *)
{
}

QVariantMap HVKeyValueBindingAdditions::bindingInfoForObject(const platform::ObjectPtr &object, const QString &keyPath,
                                                             const std::optional<QVariantMap> &options)
{
    QVariantMap info{{platform::ObservedObjectKey, platform::toVariant(object)},
                     {platform::ObservedKeyPathKey, keyPath}};
    // Without options the entry is left out, and valueTransformerForBinding() then reads an empty
    // map and finds no transformer.
    if (options)
        info.insert(platform::OptionsKey, *options);
    return info;
}

bool HVKeyValueBindingAdditions::defaultBind(const QString &binding, const platform::ObjectPtr &object,
                                             const QString &keyPath, const std::optional<QVariantMap> &options)
{
    if (!bindingInfoContainer())
        return false;
    // This goes through the virtual unbind() so that a host's override sees the rebind. The old
    // record is dropped even if the checks below then decline the new binding.
    if (bindingInfoContainer()->contains(binding))
        unbind(binding);
    void *context = contextForBinding(binding);
    if (!context || !object)
        return false;
    // The record must be in place before observing starts: the initial option delivers the current
    // value during addObserver(), and a host reacting with valueForBinding() needs to find it.
    bindingInfoContainer()->insert(binding, bindingInfoForObject(object, keyPath, options));
    object->addObserver(this, keyPath,
                        platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionInitial, context);
    return true;
}

bool HVKeyValueBindingAdditions::defaultUnbind(const QString &binding)
{
    HVBindingInfoContainer *container = bindingInfoContainer();
    if (!container || !container->contains(binding))
        return false;
    // The context asked for below has to equal the one given at bind time, so contextForBinding()
    // must answer the same for a name throughout. A record holding just an unbound value has no
    // object; it is dropped and still counts as held.
    const QVariantMap info = container->take(binding);
    if (const auto object = platform::objectFromVariant(info.value(platform::ObservedObjectKey)))
        object->removeObserver(this, info.value(platform::ObservedKeyPathKey).toString(), contextForBinding(binding));
    return true;
}

QVariant HVKeyValueBindingAdditions::valueForBinding(const QString &binding)
{
    const QVariantMap info = infoForBinding(binding).value_or(QVariantMap());
    QVariant value;
    if (const auto object = platform::objectFromVariant(info.value(platform::ObservedObjectKey)))
        value = object->valueForKeyPath(info.value(platform::ObservedKeyPathKey).toString());
    else
        value = info.value(HVUnboundValueKey);
    // The transformer also sees an invalid value, when the name has neither an object nor a kept
    // value.
    if (const auto transformer = valueTransformerForBinding(binding))
        value = transformer->transformedValue(value);
    return value;
}

void HVKeyValueBindingAdditions::setValueForBinding(const QVariant &value, const QString &binding)
{
    QVariant result = value;
    if (const auto transformer = valueTransformerForBinding(binding); transformer && transformer->allowsReverseTransformation())
        result = transformer->reverseTransformedValue(value);
    if (result.isValid() && platform::isEqual(result, valueForBinding(binding)))
        return;

    const QVariantMap info = infoForBinding(binding).value_or(QVariantMap());
    // With an object bound, the host is not called from here; it hears of the change through its
    // observation.
    if (const auto object = platform::objectFromVariant(info.value(platform::ObservedObjectKey))) {
        object->setValueForKeyPath(result, info.value(platform::ObservedKeyPathKey).toString());
        return;
    }
    // Nothing bound: keep the value in the record and let the host react as to an observed change.
    if (HVBindingInfoContainer *container = bindingInfoContainer()) {
        // The new record replaces the whole old one: setting 5 leaves a single entry,
        // HVUnboundValueKey with 5, which valueForBinding() then returns. An invalid value removes
        // the record.
        if (result.isValid())
            container->insert(binding, QVariantMap{{HVUnboundValueKey, result}});
        else
            container->remove(binding);
    }
    // The host gets the binding's name in place of a key path, a null object and an empty change,
    // so it must tell the binding by context and read the value with valueForBinding().
    observeValueForKeyPath(binding, nullptr, platform::KeyValueChange(), contextForBinding(binding));
}

platform::ObjectPtr HVKeyValueBindingAdditions::controllerForBinding(const QString &binding)
{
    const auto info = infoForBinding(binding);
    // Null both for an unknown name and for a record that just keeps an unbound value.
    return info ? platform::objectFromVariant(info->value(platform::ObservedObjectKey)) : nullptr;
}

QString HVKeyValueBindingAdditions::keyPathForBinding(const QString &binding)
{
    const auto info = infoForBinding(binding);
    return info ? info->value(platform::ObservedKeyPathKey).toString() : QString();
}

platform::ValueTransformerPtr HVKeyValueBindingAdditions::valueTransformerForBinding(const QString &binding)
{
    const auto info = infoForBinding(binding);
    if (!info)
        return nullptr;
    const QVariantMap options = info->value(platform::OptionsKey).toMap();
    // A transformer object wins over a name when the options hold both.
    if (const auto transformer = options.value(platform::ValueTransformerBindingOption).value<platform::ValueTransformerPtr>())
        return transformer;
    const QString name = options.value(platform::ValueTransformerNameBindingOption).toString();
    return name.isEmpty() ? nullptr : platform::ValueTransformer::valueTransformerForName(name);
}

void HVKeyValueBindingAdditions::unbindAll()
{
    const HVBindingInfoContainer *container = bindingInfoContainer();
    if (!container)
        return;
    // keys() returns a separate list, so taking records out of the table does not disturb the
    // loop. A host's unbind() override is not run here.
    for (const QString &binding : container->keys())
        defaultUnbind(binding);
}
