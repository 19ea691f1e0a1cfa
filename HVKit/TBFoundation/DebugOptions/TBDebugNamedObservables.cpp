#include "TBDebugNamedObservables.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"

#include <QAction>

platform::ClassRegistration<TBDebugNamedObservables> &TBDebugNamedObservables::classRegistration()
{
    static auto *registration =
        new platform::ClassRegistration<TBDebugNamedObservables>(QStringLiteral("TBDebugNamedObservables"));
    return *registration;
}

namespace {
const auto &tbDebugNamedObservablesRegistration = TBDebugNamedObservables::classRegistration();

// The instance the class-level look-up operations run on.
TBDebugNamedObservables &lookup()
{
    static auto *shared = new TBDebugNamedObservables;
    return *shared;
}
} // namespace

void TBDebugNamedObservables::bind(const QString &binding, QAction *object, const QString &observableName,
                                   const QString &keyPath, const QVariantMap &options)
{
    const platform::ClassInfo &cls = platform::ClassRegistry::classOfObject(lookup());
    const platform::ClassOperation *observableFor = cls.operation(QStringLiteral("observableFor") + observableName);
    if (!observableFor) {
        platform::systemLog(
            QStringLiteral("TBDebugNamedObservables: Unknown observable name \"%1\".").arg(observableName));
        return;
    }
    QString path;
    if (const platform::ClassOperation *keyPathFor = cls.operation(QStringLiteral("keyPathFor") + observableName))
        path = (*keyPathFor)(lookup(), {}).toString();
    if (!keyPath.isEmpty())
        path = path.isEmpty() ? keyPath : path + QStringLiteral(".%1").arg(keyPath);
    // Menu items have only one binding, their target.
    if (binding != QLatin1String("target"))
        return;
    const QString selectorName = options.value(SelectorNameBindingOption).toString();
    const platform::ClassOperation operation = *observableFor;
    QObject::connect(object, &QAction::triggered, object, [operation, path, selectorName] {
        platform::runGuarded([&] {
            const QVariant observable = operation(lookup(), {});
            platform::ObjectPtr root = platform::objectFromVariant<platform::Object>(observable);
            if (!root)
                return;
            platform::ObjectPtr target =
                path.isEmpty() ? root : platform::objectFromVariant<platform::Object>(root->valueForKeyPath(path));
            if (!target)
                return;
            const platform::ClassInfo &targetClass = platform::ClassRegistry::classOfObject(*target);
            if (const platform::ClassOperation *action = targetClass.operation(selectorName))
                (*action)(*target, {});
        });
    });
}
