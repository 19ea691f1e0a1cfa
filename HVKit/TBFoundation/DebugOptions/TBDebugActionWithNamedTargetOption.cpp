#include "TBDebugActionWithNamedTargetOption.h"

#include "TBDebugNamedObservables.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {
const auto tbDebugActionWithNamedTargetOptionRegistration = platform::ClassRegistration<TBDebugActionWithNamedTargetOption, TBDebugOption>(
    QStringLiteral("TBDebugActionWithNamedTargetOption"));
}

TBDebugActionWithNamedTargetOption::TBDebugActionWithNamedTargetOption(const QString &title, const QString &toolTip,
                                                                       const QString &observableName,
                                                                       const QString &keyPath,
                                                                       const QString &selectorName,
                                                                       const QVariantMap &options)
    : TBDebugOption(title, toolTip)
    , observableName_(observableName)
    , keyPath_(keyPath)
    , selectorName_(selectorName)
    , options_(options)
{
}

void TBDebugActionWithNamedTargetOption::addMenuItemToMenu(QMenu *menu)
{
    QAction *item = createMenuItemWithAction(menu, nullptr);
    QVariantMap bindingOptions = options_;
    bindingOptions.insert(TBDebugNamedObservables::SelectorNameBindingOption, selectorName_);
    TBDebugNamedObservables::bind(QStringLiteral("target"), item, observableName_, keyPath_, bindingOptions);
}
