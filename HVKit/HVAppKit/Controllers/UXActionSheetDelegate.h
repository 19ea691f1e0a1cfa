#pragma once

#include <QtGlobal>

class UXActionSheet;

// Told of the choices of an action sheet. Every operation is optional; the sheet sends
// actionSheetClickedButtonAtIndex for a pressed button and actionSheetCancel when its popover
// closed without one.
class UXActionSheetDelegate
{
public:
    virtual ~UXActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UXActionSheet *actionSheet, qint64 buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetCancel(UXActionSheet *actionSheet) { (void)actionSheet; }
    virtual void willPresentActionSheet(UXActionSheet *actionSheet) { (void)actionSheet; }
    virtual void didPresentActionSheet(UXActionSheet *actionSheet) { (void)actionSheet; }
    virtual void actionSheetWillDismissWithButtonIndex(UXActionSheet *actionSheet, qint64 buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetDidDismissWithButtonIndex(UXActionSheet *actionSheet, qint64 buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
};
