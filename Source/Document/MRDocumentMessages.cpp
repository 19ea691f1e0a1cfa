/*
 * Tells the user what the document is doing, through alerts, progress sheets and a status line
 * with an icon. Texts for the status line end in setStatusText, which ranks them by state, delays
 * a weaker text that follows too soon on a stronger one, and ignores weaker texts while a warning
 * waits for the user's answer. These paths share the time and state of the last text, one pending
 * text and the hold flag. Callbacks that run later hold the document weakly and reach this object
 * through it, so they do nothing once the document is gone.
 */
#include "MRDocumentMessages.h"

#include "MRDocumentServices.h"
#include "MyDocument.h"

#include "ASActivity.h"
#include "DurationFormatter.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MRLayoutElementController.h"
#include "HVApplication.h"
#include "HVApplicationLocalizer.h"
#include "HVExceptionAlertPresenter.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

namespace {

const QString HelpStringsTable = QStringLiteral("HelpStrings");

// The main bundle's text of the key in its default table.
QString mainBundleText(const QString &key)
{
    return platform::Bundle::main().localizedStringForKey(key);
}

// The status texts: the main bundle's default table, where a missing key shows nothing rather
// than the key.
QString statusText(const QString &key)
{
    // The fallback is a non-null string on purpose: setStatusText takes a null text as an order to
    // clear the line at once, whereas a missing key has to pass through the normal ranking.
    return platform::Bundle::main().stringsTable(QString()).value(key, QStringLiteral(""));
}

// States without artwork, StatusStateNone among them, give a null name, which setStatusText takes
// as the sign to clear the icon.
QString statusImageName(unsigned long state)
{
    switch (state) {
    case MRDocumentMessaging::StatusStateInformation:
        return QStringLiteral("statusInfo");
    case MRDocumentMessaging::StatusStateNextStep:
        return QStringLiteral("statusNext");
    case MRDocumentMessaging::StatusStateCompleted:
        return QStringLiteral("statusCompleted");
    case MRDocumentMessaging::StatusStateCaution:
        return QStringLiteral("statusCaution");
    default:
        return {};
    }
}

// Ends a held warning at the user's next press of a key or a mouse button anywhere in the
// application: the click or key that answers the warning. Looks only at events of its own
// thread's widgets: an application-wide filter also sees events that other threads post, and
// those are theirs until their receiver has them; presses go to widgets.
class WarningHoldWatcher : public QObject
{
public:
    // The filter sits on the application object, so it sees events before the widgets they are
    // meant for. Qt removes the filter by itself when this object is destroyed.
    explicit WarningHoldWatcher(std::function<void()> release)
        : _release(std::move(release))
    {
        qApp->installEventFilter(this);
    }

protected:
    // Runs before the pressed widget gets the event. The hold is therefore already over when the
    // widget reacts, and a status text caused by that same press is no longer ignored.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->thread() != thread() || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        // Qt sends ShortcutOverride ahead of the key press. A key that a shortcut then consumes
        // may never arrive as a KeyPress, so without this case such a key would not end the hold.
        case QEvent::ShortcutOverride:
            // The callback is moved out before it is called. Deletion waits for the event loop,
            // and one key stroke can bring both ShortcutOverride and KeyPress, so a second event
            // may still arrive here; it then finds the callback empty.
            if (_release)
                std::exchange(_release, {})();
            // Deleted later rather than now, because this object is still running its own event
            // filter.
            deleteLater();
            break;
        default:
            break;
        }
        // The event is never consumed: the press that answers the warning also does its usual
        // work.
        return false;
    }

private:
    std::function<void()> _release;
};

} // namespace

MRDocumentMessages::MRDocumentMessages(MyDocument &document)
    : _document(document)
    , _localizedDistanceFormatter(std::make_shared<LocalizedDistanceFormatter>())
    , _localizedLengthFormatter(std::make_shared<LocalizedLengthFormatter>())
{
}

MRDocumentMessages::~MRDocumentMessages() = default;

// ---- Assistance messages ----

void MRDocumentMessages::showAssistanceMessage(const QString &key)
{
    showAssistanceMessage(key, true);
}

void MRDocumentMessages::showAssistanceMessage(const QString &key, bool alwaysShow)
{
    // The order of the test matters, because knowsAssistanceMessage also records the key as seen.
    // With alwaysShow true it is not called, so a forced display leaves the record alone and a
    // later call with alwaysShow false still shows the message once.
    if (!alwaysShow && knowsAssistanceMessage(key))
        return;
    // The key itself names the title, and the key with "Detail" appended names the body:
    // "needsTrackNetwork" takes its body from "needsTrackNetworkDetail". Both entries are looked
    // up in the help table, not in the main bundle's default table.
    const QString title = HVApplicationLocalizer::localize(key, HelpStringsTable);
    const QString message =
        HVApplicationLocalizer::localize(MRStringWithFormat(QStringLiteral("%@Detail"), {key}), HelpStringsTable);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(mainBundleText(QStringLiteral("OK")));
    _currentDocumentWindowAlert = alert;
    // The callback runs when the user closes the alert, by which time the document may be gone, so
    // it holds both document and alert weakly. shared_from_this throws if no shared pointer owns
    // the document, so this must not be called while the document is being constructed or
    // destroyed.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    const std::weak_ptr<UXDispatchingAlertView> weakAlert = alert;
    alert->showModalForWindow(sheetWindow(), [weakSelf, weakAlert] {
        if (const auto self = weakSelf.lock())
            self->messages().assistanceMessageConfirmed(weakAlert.lock(), UXDispatchingAlertView::FirstButtonResponse);
    });
}

// A question with a side effect: an unknown key is added to the stored list before false is
// returned. The first call for a key gives false and the next one true, so call it just when the
// message will be shown on a false answer.
bool MRDocumentMessages::knowsAssistanceMessage(const QString &key)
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

// Clears the current alert if it is the one just closed. A null alert, meaning the closed one no
// longer exists, clears it too.
void MRDocumentMessages::assistanceMessageConfirmed(const std::shared_ptr<UXDispatchingAlertView> &alert, int returnCode)
{
    Q_UNUSED(returnCode)
    // A later message may have taken the window over meanwhile; that one stays current.
    if (!alert || _currentDocumentWindowAlert == alert)
        _currentDocumentWindowAlert.reset();
}

void MRDocumentMessages::setCurrentDocumentWindowAlert(const std::shared_ptr<UXDispatchingAlertView> &alert)
{
    _currentDocumentWindowAlert = alert;
}

// Maps a message key to the key of its help topic; several messages can share a topic. A message
// without an entry gives a null string.
QString MRDocumentMessages::helpKeyForMessage(const QString &key) const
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

void MRDocumentMessages::showHelpForHelpButton(QObject *sender)
{
    const platform::ActionTarget delegate(MyDocument::appController());
    const QString action = QStringLiteral("showHelpForHelpButton:");
    // The controller is asked whether it knows the action before it is sent, so with no
    // controller, or one without this action, the help button does nothing.
    if (delegate && delegate.respondsToAction(action))
        delegate.performAction(action, sender);
}

// ---- Alerts ----

void MRDocumentMessages::showAlertWithMessage(const QString &key)
{
    // Title and detail come from the main bundle's default table, under the key and the key
    // followed by "Detail". A new message needs both entries there.
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(mainBundleText(key),
                                                                  mainBundleText(key + QStringLiteral("Detail")));
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(sheetWindow());
}

void MRDocumentMessages::showAlertWithException(std::exception_ptr exception)
{
    // Two undo histories are emptied, the document's and the model's. After an exception nothing
    // done before it can be undone, so this method is not for ordinary failures;
    // showAlertWithErrorMessage shows a text and leaves the histories alone.
    if (const auto &undoManager = _document.hvUndoManager())
        undoManager->removeAllActions();
    if (const auto &model = _document.modelController())
        model->removeAllUndoActions();
    // The cast finds the presenter interface on whatever application object is running. It gives
    // null both when there is no application object and when that object does not implement the
    // interface, and the code below then takes over.
    if (auto *application = dynamic_cast<HVExceptionAlertPresenter *>(QCoreApplication::instance())) {
        application->showAlertWithException(exception);
        return;
    }
    // Without the application object (a tool, a test) the user is still told.
    HVTrace(QStringLiteral("exception: %1").arg(platform::describeException(exception)));
    showAlertWithErrorMessage(platform::describeException(exception));
}

void MRDocumentMessages::showAlertWithErrorMessage(const QString &message)
{
    // The application object shows the message if there is one. Otherwise an alert without a title
    // is put up on the document's own window.
    if (auto *application = HVApplication::sharedApplication()) {
        application->showAlertWithErrorMessage(message);
        return;
    }
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(QString(), message);
    alert->addDefaultButtonWithTitle(mainBundleText(QStringLiteral("OK")));
    alert->showModalForWindow(sheetWindow());
}

void MRDocumentMessages::runModalAlert(const QString &title, const QString &message, const QString &button)
{
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    // A button needs a block to be made at all; this one only closes the alert.
    alert->addDefaultButtonWithTitle(button);
    alert->showModalForWindow(sheetWindow());
}

void MRDocumentMessages::warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey)
{
    _document.warnUserForMissingHelperApplication(applicationName, detailKey);
}

// ---- Errors ----

bool MRDocumentMessages::presentError_v5(const platform::Error &error)
{
    // False means that nothing was shown, which is the answer for a null error and for a cancel by
    // the user. Other errors reach the platform's presenter, and its answer is returned.
    if (error.isNull())
        return false;
    // The user cancelled and has seen why; as on the platform, nothing more is shown.
    if (error.domain() == platform::Error::CocoaDomain && error.code() == MyDocument::UserCancelledError)
        return false;
    // Errors that deserve a report are shown as well: answering them as handled without a
    // word would tell the caller that a failed export or import had succeeded.
    if (shouldSubmitReportForError(error))
        HVTrace(QStringLiteral("unexpected error presented: %1").arg(error.description()));
    return platform::Application::presentError(error, sheetWindow());
}

// Decides by domain and code whether an error is unexpected enough to be traced; it has no
// influence on whether the error is shown. A domain that is not listed counts as unexpected, so a
// new kind of expected error needs its own case here or the marker key in its user info.
bool MRDocumentMessages::shouldSubmitReportForError(const platform::Error &error) const
{
    // The presence of the key decides, not its value: even a stored false is a valid variant and
    // suppresses the report.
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
    // A missing status code reads as 0 and so does not match 503. A URL error with code -1001, or
    // with any code and status 503, is not reported; one with another code and no status is.
    if (domain == platform::Error::UrlDomain)
        return !(code == -1001 || error.userInfo().value(QStringLiteral("statusCode")).toLongLong() == 503);
    if (domain == QLatin1String("BonjourTrailSyncService"))
        return false;
    if (domain == QLatin1String("DiaryWindowController"))
        return code != 1001;
    return true;
}

// ---- Download progress ----

void MRDocumentMessages::completedURLResourceLoading(const QString &key)
{
    // These texts live in the strings table named after the document's window nib. The key is
    // translated there as well, and the result is inserted into the detail text.
    const QString table = _document.windowNibName();
    const QString title = HVApplicationLocalizer::localize(QStringLiteral("completedDownload"), table);
    const QString message = MRStringWithFormat(HVApplicationLocalizer::localize(QStringLiteral("completedDownloadDetail"), table),
                                               {HVApplicationLocalizer::localize(key, table)});
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(sheetWindow());
}

void MRDocumentMessages::setCompletedURLResourceLoading(unsigned long completed, unsigned long total)
{
    // The panel is made at the first progress call and used again by later ones.
    if (!_progressPanel) {
        _progressPanel = makeProgressSheet();
        _progressPanel->setObjectName(QStringLiteral("progressPanel"));
    }
    platform::ProgressSheet *panel = _progressPanel;
    if (!panel->isVisible())
        panel->orderFront();
    const QString table = _document.windowNibName();
    // Three cases. With 3 of 12 completed, the bar becomes determinate with a maximum of 12 and a
    // value of 3. With 0 of 1 there is nothing to measure, so the bar runs as indeterminate under
    // a general loading text. With 0 of any other total, the panel has been brought to the front
    // but its text and bar stay as they were.
    if (completed > 0) {
        panel->stopAnimation();
        panel->setIndeterminate(false);
        panel->setStatusText(MRStringWithFormat(
            HVApplicationLocalizer::localize(QStringLiteral("loadingMapsFromMapServiceDownload"), table),
            {qulonglong(completed), qulonglong(total)}));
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

platform::ProgressSheet *MRDocumentMessages::progressPanel() const
{
    return _progressPanel;
}

// ---- Windows of the alerts and sheets ----

QWidget *MRDocumentMessages::sheetWindow() const
{
    // The document window may be a widget inside a larger window, and sheets need the top-level
    // one, which QWidget::window gives. Without a document window the document's own choice is
    // used, and that may leave a sheet without a parent; deleteSheetsWithoutWindow deals with
    // those.
    if (QWidget *window = _document.documentWindow())
        return window->window();
    return _document.windowForSheet();
}

platform::ProgressSheet *MRDocumentMessages::makeProgressSheet()
{
    // Owned by the window it attaches to, so it goes with it.
    return new platform::ProgressSheet(sheetWindow());
}

// ---- The views of the status line ----

QLabel *MRDocumentMessages::statusTextField() const
{
    return _statusTextField;
}

void MRDocumentMessages::setStatusTextField(QLabel *textField)
{
    _statusTextField = textField;
}

QLabel *MRDocumentMessages::statusImageView() const
{
    return _statusImageView;
}

void MRDocumentMessages::setStatusImageView(QLabel *imageView)
{
    _statusImageView = imageView;
}

QWidget *MRDocumentMessages::progressContentView() const
{
    return _ibProgressContentView;
}

void MRDocumentMessages::setProgressContentView(QWidget *view)
{
    _ibProgressContentView = view;
}

// Call this after setProgressContentView. Without a content view the controller is made but not
// installed, and setting the view later does not install it.
void MRDocumentMessages::setupLoadProgressView()
{
    _loadProgressViewController = MRLoadProgressViewControlling::make();
    if (_loadProgressViewController && _ibProgressContentView) {
        _loadProgressViewController->installInView(_ibProgressContentView);
        _loadProgressViewController->setProgress(0);
    }
}

// ---- Showing a text ----

void MRDocumentMessages::setStatusText(const QString &text, unsigned long state)
{
    // A warning the user has not answered yet stays: the selection updates that follow the
    // refused click would otherwise replace it before it could be read.
    if (_warningHeld && state < StatusStateCaution)
        return;
    // Null and empty texts differ here. A null text clears the line without waiting for its turn,
    // while an empty but non-null one is ranked and may be delayed like any other text. Neither
    // gets past a held warning, since that test comes first.
    QString shown = text;
    if (text.isNull()) {
        // Clearing always wins: the time of the last text no longer holds anything back.
        _lastStatusEvent = 0;
        shown = QStringLiteral("");
        state = StatusStateNone;
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // A text of lower state than the last one waits until the last has stood for the full
    // interval; one of equal or higher state shows at once. A last event of 0 lies so far back
    // that the test fails, which is how other methods lift the wait.
    if (state < _lastStatusState && _lastStatusEvent + StatusPriorityInterval > now) {
        _pendingStatusText = shown;
        _pendingStatusState = state;
        // weak_from_this is used because it does not throw: if the document has no owner any more,
        // the pointer is empty and the delayed call does nothing.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.weak_from_this().lock());
        auto &loop = platform::RunLoop::main();
        // At most one text waits. A newer one replaces both the pending text and its request, so
        // the old timer cannot fire early with the new text.
        loop.cancelPerformRequests(&_document, PendingStatusTextSelector);
        // The delay is what is left of the interval. If the interval were 5 seconds and this text
        // came 2 seconds after the last one, it would show after 3 more.
        loop.performAfterDelay(&_document, PendingStatusTextSelector, _lastStatusEvent + StatusPriorityInterval - now, [weakSelf] {
            if (const auto self = weakSelf.lock())
                self->messages().showPendingStatusText();
        });
        return;
    }
    // The text about to be shown is newer than the waiting one. If the pending request were left
    // in place, it would later replace this text with an outdated one.
    if (!_pendingStatusText.isNull()) {
        _pendingStatusText = QString();
        platform::RunLoop::main().cancelPerformRequests(&_document, PendingStatusTextSelector);
    }
    // Icon and text field are both optional. The time and state below are recorded without them
    // too, so the ranking works the same before the views are set.
    if (_statusImageView) {
        const QString imageName = statusImageName(state);
        if (imageName.isEmpty())
            _statusImageView->clear();
        else {
            const QIcon icon = UXKit::imageNamed(imageName, &platform::Bundle::main());
            // The icon is square and at least 16 units high, even if the view has not been laid
            // out yet. For a height of 10 and a pixel ratio of 2, the side is 16 and the pixmap
            // has 32 by 32 device pixels, painted in 16 by 16 logical ones.
            const int side = std::max(_statusImageView->height(), 16);
            const qreal scale = _statusImageView->devicePixelRatioF();
            // Painted onto a cleared canvas: the icon's own pixmaps leave the transparent
            // parts of the artwork undefined, which shows as noise around the icon.
            QPixmap pixmap(QSize(side, side) * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            icon.paint(&painter, QRect(0, 0, side, side));
            // The painter has to finish before the label takes the pixmap, because a pixmap should
            // not be shared while it is still being painted on.
            painter.end();
            _statusImageView->setPixmap(pixmap);
        }
    }
    if (_statusTextField)
        _statusTextField->setText(shown);
    // Recorded just for texts that were really shown. Ignored and delayed ones return earlier, so
    // they neither extend the interval nor change the state that later texts are compared with.
    _lastStatusEvent = now;
    _lastStatusState = state;
}

void MRDocumentMessages::showPendingStatusText()
{
    // Null means that nothing is waiting; a waiting text is stored as non-null even when it is
    // empty.
    if (_pendingStatusText.isNull())
        return;
    // Taken out before setStatusText is called, so that method finds nothing pending and has no
    // request to cancel.
    const QString text = std::exchange(_pendingStatusText, QString());
    // Its wait is over: the rule that held it back no longer applies to it.
    _lastStatusEvent = 0;
    setStatusText(text, _pendingStatusState);
}

// ---- The current selection ----

void MRDocumentMessages::updateStatusText()
{
    // The first match wins: a route being laid out, then a selected activity, then the active
    // route or the check point selected on it, then a selected section, and last a selected way
    // point. With none of these the line is cleared.
    if (_document.selection().isInInteractiveLookupRouteMode()) {
        // This path also marks the document as changed. updateStatusTextForUnits avoids it for
        // that reason.
        controllerDidChangeInteractiveLookupRoute(nullptr);
        return;
    }
    if (const auto activity = _document.map().selectedActivity()) {
        setStatusTextForActivity(activity);
        return;
    }
    if (const auto route = _document.map().activeRouteFromTrackContainer()) {
        if (const auto checkPoint = _document.selection().selectedRouteCheckPoint())
            setStatusTextForRouteCheckPoint(checkPoint);
        else
            setStatusTextForRoute(route);
        return;
    }
    if (const auto &model = _document.modelController()) {
        if (const auto section = model->selectedSection()) {
            setStatusTextForSection(section);
            return;
        }
        if (const auto wayPoint = model->selectedWayPoint()) {
            setStatusTextForWayPoint(wayPoint);
            return;
        }
    }
    setStatusText(QString(), StatusStateNone);
}

// A missing way point is shown like an unnamed one, with the localized placeholder for the name.
void MRDocumentMessages::setStatusTextForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    const QString name = defaultStringForName(wayPoint ? wayPoint->name() : QString());
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPoint")), {name}), StatusStateInformation);
}

void MRDocumentMessages::setStatusTextForSection(const std::shared_ptr<MRSection> &section)
{
    // Without a section the status line keeps its present text; it is not cleared.
    if (!section)
        return;
    // Name and distance are joined first and then put as one value into the localized sentence, so
    // that sentence needs a single placeholder.
    const QString description = MRStringWithFormat(
        QStringLiteral("%@, %@"),
        {defaultStringForName(section->comment()), LocalizedDistanceFormatter::stringForDouble(section->distance())});
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedSection")), {description}),
                  StatusStateInformation);
}

void MRDocumentMessages::setStatusTextForRoute(const std::shared_ptr<MRRoute> &route)
{
    const QString text = stringWithFormat(statusText(QStringLiteral("selectedRouteStatusText")), route);
    // Without a route the formatted text is null. It is turned into a non-null one so that it goes
    // through the ranking with StatusStateNone instead of clearing the line at once.
    setStatusText(text.isNull() ? QStringLiteral("") : text, route ? StatusStateInformation : StatusStateNone);
}

void MRDocumentMessages::setStatusTextForActivity(const std::shared_ptr<ASActivity> &activity)
{
    const QString text = stringWithFormat(statusText(QStringLiteral("selectedActivityStatusText")), activity);
    setStatusText(text.isNull() ? QStringLiteral("") : text, activity ? StatusStateInformation : StatusStateNone);
}

void MRDocumentMessages::setStatusTextForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint) {
        setStatusText(QStringLiteral(""), StatusStateNone);
        return;
    }
    const QString name = defaultStringForName(checkPoint->name());
    // The longer sentence, with turn and track name, needs a following section that has a comment.
    // At the end of a route, or before an unnamed track, the plain way point text is used.
    const auto &following = checkPoint->followingSection();
    if (following && !following->comment().isEmpty()) {
        setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPointInRouteWithSection")),
                                         {name, longStringForDirection(checkPoint->directionSign()), following->comment()}),
                      StatusStateInformation);
        return;
    }
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPoint")), {name}), StatusStateInformation);
}

QString MRDocumentMessages::stringWithFormat(const QString &format, const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return {};
    // A route made from an unnamed workout carries its identifier as its name, which tells the
    // user nothing: it reads as unnamed.
    const QString name = route->hasName() && !route->name().isEmpty() && route->name() != route->identifier()
                             ? route->name()
                             : HVStringLocalizer::localize(QStringLiteral("noName"), &_document);
    // The route of a recorded workout tells the workout's figures, as its diary entry does: the
    // distance the device stated and the time of its laps, not the length through its positions
    // and the time from its first to its last point, pauses between laps included.
    const auto &workout = route->workout();
    // The workout's figures are used if it points back to this very route and states a distance
    // above zero; otherwise the route's own figures are shown. Either way the duration is divided
    // by 60 for the format, so 5400 goes in as 90.
    if (workout && workout->route() == route && workout->distance() > 0)
        return MRStringWithFormat(format, {name, LocalizedDistanceFormatter::stringForDouble(workout->distance()),
                                           workout->duration() / 60.0});
    return MRStringWithFormat(format,
                              {name, LocalizedDistanceFormatter::stringForDouble(route->distance()), route->duration() / 60.0});
}

QString MRDocumentMessages::stringWithFormat(const QString &format, const std::shared_ptr<ASActivity> &activity)
{
    if (!activity)
        return {};
    const QString title = activity->title();
    const QString name = title.isEmpty() ? HVStringLocalizer::localize(QStringLiteral("noName"), &_document) : title;
    // The duration is a variant because an activity may have none; an invalid one is shown as 0.
    const QVariant duration = activity->duration();
    return MRStringWithFormat(format, {name, LocalizedDistanceFormatter::sharedStringForObjectValue(activity->distance()),
                                       duration.isValid() ? duration.toDouble() / 60.0 : 0.0});
}

// ---- The route being laid out ----

void MRDocumentMessages::controllerDidChangeInteractiveLookupRoute(QObject *sender)
{
    Q_UNUSED(sender)
    MapView *map = _document.mapView();
    const auto layout = map ? map->modeState().layoutElementController() : nullptr;
    // Without a map view, or without a layout in progress on it, there is no route to describe and
    // the line is cleared.
    if (!layout) {
        setStatusText(QString(), StatusStateNone);
        return;
    }
    _document.updateChangeCount(MyDocument::ChangeDone);
    showStatusMessageForRoute(layout->layoutRoute());
}

// For use when the layout has really been edited, since it marks the document as changed. To
// refresh the text alone, call showLayoutStatusForRoute.
void MRDocumentMessages::showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route)
{
    _document.updateChangeCount(MyDocument::ChangeDone);
    showLayoutStatusForRoute(route);
}

// Rewrites the current text after a change of units. It does so just when an information text is
// showing and no warning is held, so that a warning, a next step or a completion message is not
// replaced by the selection's text.
void MRDocumentMessages::updateStatusTextForUnits()
{
    if (_warningHeld || _lastStatusState != StatusStateInformation)
        return;
    if (_document.selection().isInInteractiveLookupRouteMode()) {
        // Only the text: nothing in the document changed.
        MapView *map = _document.mapView();
    const auto layout = map ? map->modeState().layoutElementController() : nullptr;
        if (layout)
            showLayoutStatusForRoute(layout->layoutRoute());
        return;
    }
    updateStatusText();
}

// Adds the section still being drawn to the finished ones. A route with 2 sections and 3000 metres
// plus an open section of 500 metres reads as 3 sections and 3500 metres. An open section without
// segments is not counted, and a null route starts from zero.
void MRDocumentMessages::showLayoutStatusForRoute(const std::shared_ptr<MRRoute> &route)
{
    qsizetype count = route ? route->sections().size() : 0;
    double distance = route ? route->distance() : 0.0;
    MapView *map = _document.mapView();
    const auto layout = map ? map->modeState().layoutElementController() : nullptr;
    const auto layoutSection = layout ? layout->layoutSection() : nullptr;
    if (layoutSection && layoutSection->segmentCount() > 0) {
        ++count;
        distance += layoutSection->distance();
    }
    if (count > 0) {
        setStatusText(MRStringWithFormat(statusText(QStringLiteral("layoutRouteChangedStatus")),
                                         {localizedDistanceForFloat(distance), qlonglong(count)}),
                      StatusStateInformation);
        return;
    }
    // Nothing has been laid out yet. An open section means that the start is chosen and the text
    // tells how to go on; without one it asks for a start way point.
    setStatusText(statusText(layoutSection ? QStringLiteral("layoutRouteChangedStart")
                                           : QStringLiteral("layoutRouteSelectStartWayPoint")),
                  StatusStateNextStep);
}

// Shown as a caution but not held: after the priority interval a weaker text can replace it, and
// no key or click is needed.
void MRDocumentMessages::layoutRouteCannotAddWayPoint(QObject *sender)
{
    Q_UNUSED(sender)
    setStatusText(statusText(QStringLiteral("layoutRouteCannotExtendRoute")), StatusStateCaution);
}

// ---- The map view's messages ----

void MRDocumentMessages::showWarningStatusMessage(const QString &key)
{
    // The earlier warning's hold must end first. Otherwise the clearing text for a null key would
    // be ignored, and the old watcher would stay behind next to the new one.
    releaseWarningHold();
    if (key.isNull()) {
        setStatusText(QString(), StatusStateNone);
    } else {
        setStatusText(statusText(key), StatusStateCaution);
        _warningHeld = true;
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        // From here on weaker texts are ignored until the user's next press, or until the warning
        // is removed or replaced.
        _warningHoldWatcher = new WarningHoldWatcher([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->messages().endWarningHold();
        });
    }
    _lastStatusMessageKey = key;
}

// Called by the watcher, which arranges its own deletion, and by releaseWarningHold, which deletes
// the watcher itself. If no warning is held, the time of the last text is left alone, so the
// ordinary ranking goes on.
void MRDocumentMessages::endWarningHold()
{
    if (!_warningHeld)
        return;
    // The user has answered the warning: what the answer brings shows at once.
    _warningHeld = false;
    _lastStatusEvent = 0;
}

// Ends the hold from the program's side, without a press by the user. The watcher has to go as
// well, or the next press would still run its callback.
void MRDocumentMessages::releaseWarningHold()
{
    endWarningHold();
    if (_warningHoldWatcher)
        _warningHoldWatcher->deleteLater();
    _warningHoldWatcher = nullptr;
}

// Shown as a next step and not held, so it needs no answer. While a warning is held this text is
// ignored.
void MRDocumentMessages::showAssistanceStatusMessage(const QString &key)
{
    if (key.isNull())
        setStatusText(QString(), StatusStateNone);
    else
        setStatusText(statusText(key), StatusStateNextStep);
    _lastStatusMessageKey = key;
}

void MRDocumentMessages::removeWarningStatusMessage(const QString &key)
{
    // The key is compared so that a late removal cannot wipe out a newer message. Assistance
    // messages set the same key and can be removed this way too.
    if (key == _lastStatusMessageKey) {
        // This comes before the update, because the selection's text ranks below a warning and
        // would be ignored while the hold lasts.
        releaseWarningHold();
        updateStatusText();
    }
}

// ---- The progress sheet ----

void MRDocumentMessages::showProgressIndication(bool show, const QString &statusKey)
{
    // Calls come in pairs: true opens the sheet and false closes it. The key goes to the sheet's
    // own text when opening and to the status line, as a completed message, when closing. A null
    // key leaves the respective text unchanged.
    if (show) {
        if (!_progressIndicatorWindow)
            _progressIndicatorWindow = makeProgressSheet();
        platform::ProgressSheet *sheet = _progressIndicatorWindow;
        sheet->setIndeterminate(true);
        sheet->startAnimation();
        if (!statusKey.isNull())
            sheet->setStatusText(statusText(statusKey));
        sheet->beginSheetForWindow(sheetWindow());
        return;
    }
    // The sheet is closed but kept for the next use. If none was ever made, this part is skipped
    // and the completion text below still appears.
    if (platform::ProgressSheet *sheet = _progressIndicatorWindow) {
        sheet->endSheet(1);
        sheet->stopAnimation();
    }
    if (!statusKey.isNull())
        setStatusText(statusText(statusKey), StatusStateCompleted);
}

platform::ProgressSheet *MRDocumentMessages::progressIndicatorWindow() const
{
    return _progressIndicatorWindow;
}

// Called for sheets that have no parent. Those with one are left out, since Qt deletes child
// widgets together with their parent.
void MRDocumentMessages::deleteSheetsWithoutWindow()
{
    // Sheets made without a window to own them are the document's to delete.
    for (QWidget *sheet : {static_cast<QWidget *>(_progressIndicatorWindow.data()), static_cast<QWidget *>(_progressPanel.data())})
        if (sheet && !sheet->parentWidget())
            sheet->deleteLater();
}

// ---- Text helpers ----

QString MRDocumentMessages::localizedDistanceForFloat(double metres)
{
    if (!_localizedDistanceFormatter)
        _localizedDistanceFormatter = LocalizedDistanceFormatter::localizedDistanceFormatter();
    return _localizedDistanceFormatter->stringFromFloat(metres);
}

QString MRDocumentMessages::localizedHeightForFloat(double metres)
{
    if (!_localizedLengthFormatter)
        _localizedLengthFormatter = LocalizedLengthFormatter::localizedLengthFormatter();
    return _localizedLengthFormatter->stringFromFloat(metres);
}

// The key is the direction sign of a check point. A sign without an entry in the default table
// adds no words to the sentence.
QString MRDocumentMessages::longStringForDirection(const QString &key) const
{
    return statusText(key);
}

QString MRDocumentMessages::defaultStringForName(const QString &name)
{
    // Null and empty names are treated alike.
    if (name.isEmpty())
        return HVStringLocalizer::localize(QStringLiteral("noName"), &_document);
    return name;
}

QString MRDocumentMessages::longStringForCheckPointDescription(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint)
        return {};
    const QString name = defaultStringForName(checkPoint->name());
    const QString time = DurationFormatter::stringForSeconds(checkPoint->time());
    const auto &following = checkPoint->followingSection();
    // A check point without a following section is the end of the route, so there is no turn to
    // describe.
    if (!following)
        return MRStringWithFormat(QStringLiteral("At waypoint %@ (%@) you have finised the route."), {name, time});
    const QString turn = MRStringWithFormat(QStringLiteral("At waypoint %@ (%@), turn %@ "),
                                            {name, time, longStringForDirection(checkPoint->directionSign())});
    const QString into = following->comment().isEmpty()
                             ? QString()
                             : MRStringWithFormat(QStringLiteral("into track %@ "), {following->comment()});
    // Two distances are given: the length of the next section, and in brackets the distance at
    // which that section ends. A check point at 2200 metres followed by a section of 800 gives 800
    // and 3000, each formatted in the user's units.
    const QString follow =
        MRStringWithFormat(QStringLiteral("and follow the track for about %@ (%@)."),
                           {localizedDistanceForFloat(following->distance()),
                            localizedDistanceForFloat(checkPoint->distance() + following->distance())});
    // The parts are joined without separators; the first two bring their own trailing space, which
    // must stay if their wording is changed.
    return MRStringWithFormat(QStringLiteral("%@%@%@"), {turn, into, follow});
}
