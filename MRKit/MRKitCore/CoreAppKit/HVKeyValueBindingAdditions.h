#pragma once

#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The entry of a binding record that keeps a value set while nothing is bound.
extern const QString HVUnboundValueKey;

// Binding records by binding name.
using HVBindingInfoContainer = QHash<QString, QVariantMap>;

// Mix-in for objects (mostly views) that handle some of their bindings themselves: for each
// binding name the host names an observation context for, the binding is recorded in the host's
// table and the bound key path observed with that context; the host reacts to it in
// observeValueForKeyPath(). Everything else stays with the platform's bindings, to which the
// host hands what defaultBind() and defaultUnbind() decline. Main thread only.
class HVKeyValueBindingAdditions : public platform::KeyValueObserver
{
public:
    ~HVKeyValueBindingAdditions() override;

    // ---- What the host provides ----

    // The host's table of records, made on first request and kept; nullptr (the mix-in's answer)
    // means the host keeps none, and then takes no binding itself.
    virtual HVBindingInfoContainer *bindingInfoContainer() { return nullptr; }
    // The stored record of a name; hosts add the platform's answer for names they do not hold.
    virtual std::optional<QVariantMap> infoForBinding(const QString &binding);
    // Non-null for each name the host handles itself; the mix-in handles none.
    virtual void *contextForBinding(const QString &binding);
    // The host's own unbind, which an existing record of a name is dropped through before it is
    // bound again; the mix-in's form is defaultUnbind().
    virtual void unbind(const QString &binding);
    // The host's reaction to a change of one of its own bindings, chosen by the context; a host
    // that handles no binding has nothing to react to.
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // ---- The default binding support ----

    static QVariantMap bindingInfoForObject(const platform::ObjectPtr &object, const QString &keyPath,
                                            const std::optional<QVariantMap> &options);
    // Whether the host took the binding (it then observes the key path, the current value
    // delivered at once).
    bool defaultBind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                     const std::optional<QVariantMap> &options);
    // Whether the host held the binding.
    bool defaultUnbind(const QString &binding);

    // The bound value (or the value kept while unbound), through the binding's transformer.
    QVariant valueForBinding(const QString &binding);
    void setValueForBinding(const QVariant &value, const QString &binding);

    platform::ObjectPtr controllerForBinding(const QString &binding);
    QString keyPathForBinding(const QString &binding);
    // The transformer object of the options, else the one registered under the options' name.
    platform::ValueTransformerPtr valueTransformerForBinding(const QString &binding);

    void unbindAll();
};
