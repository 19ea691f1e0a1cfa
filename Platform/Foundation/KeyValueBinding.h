#pragma once

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace platform {

// The entries of a binding's information record.
inline const QString ObservedObjectKey = QStringLiteral("NSObservedObject");
inline const QString ObservedKeyPathKey = QStringLiteral("NSObservedKeyPath");
inline const QString OptionsKey = QStringLiteral("NSOptions");

// Binding options and names understood across the kits.
inline const QString NullPlaceholderBindingOption = QStringLiteral("NSNullPlaceholder");
inline const QString ValueTransformerBindingOption = QStringLiteral("NSValueTransformer");
inline const QString ValueTransformerNameBindingOption = QStringLiteral("NSValueTransformerName");
inline const QString ContentBinding = QStringLiteral("content");
inline const QString ValueBinding = QStringLiteral("value");
inline const QString ContentValuesBinding = QStringLiteral("contentValues");
// The placeholders a binding shows instead of a value, one option each: for several selected
// objects that disagree, for nil, for no selection, for a key the selection does not have.
inline const QString MultipleValuesPlaceholderBindingOption = QStringLiteral("NSMultipleValuesPlaceholder");
inline const QString NoSelectionPlaceholderBindingOption = QStringLiteral("NSNoSelectionPlaceholder");
inline const QString NotApplicablePlaceholderBindingOption = QStringLiteral("NSNotApplicablePlaceholder");

using ValueTransformerPtr = std::shared_ptr<ValueTransformer>;

// The standard bindings of one receiver: a binding named after a key of the receiver keeps that
// key equal to a key path of another object, in one direction (observed object to receiver), the
// current value taken at once. Binding a name again replaces the earlier binding. The bindings
// keep their observed objects alive until they are unbound; destroying the set unbinds all.
class KeyValueBindings : public KeyValueObserver
{
public:
    explicit KeyValueBindings(Object *receiver);
    ~KeyValueBindings() override;

    void bind(const QString &binding, const ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options);
    // A name that is not bound is ignored.
    void unbind(const QString &binding);
    void unbindAll();
    // The record of a bound name (observed object, key path, options when given).
    std::optional<QVariantMap> infoForBinding(const QString &binding) const;

    void observeValueForKeyPath(const QString &keyPath, Object *object, const KeyValueChange &change,
                                void *context) override;

private:
    struct Binding
    {
        QString name;
        ObjectPtr object;
        QString keyPath;
        std::optional<QVariantMap> options;
    };

    Object *_receiver;
    // Node-based, so that a binding's address can serve as its observation context.
    std::map<QString, std::unique_ptr<Binding>> _bindings;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ValueTransformerPtr)
