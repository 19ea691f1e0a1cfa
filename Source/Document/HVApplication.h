#pragma once

#include "External/HVKit/CocoaAppkit/HVExceptionAlertPresenter.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/Application.h"

#include <QString>
#include <QUrl>

#include <exception>

namespace platform {
class UndoManager;
}

// The application object. It turns errors and exceptions into the one alert every part of the
// system shows, clears the undo actions after an exception reached the event loop (they may
// refer to half-done changes), and sends actions more strictly than the platform: an action
// whose explicit target cannot perform it is logged and dropped, and the close button of a
// panel whose delegate agrees hides the panel instead of closing it.
class HVApplication : public platform::Application, public HVExceptionAlertPresenter, public HVStringLocalizerDelegate
{
    Q_OBJECT

public:
    // The private action of a window's close button.
    static inline const QString CloseButtonAction = QStringLiteral("_close:");
    // The user-defaults key of the last update reminder (seconds since 2001-01-01).
    static inline const QString LastUpdateReminderKey = QStringLiteral("SULastMaximumSystemVersionReminder");
    // One week between two update reminders.
    static constexpr double UpdateReminderInterval = 604800.0;

    HVApplication(int &argc, char **argv);
    ~HVApplication() override;

    // The running application object; nullptr under a plain QApplication.
    static HVApplication *sharedApplication();

    // Shows the message in the common error alert ("errorOccured", one "OK" button); deferred
    // onto the main task queue, so it appears after the running operation.
    void showAlertWithErrorMessage(const QString &message);
    // The error alert with the exception's description.
    void showAlertWithException(std::exception_ptr exception) override;
    // Removes every undo action of the undo manager in charge, then shows the exception.
    void handleException(std::exception_ptr exception) override;
    // The undo manager of the responder chain: that of the document of the key window, else of
    // the main window's document; nullptr without one.
    platform::UndoManager *undoManager() const;

    platform::ActionTarget targetForAction(const QString &action, const platform::ActionTarget &target,
                                           QObject *sender) override;
    bool sendAction(const QString &action, const platform::ActionTarget &target, QObject *sender) override;

    // At most once a week: the alert that this system needs a software update, whose "download"
    // button opens the download page and quits.
    void showMaximumSystemVersionReminder();
    // Opens the maker's download page in the browser, in the language of the current locale.
    void openDownloadURL();
    // The download page: the help dispatcher with "category=download&lang=<language code>".
    static QUrl downloadURL();
    // The help dispatcher's address is a setting, shipped with the web services' settings.
    static inline const QString HelpDispatcherURLKey = QStringLiteral("MRHelpDispatcherURL");

    // Texts of the strings table "HVApplication"; the key itself without an entry.
    QString localizedStringForKey(const QString &key) override;

    // The exception's description as the alert shows it: the reason of a platform exception,
    // what() of another standard exception.
    static QString descriptionOfException(std::exception_ptr exception);
};
