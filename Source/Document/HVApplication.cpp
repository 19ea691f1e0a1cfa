/*
 * Turns errors into alerts and decides what becomes of the actions that controls send. Exceptions
 * arrive in handleException, which lets the platform act first, then empties the undo manager
 * found through the responder chain, and ends in the same alert that plain error messages use.
 * sendAction handles the close button and unsuitable targets itself and leaves the rest to the
 * platform. The weekly update reminder keeps its state in the user defaults, so its interval holds
 * across launches.
 */
#include "HVApplication.h"

#include "HVPanelDelegate.h"

#include "Application+HVKitCore.h"
#include "GeoServiceSettings.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "UXDispatchingAlertView.h"
#include "UXLocalizer.h"

#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QLocale>
#include <QUrl>
#include <QWidget>

HVApplication::HVApplication(int &argc, char **argv)
    : platform::Application(argc, argv)
{
    // The maker, as in the application's identifier "com.halvern.Moravel": whatever Qt keeps for
    // the application goes under its name rather than "Unknown Organization".
    setOrganizationName(QStringLiteral("Halvern"));
    setOrganizationDomain(QStringLiteral("halvern.com"));
}

HVApplication::~HVApplication() = default;

// The checked cast gives nullptr both before an application object exists and when the object is
// of another class, so callers test the result.
HVApplication *HVApplication::sharedApplication()
{
    return qobject_cast<HVApplication *>(QCoreApplication::instance());
}

QString HVApplication::descriptionOfException(std::exception_ptr exception)
{
    // Rethrowing is the only way to reach the object behind an exception_ptr. A platform exception
    // returns its reason here. Anything else is swallowed by the catch-all and described below, as
    // is a null pointer, which is never rethrown.
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const platform::Exception &platformException) {
        return platformException.reason();
    } catch (...) {
    }
    return platform::describeException(exception);
}

void HVApplication::showAlertWithErrorMessage(const QString &message)
{
    const UXLocalizer &localizer = UXLocalizer::sharedInstance();
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localizer.localizedStringForKey(QStringLiteral("errorOccured"), QString(), nullptr), message);
    alert->addDefaultButtonWithTitle(localizer.localizedStringForKey(QStringLiteral("OK"), QString(), nullptr));
    alert->show();
}

void HVApplication::showAlertWithException(std::exception_ptr exception)
{
    showAlertWithErrorMessage(descriptionOfException(exception));
}

// The first document in the chain decides, even if its own undo manager is null; later responders
// are not asked.
platform::UndoManager *HVApplication::undoManager() const
{
    for (const platform::ActionTarget &responder : platform::ResponderChain::responders()) {
        if (auto *document = dynamic_cast<platform::Document *>(responder.object()))
            return document->undoManager();
    }
    return nullptr;
}

void HVApplication::handleException(std::exception_ptr exception)
{
    // The platform's handling runs before the undo actions go, and the alert comes last, when the
    // undo manager is already empty.
    platform::Application::handleException(exception);
    // The undo actions may belong to the change that the exception cut short.
    if (platform::UndoManager *manager = undoManager())
        manager->removeAllActions();
    showAlertWithException(exception);
}

platform::ActionTarget HVApplication::targetForAction(const QString &action, const platform::ActionTarget &target,
                                                      QObject *sender)
{
    return platform::Application::targetForAction(action, target, sender);
}

bool HVApplication::sendAction(const QString &action, const platform::ActionTarget &target, QObject *sender)
{
    // The close button's action: every window performs it. A panel whose delegate agrees is only
    // hidden, so that it comes back with its state; any other window closes.
    if (action == CloseButtonAction) {
        // A target that is no widget, or a widget that is no window, falls through to the general
        // checks below.
        if (auto *window = qobject_cast<QWidget *>(target.qobject()); window && window->isWindow()) {
            // windowType() leaves out the hint flags, so the comparison holds for a tool window
            // with extra flags set. A panel without a delegate, or whose delegate refuses, goes on
            // to close().
            if (window->windowType() == Qt::Tool) {
                HVPanelDelegate *delegate = HVPanelDelegate::panelDelegate(window);
                if (delegate && delegate->windowShouldClose(sender)) {
                    window->hide();
                    return true;
                }
            }
            window->close();
            // The action counts as handled even if the window's close event was ignored and the
            // window stays open.
            return true;
        }
    }
    // An empty target passes this test and goes to the platform. Only a target that was named and
    // lacks the action is stopped here.
    if (!action.isEmpty() && target && !target.respondsToAction(action)) {
        const QString className = target.object()    ? target.object()->className()
                                  : target.qobject() ? QString::fromLatin1(target.qobject()->metaObject()->className())
                                                     : QString();
        HVTrace(QStringLiteral("target does not respond to selector [%1 %2]").arg(className, action));
        if (platform::debugEnabled())
            hvdebug::fail(HV_CHECK_SITE(true), "target does not respond to selector");
        // True tells the sender that the action is dealt with, although nothing was performed.
        return true;
    }
    return platform::Application::sendAction(action, target, sender);
}

void HVApplication::showMaximumSystemVersionReminder()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // A missing entry reads as 0, which lies far more than a week back, so the first call shows
    // the alert. With 500000 seconds since the last reminder the call returns, and from 604800 on
    // it shows.
    const double last = defaults.objectForKey(LastUpdateReminderKey).toDouble();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    if (now - last < UpdateReminderInterval)
        return;
    // The time is stored before the user answers, so either button starts a new week.
    defaults.setDouble(now, LastUpdateReminderKey);
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        HVStringLocalizer::localize(QStringLiteral("requiresSoftwareUpdate"), this),
        HVStringLocalizer::localize(QStringLiteral("requiresSoftwareUpdateDetail"), this));
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("download"), this), [] {
        if (HVApplication *application = sharedApplication())
            application->openDownloadURL();
        platform::Application::terminate();
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("remindMeLater"), this), [] {});
    alert->showModalForWindow(platform::Application::mainWindow());
}

QUrl HVApplication::downloadURL()
{
    const QString base = GeoServiceSettings::stringForKey(HelpDispatcherURLKey);
    QString query = QStringLiteral("category=download&lang=__LANG__");
    // Only the language part of the locale name is kept: "de_DE" gives "de", and the query ends in
    // "lang=de".
    query.replace(QStringLiteral("__LANG__"), QLocale().name().section(QLatin1Char('_'), 0, 0));
    QUrl url(base);
    // setQuery replaces a query that the configured address already carries.
    url.setQuery(query);
    return url;
}

void HVApplication::openDownloadURL()
{
    HVKitCore::env_openURL(downloadURL(), {}, {});
}

QString HVApplication::localizedStringForKey(const QString &key)
{
    // Only a null key is answered here; an empty but non-null key still goes to the table.
    if (key.isNull())
        return {};
    return HVApplicationLocalizer::localize(key, QStringLiteral("HVApplication"));
}
