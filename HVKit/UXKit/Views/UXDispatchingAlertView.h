#pragma once

#include "HVObject.h"
#include "UXDispatchingAlertViewActionButtonItem.h"

#include "Platform/Foundation/Error.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The alert through which the system tells the user of a problem or asks a short question. Each
// of its at most three answer buttons (default, cancel, alternate) carries its own block; an
// optional help button, suppression box, accessory view and completion block may be added.
//
// Showing is always deferred onto the main task queue (0.1 s, requests within that time fold
// into one presentation); the alert then opens as a window-modal sheet on a window or
// application-modal without one. Either way the call returns at once and the answer arrives from
// the event loop. After its answer an alert disposes itself; the class keeps every presented
// alert alive until then, so callers may drop theirs after showing it.
//
// Main thread only.
class UXDispatchingAlertView : public HVObject
{
public:
    using Block = std::function<void()>;
    using ButtonItemPtr = std::shared_ptr<UXDispatchingAlertViewActionButtonItem>;

    // The platform's numbering of answers: the first added button answers 1000, the next 1001...
    // The stop response ends a shown alert from outside and runs no block.
    static constexpr int FirstButtonResponse = 1000;
    static constexpr int StopResponse = -1000;
    // The dialog dismissed (Escape, its close button) on an alert without a cancel button: no
    // button's block runs, the completion block does.
    static constexpr int DismissedResponse = 0;

    static std::shared_ptr<UXDispatchingAlertView> alertViewWithTitle(const QString &title, const QString &message);
    // Title from the error's description ("errorOccured" without one), message from its failure
    // reason and recovery suggestion; one default button "OK".
    static std::shared_ptr<UXDispatchingAlertView> alertViewWithError(const platform::Error &error);

    UXDispatchingAlertView();
    ~UXDispatchingAlertView() override;
    // Makes the platform alert with the title as its message text and the message as its
    // informative text.
    void initWithTitle(const QString &title, const QString &message);

    // The wrapped dialog; null after disposal.
    QDialog *alert() const { return _alert.data(); }

    void addDefaultButtonWithTitle(const QString &title, Block block);
    void addCancelButtonWithTitle(const QString &title, Block block);
    void addAlternateButtonWithTitle(const QString &title, Block block);
    void addDefaultButtonWithTitle(const QString &title);
    void addCancelButtonWithTitle(const QString &title);
    void addAlternateButtonWithTitle(const QString &title);
    void addHelpButtonWithBlock(Block block);
    void setShowsSuppressionButton(bool shows);
    bool showsSuppressionButton() const;
    // Whether the shown suppression box is ticked; NO while it is hidden.
    bool suppressionButtonState() const;
    // The dialog takes the view over.
    void setAccessoryView(QWidget *view);
    const Block &helpHandler() const { return _helpHandler; }
    void setHelpHandler(Block block) { _helpHandler = std::move(block); }

    void show();
    void showModalForWindow(QWidget *window);
    void showModalForWindow(QWidget *window, Block completionHandler);

    // Reached through the deferred call and the dialog.
    void delayedShow();
    void alertViewDidEnd(int returnCode);
    void alertView(int clickedButtonAtIndex);
    ButtonItemPtr buttonItemForIndex(int index) const;
    // The answer a dismissal of the dialog gives: the cancel button's, or DismissedResponse.
    int dismissalResponse() const;
    bool alertShowHelp();

    // Once only: cancels a pending presentation, drops the buttons, blocks, window and dialog,
    // and lets the class forget the alert.
    void dispose() override;

    // The alerts presented and not yet disposed.
    static int presentedAlertCount();

private:
    ButtonItemPtr _addButtonWithTitle(const QString &title, Block block);
    std::shared_ptr<UXDispatchingAlertView> selfAlert();
    QPushButton *addPlatformButton(const QString &title, int response);

    QPointer<QDialog> _alert;
    QLabel *_messageText = nullptr;
    QLabel *_informativeText = nullptr;
    QVBoxLayout *_accessoryLayout = nullptr;
    QCheckBox *_suppressionButton = nullptr;
    QHBoxLayout *_buttonLayout = nullptr;
    QPushButton *_helpButton = nullptr;
    int _platformButtonCount = 0;
    bool _showsSuppressionButton = false;

    ButtonItemPtr _defaultButton;
    ButtonItemPtr _cancelButton;
    ButtonItemPtr _alternateButton;
    QPointer<QWidget> _window;
    Block _completionBlock;
    Block _helpHandler;
};
