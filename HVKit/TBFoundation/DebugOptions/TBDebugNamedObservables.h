#pragma once

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariantMap>

class QAction;

// Look-up of named objects that debug menu items act on. A module makes an object reachable as
// name N by adding two operations to this class (see classRegistration()): "observableForN",
// answering the object, and "keyPathForN", answering the key path below it ("" for the object
// itself).
class TBDebugNamedObservables : public platform::Object
{
public:
    // The binding option naming the operation sent to the bound target.
    static inline const QString SelectorNameBindingOption = QStringLiteral("NSSelectorName");

    static platform::ClassRegistration<TBDebugNamedObservables> &classRegistration();

    // Binds the item's "target" binding to the observable of that name at its key path (plus
    // the given key path): choosing the item then performs the operation named by the
    // SelectorNameBindingOption option on the object found there at that moment. An unknown
    // name is logged and leaves the item without a target.
    static void bind(const QString &binding, QAction *object, const QString &observableName, const QString &keyPath,
                     const QVariantMap &options);
};
