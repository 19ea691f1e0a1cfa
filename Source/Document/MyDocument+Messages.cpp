/*
 * Puts the document's messages, alerts, errors and download progress before the user, as sheets on
 * the window that sheetWindow() picks or through the application object where there is one. Texts
 * are looked up by key: the key gives the title and the key with "Detail" appended gives the
 * message. Assistance messages are remembered in the user defaults, so that a caller can ask for a
 * message to appear only the first time, and the one on screen is held in
 * _currentDocumentWindowAlert until it is confirmed. Exceptions and errors go to the application
 * first, and a sheet made here serves as the fallback for their text.
 */
#include "MyDocument.h"

#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVExceptionAlertPresenter.h"
#include "HVApplication.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRStringWithFormat.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString HelpStringsTable = QStringLiteral("HelpStrings");

// The main bundle's text of the key in its default table.
QString mainBundleText(const QString &key)
{
    return platform::Bundle::main().localizedStringForKey(key);
}

} // namespace

// ---- Assistance messages ----

void MyDocument::showAssistanceMessage(const QString &key)
{
    showAssistanceMessage(key, true);
}

// With alwaysShow true the known-message check is skipped altogether, so the key is not recorded
// either. A later call with false for the same key therefore still shows the message once, and
// only the call after that returns early.
void MyDocument::showAssistanceMessage(const QString &key, bool alwaysShow)
{
    if (!alwaysShow && knowsAssistanceMessage(key))
        return;
    const QString title = HVApplicationLocalizer::localize(key, HelpStringsTable);
    // For the key "needsTrackNetwork" the message is looked up as "needsTrackNetworkDetail", in
    // the same table as the title.
    const QString message =
        HVApplicationLocalizer::localize(MRStringWithFormat(QStringLiteral("%@Detail"), {key}), HelpStringsTable);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(mainBundleText(QStringLiteral("OK")));
    _currentDocumentWindowAlert = alert;
    // The block holds the document and the alert weakly. A strong reference to the alert inside
    // its own block could keep both alive for good, and one to the document would keep it alive as
    // long as the sheet. If the document is gone when the button is pressed, nothing happens.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    const std::weak_ptr<UXDispatchingAlertView> weakAlert = alert;
    alert->showModalForWindow(sheetWindow(), [weakSelf, weakAlert] {
        if (const auto self = weakSelf.lock())
            self->assistanceMessageConfirmed(weakAlert.lock(), UXDispatchingAlertView::FirstButtonResponse);
    });
}

// This question has a side effect: a key that is not yet known is recorded before false is
// returned. Asking twice for a new key gives false and then true, so call it only when the message
// is about to be shown.
bool MyDocument::knowsAssistanceMessage(const QString &key)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    QStringList known = defaults.stringArrayForKey(KnownAssistanceMessagesDefault);
    if (known.contains(key))
        return true;
    known.append(key);
    // Stored as a plain list, the form property lists and stringArrayForKey read.
    defaults.setObject(QVariant(known).toList(), KnownAssistanceMessagesDefault);
    // Written at once: a message the user has seen stays seen even if the program ends badly.
    defaults.synchronize();
    return false;
}

void MyDocument::assistanceMessageConfirmed(const std::shared_ptr<UXDispatchingAlertView> &alert, int returnCode)
{
    Q_UNUSED(returnCode)
    // A later message may have taken the window over meanwhile; that one stays current.
    if (!alert || _currentDocumentWindowAlert == alert)
        _currentDocumentWindowAlert.reset();
}

QString MyDocument::helpKeyForMessage(const QString &key) const
{
    static const QHash<QString, QString> helpKeys = {
        {QStringLiteral("deleteManagedBitmap"), QStringLiteral("layers")},
        {QStringLiteral("noSectionsForRoute"), QStringLiteral("tracks")},
        {QStringLiteral("needsTrackNetwork"), QStringLiteral("tracks")},
        {QStringLiteral("lookupRouteFromWayPoint"), QStringLiteral("routes")},
        {QStringLiteral("lookupRouteForTargetDistance"), QStringLiteral("routes")},
        {QStringLiteral("internalConsistencyProblem"), QStringLiteral("crashes")},
    };
    return helpKeys.value(key);
}

// The request is passed on by action name to the application controller. Without a controller, or
// with one that does not respond to the action, the click has no effect.
void MyDocument::showHelpForHelpButton(QObject *sender)
{
    const platform::ActionTarget delegate(appController());
    const QString action = QStringLiteral("showHelpForHelpButton:");
    if (delegate && delegate.respondsToAction(action))
        delegate.performAction(action, sender);
}

// ---- Alerts ----

void MyDocument::showAlertWithMessage(const QString &key)
{
    // The texts come from the main bundle's default table, not from HelpStringsTable. The alert is
    // not stored in _currentDocumentWindowAlert, so an assistance message held there stays
    // current.
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(mainBundleText(key),
                                                                  mainBundleText(key + QStringLiteral("Detail")));
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(sheetWindow());
}

// Both undo histories are emptied before anything is shown. The exception may have stopped an edit
// halfway, and undo steps replayed on a model in that state could refer to objects or values that
// no longer match.
void MyDocument::showAlertWithException(std::exception_ptr exception)
{
    if (hvUndoManager())
        hvUndoManager()->removeAllActions();
    if (modelController())
        modelController()->removeAllUndoActions();
    // The cast gives null both when there is no application object and when it is of a class that
    // does not present exceptions, so either case reaches the fallback below.
    if (auto *application = dynamic_cast<HVExceptionAlertPresenter *>(QCoreApplication::instance())) {
        application->showAlertWithException(exception);
        return;
    }
    // Without the application object (a tool, a test) the user is still told.
    HVTrace(QStringLiteral("exception: %1").arg(platform::describeException(exception)));
    showAlertWithErrorMessage(platform::describeException(exception));
}

// The application gets the message first; the sheet with an empty title is made only when there is
// no shared application.
void MyDocument::showAlertWithErrorMessage(const QString &message)
{
    if (auto *application = HVApplication::sharedApplication()) {
        application->showAlertWithErrorMessage(message);
        return;
    }
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(QString(), message);
    alert->addDefaultButtonWithTitle(mainBundleText(QStringLiteral("OK")));
    alert->showModalForWindow(sheetWindow());
}

void MyDocument::runModalAlert(const QString &title, const QString &message, const QString &button)
{
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    // A button needs a block to be made at all; this one only closes the alert.
    alert->addDefaultButtonWithTitle(button);
    alert->showModalForWindow(sheetWindow());
}

// ---- Errors ----

bool MyDocument::presentError(const platform::Error &error)
{
    return presentError_v5(error);
}

// False is returned for a null error and for a cancelled action, without showing anything;
// otherwise the result is that of the application's own presentation. The cancel test compares
// domain and code together, because a code has a meaning only within its domain.
bool MyDocument::presentError_v5(const platform::Error &error)
{
    if (error.isNull())
        return false;
    // The user cancelled and has seen why; as on the platform, nothing more is shown.
    if (error.domain() == platform::Error::CocoaDomain && error.code() == UserCancelledError)
        return false;
    // Errors that deserve a report are shown as well: answering them as handled without a
    // word would tell the caller that a failed export or import had succeeded.
    if (shouldSubmitReportForError(error))
        HVTrace(QStringLiteral("unexpected error presented: %1").arg(error.description()));
    return platform::Application::presentError(error, sheetWindow());
}

// The answer only decides whether presentError_v5 writes a trace line; the error is presented
// either way. The marker key in the user info counts by being there, so even a value of false
// suppresses the report. A domain not listed here is reported.
bool MyDocument::shouldSubmitReportForError(const platform::Error &error) const
{
    if (error.userInfo().value(ShouldNotReportErrorKey).isValid())
        return false;
    const QString &domain = error.domain();
    const qint64 code = error.code();
    if (domain == QLatin1String("DiaryWindowControllerErrorDomain"))
        return code != 1001;
    if (domain == QLatin1String("kNikePlusWorkoutImporterErrorDomain"))
        return code != 1;
    if (domain == QLatin1String("com.halvern.geosource.routing"))
        return false;
    // A time-out (-1001) and an HTTP status of 503 are conditions of the network or the server. A
    // missing "statusCode" reads as 0 and does not suppress the report.
    if (domain == platform::Error::UrlDomain)
        return !(code == -1001 || error.userInfo().value(QStringLiteral("statusCode")).toLongLong() == 503);
    if (domain == QLatin1String("BonjourTrailSyncService"))
        return false;
    if (domain == QLatin1String("DiaryWindowController"))
        return code != 1001;
    return true;
}

// ---- Download progress ----

void MyDocument::completedURLResourceLoading(const QString &key)
{
    const QString table = windowNibName();
    const QString title = HVApplicationLocalizer::localize(QStringLiteral("completedDownload"), table);
    // The key is itself localized first, and the result then fills the placeholder of the
    // localized format.
    const QString message = MRStringWithFormat(HVApplicationLocalizer::localize(QStringLiteral("completedDownloadDetail"), table),
                                               {HVApplicationLocalizer::localize(key, table)});
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(sheetWindow());
}

// With 3 of 12 done the bar shows the value 3 in a range up to 12. With 0 of 1 it runs without a
// measure, as a single item has no steps to count. With 0 of 12 the panel is brought up, but its
// text and bar stay as they were.
void MyDocument::setCompletedURLResourceLoading(unsigned long completed, unsigned long total)
{
    if (!_progressPanel) {
        _progressPanel = makeProgressSheet();
        _progressPanel->setObjectName(QStringLiteral("progressPanel"));
    }
    platform::ProgressSheet *panel = _progressPanel;
    if (!panel->isVisible())
        panel->orderFront();
    const QString table = windowNibName();
    if (completed > 0) {
        panel->stopAnimation();
        panel->setIndeterminate(false);
        panel->setStatusText(MRStringWithFormat(
            HVApplicationLocalizer::localize(QStringLiteral("loadingMapsFromMapServiceDownload"), table),
            {qulonglong(completed), qulonglong(total)}));
        // The range is set before the value, so that the value is placed in the range of this
        // download and not in that of an earlier one.
        panel->setMaxValue(double(total));
        panel->setDoubleValue(double(completed));
    } else if (total == 1) {
        panel->setIndeterminate(true);
        panel->startAnimation();
        panel->setStatusText(HVApplicationLocalizer::localize(QStringLiteral("loading"), table));
        panel->setMaxValue(1.0);
    } else {
        return;
    }
    // Shown now: the download runs on while the event loop may not come round soon.
    panel->statusTextField()->repaint();
    panel->progressIndicator()->repaint();
}

// Does not make the panel, so the result can be null before the first progress call.
platform::ProgressSheet *MyDocument::progressPanel() const
{
    return _progressPanel;
}

// ---- Windows of the alerts and sheets ----

QWidget *MyDocument::sheetWindow() const
{
    // A sheet attaches to a top-level window, hence window() and not the widget itself. Before the
    // document window is connected, windowForSheet() answers instead.
    if (_ibDocumentWindow)
        return _ibDocumentWindow->window();
    return windowForSheet();
}

platform::ProgressSheet *MyDocument::makeProgressSheet()
{
    // Owned by the window it attaches to, so it goes with it.
    return new platform::ProgressSheet(sheetWindow());
}
