#pragma once

class QObject;
class QWidget;

// The window delegate of a panel (a tool window): asked before the panel's close button hides
// it (see HVApplication::sendAction).
class HVPanelDelegate
{
public:
    virtual ~HVPanelDelegate() = default;
    virtual bool windowShouldClose(QObject *sender) = 0;

    // The delegate is kept on the panel; the panel does not own it, and the delegate's owner
    // clears it before the delegate goes.
    static void setPanelDelegate(QWidget *panel, HVPanelDelegate *delegate);
    static HVPanelDelegate *panelDelegate(const QWidget *panel);
};
