#pragma once

#include "TBDebugOption.h"

#include <QVariantMap>

// A menu command whose target is an object reached by name through TBDebugNamedObservables:
// choosing the item performs the named operation on that object.
class TBDebugActionWithNamedTargetOption : public TBDebugOption
{
public:
    TBDebugActionWithNamedTargetOption(const QString &title, const QString &toolTip, const QString &observableName,
                                       const QString &keyPath, const QString &selectorName,
                                       const QVariantMap &options);

    const QString &observableName() const { return observableName_; }
    const QString &keyPath() const { return keyPath_; }
    const QString &selectorName() const { return selectorName_; }
    const QVariantMap &options() const { return options_; }

    void addMenuItemToMenu(QMenu *menu) override;

private:
    QString observableName_;
    QString keyPath_;
    QString selectorName_;
    QVariantMap options_;
};
