#pragma once

#include "MRDocumentMessaging.h"
#include "MRProgressIndicating.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>

class ASActivity;
class LocalizedDistanceFormatter;
class LocalizedLengthFormatter;
class MRLoadProgressViewControlling;
class MRRoute;
class MRRouteCheckPoint;
class MRSection;
class MRWayPoint;
class MyDocument;
class QLabel;
class QObject;
class QWidget;
class UXDispatchingAlertView;

namespace platform {
class Error;
class ProgressSheet;
}

// How the route document speaks to the user: assistance messages explain refused or impossible
// actions (title and text from the strings table "HelpStrings", the text under the key followed
// by "Detail"), simple alerts, exceptions, errors, the progress of long work and map downloads,
// and the status line under the map. Every alert is window-modal on the document window and
// returns at once.
//
// The document makes one in init and keeps it for its whole life: texts held back by the status
// line's priority rule come back after the document may have closed, and find it still there.
// Its texts and sheets belong to the document: the status line's delayed text is performed on
// the main run loop with the document as target, so that the document's own cancellations
// still reach it.
//
// Main thread only.
class MRDocumentMessages : public MRDocumentMessaging, public MRProgressIndicating
{
public:
    explicit MRDocumentMessages(MyDocument &document);
    ~MRDocumentMessages() override;

    MRDocumentMessages(const MRDocumentMessages &) = delete;
    MRDocumentMessages &operator=(const MRDocumentMessages &) = delete;

    // ---- Assistance messages, alerts and errors ----

    // Message keys shown at least once, so that a message asked for "not always" comes once.
    static inline const QString KnownAssistanceMessagesDefault = QStringLiteral("MRKnownAssistanceMessages");
    // User-information key of an error that callers want shown as an expected condition.
    static inline const QString ShouldNotReportErrorKey = QStringLiteral("shouldNotReportError");

    // Shows the assistance message always.
    void showAssistanceMessage(const QString &key) override;
    // Without alwaysShow, a message shown before (knowsAssistanceMessage) is not shown again.
    void showAssistanceMessage(const QString &key, bool alwaysShow) override;
    // Whether the key was shown before; records it (and writes the user defaults at once) when not.
    bool knowsAssistanceMessage(const QString &key);
    // The end of an assistance alert: it is no longer the window's current alert.
    void assistanceMessageConfirmed(const std::shared_ptr<UXDispatchingAlertView> &alert, int returnCode);
    // The alert that holds the document window now, if any.
    const std::shared_ptr<UXDispatchingAlertView> &currentDocumentWindowAlert() const
    {
        return _currentDocumentWindowAlert;
    }
    // An alert made elsewhere (the missing-helper warning) takes the window over.
    void setCurrentDocumentWindowAlert(const std::shared_ptr<UXDispatchingAlertView> &alert);
    // The help topic of a message key ("noSectionsForRoute" → "tracks"), or a null string.
    QString helpKeyForMessage(const QString &key) const;
    // Hands the sender to the application delegate's "showHelpForHelpButton:", which opens the
    // topic of the sender's tag.
    void showHelpForHelpButton(QObject *sender);
    // Title the main bundle's text of the key, message that of the key followed by "Detail".
    virtual void showAlertWithMessage(const QString &key);
    // Shows the exception in an alert; clears the document's and the model's undo stacks first,
    // since the exception may have left them pointing at a half-changed network.
    void showAlertWithException(std::exception_ptr exception) override;
    // The application's common error alert.
    virtual void showAlertWithErrorMessage(const QString &message);
    // An alert with one button on the document window.
    virtual void runModalAlert(const QString &title, const QString &message, const QString &button);
    // The warning itself is the document's exchange's (MRDocumentExchange).
    void warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey) override;
    // Every error is presented on the document window; only the platform's "user cancelled"
    // error, which the user caused and has seen, shows nothing. The answer is NO unless the
    // presentation recovered from the error. The document's presentError comes here.
    bool presentError_v5(const platform::Error &error);
    // NO for the expected conditions (cancelled diary operations, time-outs, unavailable
    // services, routing and local-network problems, errors marked "shouldNotReportError"),
    // YES for errors that deserve a report.
    bool shouldSubmitReportForError(const platform::Error &error) const;
    // The alert telling that the download of the resource named by the key has completed.
    void completedURLResourceLoading(const QString &key);
    // Brings the download progress panel to the front: an indeterminate indicator for nothing
    // loaded of one resource, "c of n" once something has been loaded.
    void setCompletedURLResourceLoading(unsigned long completed, unsigned long total);
    platform::ProgressSheet *progressPanel() const;
    // The window that the document's alerts and sheets attach to.
    QWidget *sheetWindow() const;

    // ---- Status line and progress ----
    //
    // The line under the map: an icon and a text describing the selection, the route being laid
    // out, a hint or a warning of the map view. A more important text stays for
    // StatusPriorityInterval seconds against less important ones.

    // The states are MRDocumentMessaging::StatusState.
    static constexpr double StatusPriorityInterval = 5.0;
    static inline const QString PendingStatusTextSelector = QStringLiteral("showPendingStatusText");

    // The window set-up hands over the views of its status line.
    QLabel *statusTextField() const;
    void setStatusTextField(QLabel *textField);
    QLabel *statusImageView() const;
    void setStatusImageView(QLabel *imageView);
    unsigned long lastStatusState() const { return _lastStatusState; }

    // A null text clears the line whatever was shown; otherwise a text less important than the
    // one shown within the last StatusPriorityInterval seconds waits until that time is over, and
    // shows then unless another text came meanwhile. While a warning of the
    // map view is held (until the user's next press of a key or a mouse button), only another
    // warning replaces it.
    void setStatusText(const QString &text, unsigned long state) override;
    bool isHoldingWarning() const { return _warningHeld; }
    // The text for the current selection (or the route being laid out).
    void updateStatusText() override;
    void setStatusTextForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Nothing for no section.
    void setStatusTextForSection(const std::shared_ptr<MRSection> &section);
    void setStatusTextForRoute(const std::shared_ptr<MRRoute> &route);
    void setStatusTextForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    void setStatusTextForActivity(const std::shared_ptr<ASActivity> &activity);
    // The format filled with the route's name, distance text and minutes; null for no route.
    QString stringWithFormat(const QString &format, const std::shared_ptr<MRRoute> &route);
    // The format filled with the activity's title, distance text and minutes; null for none.
    QString stringWithFormat(const QString &format, const std::shared_ptr<ASActivity> &activity);
    // The state of the route being laid out (or none).
    void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) override;
    void controllerDidChangeInteractiveLookupRoute(QObject *sender);
    // The line's distances again, in the units the user now chose; only a text about the
    // selection or the route being laid out names one.
    void updateStatusTextForUnits();
    // Shows the text the priority rule held back, if it is still the newest; performed on the
    // main run loop under PendingStatusTextSelector.
    void showPendingStatusText();
    // The text of showStatusMessageForRoute, leaving the document's change count alone.
    void showLayoutStatusForRoute(const std::shared_ptr<MRRoute> &route);
    void layoutRouteCannotAddWayPoint(QObject *sender);
    // The map view's messages: a warning (caution) or a hint (next step) under a key; a null key
    // clears the line. removeWarningStatusMessage takes back the last one shown.
    void showWarningStatusMessage(const QString &key);
    void showAssistanceStatusMessage(const QString &key);
    void removeWarningStatusMessage(const QString &key);
    // Ends the hold of a shown warning, so that the next text replaces it.
    void releaseWarningHold();
    void endWarningHold();
    // The progress sheet on the document window: shown with an indeterminate indicator and the
    // key's text, or ended, the key's text then going to the status line as completed.
    void showProgressIndication(bool show, const QString &statusKey) override;
    platform::ProgressSheet *progressIndicatorWindow() const;
    // The disposal of the document: the sheets made without a window to own them are deleted.
    void deleteSheetsWithoutWindow();

    // The load progress view of the status line: the window set-up hands over the view it goes
    // into, then installs it there.
    QWidget *progressContentView() const;
    void setProgressContentView(QWidget *view);
    void setupLoadProgressView();
    const std::shared_ptr<MRLoadProgressViewControlling> &loadProgressViewController() const
    {
        return _loadProgressViewController;
    }

    // ---- Text helpers ----

    QString localizedDistanceForFloat(double metres);
    QString localizedHeightForFloat(double metres);
    // The long text of a turn sign ("R" → "right").
    QString longStringForDirection(const QString &key) const;
    // The name, or the localized "noName" for a null or empty name.
    QString defaultStringForName(const QString &name);
    // One check point as an English sentence of the route's turn-by-turn description.
    QString longStringForCheckPointDescription(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);

private:
    platform::ProgressSheet *makeProgressSheet();

    MyDocument &_document;

    std::shared_ptr<UXDispatchingAlertView> _currentDocumentWindowAlert;
    // progress display: the sheet of long work and the panel of map downloads, made on first use
    QPointer<platform::ProgressSheet> _progressIndicatorWindow;
    QPointer<platform::ProgressSheet> _progressPanel;
    QPointer<QWidget> _ibProgressContentView;
    std::shared_ptr<MRLoadProgressViewControlling> _loadProgressViewController;
    // status line
    QPointer<QLabel> _statusTextField;
    QPointer<QLabel> _statusImageView;
    QString _lastStatusMessageKey;
    double _lastStatusEvent = 0;
    unsigned long _lastStatusState = 0;
    // The newest text the priority rule held back, shown once the more important one has had its
    // time: the step it names may be long done by then, and the line would otherwise keep it.
    QString _pendingStatusText;
    unsigned long _pendingStatusState = 0;
    bool _warningHeld = false;
    QPointer<QObject> _warningHoldWatcher;
    // units of the status texts and the turn-by-turn descriptions
    std::shared_ptr<LocalizedDistanceFormatter> _localizedDistanceFormatter;
    std::shared_ptr<LocalizedLengthFormatter> _localizedLengthFormatter;
};
