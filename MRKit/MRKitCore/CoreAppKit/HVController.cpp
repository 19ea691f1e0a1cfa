/*
 * Carries values both ways between the controller's own key paths and key paths of other objects.
 * bind() stores a record and starts the observer, whose changes enter updateFromBinding(), where
 * the value is mapped and set on the controller. The way back starts in didChangeValueForKey(),
 * which hands the key to updateObservableForBinding() as a binding name. Both ways look up the
 * observed key path in the stored record, and _bindingsBeingUpdated keeps an incoming value from
 * being written straight back.
 */
#include "HVController.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverChange.h"
#include "HVMapping.h"
#include "HVObject.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

// The short circuit calls fail() just when the condition is false. The uses below discard the
// result, so they do not branch on a failed check.
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

const auto hvControllerRegistration = platform::ClassRegistration<HVController, platform::Object>(QStringLiteral("HVController"));

// Whether the object is one of the kit's disposable objects and says it is disposed.
bool answersDisposed(const platform::Object *object)
{
    if (const auto *disposing = dynamic_cast<const HVDisposing *>(object))
        return disposing->isDisposed();
    if (const auto *kitObject = dynamic_cast<const HVObject *>(object))
        return kitObject->isDisposed();
    // An object with no dispose state counts as live, so plain platform objects can be bound too.
    return false;
}

void traceMappingType(const QVariant &mapping)
{
    HVTrace(QStringLiteral("%1 %2 %3")
                .arg(QStringLiteral("mappingType"),
                     QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(mapping.constData()), 0, 16),
                     hvdebug::describeValue(mapping)));
}

bool isDictionary(const QVariant &mapping)
{
    const int type = mapping.metaType().id();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

QVariant dictionaryValue(const QVariant &dictionary, const QVariant &key)
{
    // The lookup goes by the key's text: the number 2 finds the entry "2". A key that is not in
    // the dictionary gives an invalid QVariant.
    if (dictionary.metaType().id() == QMetaType::QVariantHash)
        return dictionary.toHash().value(key.toString());
    return dictionary.toMap().value(key.toString());
}

// The controller's value for an observed value.
QVariant mapObservedValue(const QVariant &mapping, const QVariant &value)
{
    if (const auto twoWay = platform::objectFromVariant<HVMapping>(mapping))
        return twoWay->valueForLeftKey(value);
    if (isDictionary(mapping))
        return dictionaryValue(mapping, value);
    traceMappingType(mapping);
    hvdebug::fail(HV_CHECK_SITE(false), "Undefined class for mapping");
    // A mapping of an unsupported type is reported and the value goes on unmapped.
    return value;
}

// The observed value for a controller value.
QVariant mapControllerValue(const QVariant &mapping, const QVariant &value)
{
    if (const auto twoWay = platform::objectFromVariant<HVMapping>(mapping))
        return twoWay->valueForRightKey(value);
    // Several keys may share one value: with {"1": "on", "2": "on"} there is no single key to
    // return for "on". The value is therefore passed on as it is.
    if (isDictionary(mapping)) {
        hvdebug::fail(HV_CHECK_SITE(false), "not reversable, use mappings instead");
        return value;
    }
    traceMappingType(mapping);
    hvdebug::fail(HV_CHECK_SITE(false), "Undefined class for mapping");
    return value;
}

} // namespace

HVController::HVController()
{
    _disposingState = HVDisposingStateInitialized;
    // During construction a virtual call reaches this class's own flush(), which is empty; a
    // subclass override does not run here.
    flush();
    _enabled = true;
    _bindingInfoContainer.emplace();
    _bindingTrigger = 3;
}

HVController::~HVController()
{
    // The table goes first, so that the final dispose unbinds nothing.
    _bindingInfoContainer.reset();
    // Subclass parts are already destroyed at this point, so their dispose() overrides do not run.
    // A subclass has to release its own resources in its destructor or in an earlier dispose().
    HVController::dispose();
}

bool HVController::isDisposed() const
{
    return _HVDisposingDefaultIsDisposedHandler(this, &_disposingState);
}

void HVController::reset()
{
    // The state is set whatever it was before; bindings and the observer stay in place.
    _disposingState = HVDisposingStateInitialized;
    flush();
}

void HVController::awake()
{
    _disposingState = HVDisposingStateAwake;
}

void HVController::dispose()
{
    _identifier.clear();
    _delegate.reset();
    _representedObject = QVariant();
    unbindAll();
    // unbindAll() returns early once the destructor has dropped the table, so the observer is
    // ended here in that case.
    disposeObserver();
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
}

void HVController::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    // reset() runs while _enabled is still true, so a flush() override sees the controller as
    // enabled. Switching off stops the incoming way alone: updateObservableForBinding() does not
    // look at the flag. Switching on again does not fetch changes that were missed.
    if (!enabled)
        reset();
    _enabled = enabled;
}

void HVController::reloadData()
{
    if (_delegate)
        _delegate->reloadController(this);
}

// ---- Bindings ----

void HVController::bind(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
                        const std::optional<QVariantMap> &options)
{
    if (!HVEnsureNotNil(observable))
        return;
    HVEnsureText(!hasBinding(binding), "!([self hasBinding:binding])");

    // The record has to exist before observation starts: with trigger 3 the first change is
    // delivered at once, and updateFromBinding() takes the observed key path from the record.
    storeBinding(binding, observable, keyPath, options);

    QVariantMap deliveryOptions = options.value_or(QVariantMap());
    // The change knows the observed side; this entry tells updateFromBinding() which of the
    // controller's own key paths to set. It goes into the delivered copy, not into the stored
    // options.
    deliveryOptions.insert(platform::ContentBinding, binding);

    disposeObserver();
    _observableObserver = HVKeyValueObserver::observerOnObject(observable);
    // The block holds a bare this, so the observer must not outlive the controller; dispose(),
    // also run by the destructor, ends it through disposeObserver().
    _observableObserver->observeKeyPathChangeBlock(
        keyPath, _bindingTrigger, [this, deliveryOptions](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            change->setUserInfo(deliveryOptions);
            updateFromBinding(change);
        });
}

void HVController::unbind(const QString &binding)
{
    if (!hasBinding(binding))
        return;
    disposeObserver();
    _bindingInfoContainer->remove(binding);
}

void HVController::unbindAll()
{
    if (!_bindingInfoContainer)
        return;
    // keys() returns a separate list, so unbind() can remove entries while the loop runs.
    for (const QString &binding : _bindingInfoContainer->keys())
        unbind(binding);
}

bool HVController::hasBinding(const QString &binding) const
{
    return _bindingInfoContainer && _bindingInfoContainer->contains(binding);
}

std::optional<QVariantMap> HVController::recordForBinding(const QString &binding) const
{
    if (!hasBinding(binding))
        return std::nullopt;
    return _bindingInfoContainer->value(binding);
}

platform::ObjectPtr HVController::observedObjectForBinding(const QString &binding) const
{
    const auto record = recordForBinding(binding);
    return record ? platform::objectFromVariant(record->value(platform::ObservedObjectKey)) : nullptr;
}

QString HVController::observedKeyPathForBinding(const QString &binding) const
{
    const auto record = recordForBinding(binding);
    return record ? record->value(platform::ObservedKeyPathKey).toString() : QString();
}

std::optional<QVariantMap> HVController::optionsForBinding(const QString &binding) const
{
    const auto record = recordForBinding(binding);
    // A binding made without options gives nullopt, one made with an empty map gives an empty map.
    if (!record || !record->contains(platform::OptionsKey))
        return std::nullopt;
    return record->value(platform::OptionsKey).toMap();
}

void HVController::storeBinding(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
                                const std::optional<QVariantMap> &options)
{
    if (!HVEnsureNotNil(_bindingInfoContainer) || !HVEnsureNotNil(observable) || !HVEnsureNotNil(keyPath)
        || !HVEnsureNotNil(binding))
        return;
    HVEnsureText(!hasBinding(binding), "!([self hasBinding:binding])");
    HVEnsureText(!isDisposed(), "!([self isDisposed])");

    QVariantMap record{{platform::ObservedObjectKey, platform::toVariant(observable)},
                       {platform::ObservedKeyPathKey, keyPath}};
    if (options)
        record.insert(platform::OptionsKey, *options);
    _bindingInfoContainer->insert(binding, record);

    HVEnsureText(hasBinding(binding), "[self hasBinding:binding]");
}

void HVController::updateFromBinding(const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    if (!_enabled || isDisposed() || !change)
        return;
    const platform::ObjectPtr object = change->object();
    if (!object || answersDisposed(object.get()))
        return;

    const QVariantMap options = change->userInfo();
    const QString localKeyPath = options.value(platform::ContentBinding).toString();
    if (!HVEnsureNotNil(localKeyPath))
        return;
    const QString observedKeyPath = observedKeyPathForBinding(localKeyPath);
    if (!HVEnsureNotNil(observedKeyPath))
        return;

    // The value is read afresh from the object; the change supplies just the object and the
    // delivery options.
    const QVariant newValue = object->valueForKeyPath(observedKeyPath);
    const QVariant currentValue = valueForKeyPath(localKeyPath);

    QVariant value = newValue;
    // The placeholder takes precedence and is not mapped: an empty observed value with the
    // placeholder "none" sets "none" even if a mapping is present. Without a placeholder the empty
    // value goes through the mapping.
    if (platform::isNilOrNull(newValue) && options.contains(platform::NullPlaceholderBindingOption))
        value = options.value(platform::NullPlaceholderBindingOption);
    else if (options.contains(HVControllerMappingBindingOption))
        value = mapObservedValue(options.value(HVControllerMappingBindingOption), newValue);

    if (platform::isEqual(value, currentValue))
        return;
    // An empty observed value does not clear an empty controller value (nil stays nil, null stays null).
    if (platform::isNilOrNull(currentValue) && platform::isNilOrNull(value))
        return;

    // The name must be in the set before didChangeValueForKey(), which attempts the write back.
    // With the dictionary {"1": "on"} an observed 1 sets "on" here; without the entry, "on" would
    // then be written over the 1.
    _bindingsBeingUpdated.insert(localKeyPath);
    willChangeValueForKey(localKeyPath);
    setValueForKeyPath(value, localKeyPath);
    didChangeValueForKey(localKeyPath);
    _bindingsBeingUpdated.remove(localKeyPath);
}

void HVController::updateObservableForBinding(const QString &binding)
{
    if (isDisposed() || !hasBinding(binding) || _bindingsBeingUpdated.contains(binding))
        return;
    const platform::ObjectPtr observable = observedObjectForBinding(binding);
    if (!observable || answersDisposed(observable.get()))
        return;
    const QString observedKeyPath = observedKeyPathForBinding(binding);

    const QVariant controllerValue = controllerValueForBinding(binding);
    const QVariant observedValue = observable->valueForKeyPath(observedKeyPath);

    QVariant value = controllerValue;
    const auto options = optionsForBinding(binding);
    // With an HVMapping that pairs left 1 with right "on", a controller value of "on" becomes 1
    // again. The null placeholder plays no part in this direction.
    if (options && options->contains(HVControllerMappingBindingOption))
        value = mapControllerValue(options->value(HVControllerMappingBindingOption), controllerValue);

    // The comparison comes after the mapping, so both sides are in the observed object's terms,
    // and an unchanged value causes no write.
    if (platform::isEqual(value, observedValue))
        return;
    // Nil and null both count as empty: an empty controller value clears a filled observed value,
    // but does not replace one kind of empty with the other.
    if (platform::isNilOrNull(value)) {
        if (!platform::isNilOrNull(observedValue))
            observable->setValueForKeyPath(QVariant(), observedKeyPath);
        return;
    }
    observable->setValueForKeyPath(value, observedKeyPath);
}

void HVController::willChangeValueForKey(const QString &key)
{
    HVEnsureText(platform::DispatchQueue::isMainThread(), "[NSThread isMainThread]");
    platform::Object::willChangeValueForKey(key);
}

void HVController::didChangeValueForKey(const QString &key)
{
    HVEnsureText(platform::DispatchQueue::isMainThread(), "[NSThread isMainThread]");
    // The write back comes before the base class's announcement, so the observed object is already
    // up to date by then. Keys that are not binding names return early inside.
    updateObservableForBinding(key);
    platform::Object::didChangeValueForKey(key);
}

void HVController::disposeObserver()
{
    if (!_observableObserver)
        return;
    // Disposed before it is released, because dropping this pointer would not destroy an observer
    // that another shared_ptr still holds.
    _observableObserver->dispose();
    _observableObserver.reset();
}
