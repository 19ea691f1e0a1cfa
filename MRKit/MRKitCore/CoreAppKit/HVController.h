#pragma once

#include "HVControllerDelegate.h"
#include "HVDisposing.h"

#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVKeyValueObserver;
class HVKeyValueObserverChange;

// The binding option that carries a value mapping: a dictionary (observed value to controller
// value, one way) or an HVMapping (observed value left, controller value right, both ways).
inline const QString HVControllerMappingBindingOption = QStringLiteral("mapping");

// Base of the kit's non-visual controllers. It follows the dispose protocol, carries an
// identifier, a delegate and a represented object, can be switched off, and binds key paths of
// its own to key paths of other objects in both directions: a change of the observed key path is
// set on the controller (mapped, or replaced by the null placeholder), and every
// didChangeValueForKey() of the controller writes its value back (mapped in reverse).
//
// The controller has one observer: binding a second name ends the observation of the first,
// whose record stays, so it is still written back to but no longer drives the controller.
// Subclasses register their keys; a setter that should write back announces its change.
// Main thread only.
class HVController : public platform::Object, public HVDisposing
{
public:
    HVController();
    ~HVController() override;

    // ---- Dispose protocol ----

    bool isDisposed() const override;
    void flush() override {}
    // Back to the initialised state, dropping caches.
    virtual void reset();
    void awake() override;
    void dispose() override;

    // A disabled controller takes no values from its bindings; switching off resets it.
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);

    // Asks the delegate, if any, to reload the controller.
    void reloadData();

    // ---- Bindings ----

    virtual void bind(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
                      const std::optional<QVariantMap> &options = std::nullopt);
    // A name that is not bound is ignored.
    virtual void unbind(const QString &binding);
    void unbindAll();

    bool hasBinding(const QString &binding) const;
    platform::ObjectPtr observedObjectForBinding(const QString &binding) const;
    QString observedKeyPathForBinding(const QString &binding) const;
    std::optional<QVariantMap> optionsForBinding(const QString &binding) const;
    void storeBinding(const QString &binding, const platform::ObjectPtr &observable, const QString &keyPath,
                      const std::optional<QVariantMap> &options);

    // Observed object to controller.
    virtual void updateFromBinding(const std::shared_ptr<HVKeyValueObserverChange> &change);
    // Controller to observed object.
    virtual void updateObservableForBinding(const QString &binding);

    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;

    // ---- Accessors ----

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    const std::shared_ptr<HVControllerDelegate> &delegate() const { return _delegate; }
    void setDelegate(const std::shared_ptr<HVControllerDelegate> &delegate) { _delegate = delegate; }
    const QVariant &representedObject() const { return _representedObject; }
    void setRepresentedObject(const QVariant &object) { _representedObject = object; }
    // HVKeyValueObserver trigger bits for bindings made from now on; 3 (at once and on change).
    quint64 bindingTrigger() const { return _bindingTrigger; }
    void setBindingTrigger(quint64 trigger) { _bindingTrigger = trigger; }

protected:
    // The controller's value that a binding writes back; its value for the binding name.
    virtual QVariant controllerValueForBinding(const QString &binding) const { return valueForKey(binding); }

private:
    std::optional<QVariantMap> recordForBinding(const QString &binding) const;
    void disposeObserver();

    bool _enabled = true;
    std::shared_ptr<HVKeyValueObserver> _observableObserver;
    // Dropped on destruction, before the final dispose.
    std::optional<QHash<QString, QVariantMap>> _bindingInfoContainer;
    // The names whose observed value is being set on the controller: writing it back then would
    // only echo (or, through a one-way dictionary mapping, corrupt) the observed value.
    QSet<QString> _bindingsBeingUpdated;
    QString _identifier;
    std::shared_ptr<HVControllerDelegate> _delegate;
    QVariant _representedObject;
    quint64 _bindingTrigger = 3;
};
