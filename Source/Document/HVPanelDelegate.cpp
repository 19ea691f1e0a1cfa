/*
 * Keeps a panel's delegate as a raw pointer in a dynamic property of the widget, so any QWidget
 * can carry one without a subclass.
 */
#include "HVPanelDelegate.h"

#include <QVariant>
#include <QWidget>

namespace HVPanelDelegateProperty {
const char *const Name = "HVPanelDelegate";
}

void HVPanelDelegate::setPanelDelegate(QWidget *panel, HVPanelDelegate *delegate)
{
    if (panel)
        panel->setProperty(HVPanelDelegateProperty::Name, QVariant::fromValue(static_cast<void *>(delegate)));
}

HVPanelDelegate *HVPanelDelegate::panelDelegate(const QWidget *panel)
{
    // A panel without the property gives an invalid variant, which reads as nullptr.
    return panel ? static_cast<HVPanelDelegate *>(panel->property(HVPanelDelegateProperty::Name).value<void *>()) : nullptr;
}
