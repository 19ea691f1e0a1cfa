// The application shell run as its own process, so that a test sees a real start in a home of
// its own, a real application object and real later launches. Modes (first argument):
//   launch [arguments...]  starts as the program does, with a small route document class and
//                          recording stand-ins for the stores, the track network and the outside
//                          services; prints each step as "step: <name>", then "documents: <paths>",
//                          and keeps running (printing "documents: ..." after each hand-over) until
//                          the file named by MORAVEL_STOP_FILE exists, then quits in order.
//                          Signals, the session manager and the last window's close quit as in
//                          the program. Set up by the environment: MORAVEL_CHANGE_SETTING
//                          "<key>=<text>" changes a setting after launching (not written yet),
//                          MORAVEL_EDIT_DOCUMENT marks the front document edited, MORAVEL_STOP_BY
//                          "menu" quits through the Quit command's action and "close" closes the
//                          front document's window instead, MORAVEL_ANSWER names the button that
//                          answers a question. Prints "ready" once set up.
//                          A launch that hands its arguments to a running instance prints
//                          "handed over" and ends.
//   actions                sends actions to targets that lack them (with and without the debug
//                          flag) and the close button's action to panels; prints what happened.
//   exceptions             throws from a queued slot, a timer, a main-queue block and a pool
//                          block; after each prints "alert: <texts> undo: <yes|no>" and answers the
//                          alert; prints "went on" at the end.
// Output lines are flushed at once.

#include "Document/AppController.h"
#include "Services/MRDocumentTypes.h"
#include "Document/HVPanelDelegate.h"
#include "Document/MyApplication.h"

#include "Bundle+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/TerminationRequests.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A route document as small as the shell needs: its file holds one line.
class RouteDocument final : public platform::Document
{
public:
    bool readFromData(const QByteArray &data, const QString &type, platform::Error *error) override
    {
        if (type == MRDefaultDocumentType && !data.startsWith("route document"))
            return platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 259,
                                                                              QStringLiteral("not a route document")));
        return true;
    }
    std::optional<QByteArray> dataOfType(const QString &, platform::Error *) override
    {
        say(QStringLiteral("step: document written"));
        return QByteArray("route document\n");
    }
    void makeWindowControllers() override
    {
        auto *window = new platform::WindowController();
        window->setAttribute(Qt::WA_DeleteOnClose);
        addWindowController(window);
    }
};

class Stores final : public AppControllerActivityStores
{
public:
    bool requiresMigration() override
    {
        say(QStringLiteral("step: checkMigrationOfDiaryModel"));
        return false;
    }
    TerminateReply runLogStoreShouldTerminate() override
    {
        say(QStringLiteral("step: runLogStoreShouldTerminate"));
        return TerminateReply::TerminateNow;
    }
    TerminateReply activityStoreShouldTerminate() override
    {
        say(QStringLiteral("step: activityStoreShouldTerminate"));
        return TerminateReply::TerminateNow;
    }
};

class OutsideServices final : public AppControllerOutsideServices
{
public:
    void installCrashReporter(const QString &) override { say(QStringLiteral("step: installCrashReporter")); }
    void setUpdaterDelegate(void *) override { say(QStringLiteral("step: updaterDelegate")); }
    void startUsageSession() override { say(QStringLiteral("step: startUsageSession")); }
    void stopUsageSession() override { say(QStringLiteral("step: stopUsageSession")); }
};

// The dialogs on screen, such as the common alert.
QList<QDialog *> shownDialogs()
{
    QList<QDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    return dialogs;
}

// The dialog's label texts, joined by " | ".
QString dialogTexts(const QDialog *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(QStringLiteral(" | "));
}

void sayDocuments()
{
    QStringList paths;
    for (const platform::DocumentPtr &document : platform::DocumentController::sharedDocumentController()->documents())
        paths << (document->fileURL().isEmpty() ? QStringLiteral("(untitled)") : document->fileURL().toLocalFile());
    say(QStringLiteral("documents: %1").arg(paths.join(QLatin1Char(' '))));
}

int launch(MyApplication &application)
{
    platform::Application::setURLSchemes({AppController::URLScheme});
    const QString instance = qEnvironmentVariable("MORAVEL_INSTANCE");
    if (platform::Application::handOverToRunningInstance(instance, QCoreApplication::arguments().mid(2))) {
        say(QStringLiteral("handed over"));
        return 0;
    }
    AppController::initialize();
    say(QStringLiteral("step: initialize"));
    const auto controller = std::make_shared<AppController>();
    controller->setRouteDocumentFactory([] {
        say(QStringLiteral("step: route document made"));
        return std::make_shared<RouteDocument>();
    });
    controller->setActivityStores(std::make_shared<Stores>());
    // The track network opens for real (in the test's support folder); the helper reports the
    // hand-over of its manager, which the altitude-import coordinator will take.
    controller->setAltitudeImportHandOver([](const std::shared_ptr<TrackNetworkModelManager> &manager) {
        say(QStringLiteral("step: altitudeCoordinator %1").arg(manager ? QStringLiteral("with the track network") : QStringLiteral("without")));
    });
    controller->setOutsideServices(std::make_shared<OutsideServices>());
    controller->registerDocumentTypes();
    platform::Application::setDelegate(controller);
    controller->awakeFromNib();
    say(QStringLiteral("step: awakeFromNib tests %1").arg(controller->debugUnitTestCount()));
    // The command line's files: this helper's own arguments after the mode.
    const QStringList arguments = QCoreApplication::arguments().mid(2);
    platform::TerminationRequests::install();
    platform::Application::finishLaunching(arguments);
    sayDocuments();
    if (const QString setting = qEnvironmentVariable("MORAVEL_CHANGE_SETTING"); !setting.isEmpty())
        platform::UserDefaults::standard().setString(setting.section(QLatin1Char('='), 1), setting.section(QLatin1Char('='), 0, 0));
    const platform::DocumentPtr front = controller->frontDocument();
    if (front && qEnvironmentVariableIsSet("MORAVEL_EDIT_DOCUMENT"))
        front->updateChangeCount(platform::DocumentChangeType::ChangeDone);
    say(QStringLiteral("ready"));
    const QString stopBy = qEnvironmentVariable("MORAVEL_STOP_BY");
    const QString answer = qEnvironmentVariable("MORAVEL_ANSWER");

    const QString stopFile = qEnvironmentVariable("MORAVEL_STOP_FILE");
    QTimer poll;
    bool quitRequested = false;
    int shownAlerts = 0;
    int lastCount = platform::DocumentController::sharedDocumentController()->documents().size();
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        // Documents that close once the quit has begun are the quit's doing, not a hand-over: a slow
        // run would otherwise report them when its next poll came before the loop ended.
        const int count = platform::DocumentController::sharedDocumentController()->documents().size();
        if (!quitRequested && count != lastCount) {
            lastCount = count;
            sayDocuments();
        }
        for (QDialog *dialog : shownDialogs()) {
            say(QStringLiteral("alert: %1").arg(dialogTexts(dialog)));
            // For a reviewer: the dialog as the user sees it.
            if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty())
                dialog->grab().save(QStringLiteral("%1/shell-%2-alert-%3.png").arg(shots).arg(QCoreApplication::applicationPid()).arg(++shownAlerts));
            QPushButton *chosen = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (!answer.isEmpty() && button->text() == answer)
                    chosen = button;
            // Links are confirmed: the first button is the default one.
            if (!chosen)
                chosen = dialog->findChild<QPushButton *>();
            if (chosen)
                chosen->click();
        }
        if (!quitRequested && !stopFile.isEmpty() && QFileInfo::exists(stopFile)) {
            // Polling goes on: the quit may ask a question first.
            quitRequested = true;
            say(QStringLiteral("quitting"));
            if (stopBy == QLatin1String("menu")) {
                platform::ResponderChain::sendAction(QStringLiteral("terminate:"), {}, nullptr);
            } else if (stopBy == QLatin1String("close")) {
                if (front && !front->windowControllers().isEmpty())
                    front->windowControllers().first()->close();
            } else if (!platform::Application::terminate()) {
                say(QStringLiteral("quit refused"));
            }
        }
    });
    poll.start(20);
    const int status = application.exec();
    say(QStringLiteral("ended %1").arg(status));
    platform::Application::stopListeningForLaunches();
    platform::Application::setDelegate({});
    return status;
}

// Waits for the common alert, prints its texts and whether undo actions remain, answers it.
bool reportAlert(platform::UndoManager *undo)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QDialog *dialog : shownDialogs()) {
            say(QStringLiteral("alert: %1 undo: %2").arg(dialogTexts(dialog),
                                                           undo->canUndo() ? QStringLiteral("yes") : QStringLiteral("no")));
            if (QPushButton *button = dialog->findChild<QPushButton *>())
                button->click();
            QCoreApplication::processEvents();
            return true;
        }
    }
    say(QStringLiteral("no alert"));
    return false;
}

int exceptions(MyApplication &)
{
    auto document = std::make_shared<RouteDocument>();
    document->makeWindowControllers();
    platform::WindowController *window = document->windowControllers().first();
    window->show();
    platform::Application::setMainWindow(window);
    platform::UndoManager *undo = document->undoManager();
    const auto prepare = [&] { undo->registerUndo(document.get(), [] {}); };

    prepare();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { throw std::runtime_error("thrown in a slot"); },
                              Qt::QueuedConnection);
    reportAlert(undo);
    prepare();
    QTimer::singleShot(0, [] { throw platform::InternalInconsistencyException(QStringLiteral("thrown in a timer")); });
    reportAlert(undo);
    prepare();
    platform::DispatchQueue::main()->async([] { throw std::runtime_error("thrown in a main-queue block"); });
    reportAlert(undo);
    prepare();
    platform::DispatchQueue::global()->async([] { throw std::runtime_error("thrown in a pool block"); });
    reportAlert(undo);
    say(QStringLiteral("went on"));
    document->close();
    return 0;
}

class Panel final : public QWidget, public HVPanelDelegate
{
public:
    bool agrees = true;
    Panel()
        : QWidget(nullptr, Qt::Tool)
    {
        HVPanelDelegate::setPanelDelegate(this, this);
    }
    bool windowShouldClose(QObject *) override { return agrees; }
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

int actions(MyApplication &application)
{
    auto target = std::make_shared<platform::Object>();
    say(QStringLiteral("dropped: %1").arg(application.sendAction(QStringLiteral("export:"), platform::ActionTarget(target), nullptr)));
    platform::setDebugEnabled(true);
    try {
        application.sendAction(QStringLiteral("export:"), platform::ActionTarget(target), nullptr);
        say(QStringLiteral("debug: not raised"));
    } catch (const platform::Exception &exception) {
        say(QStringLiteral("debug: %1").arg(exception.name()));
    }
    platform::setDebugEnabled(false);
    // No target: the responder chain is searched as usual, and nothing takes the action.
    say(QStringLiteral("chain: %1").arg(application.sendAction(QStringLiteral("export:"), {}, nullptr)));

    Panel panel;
    panel.show();
    application.sendAction(HVApplication::CloseButtonAction, platform::ActionTarget(&panel), nullptr);
    say(QStringLiteral("agreeing panel visible: %1 closed: %2").arg(panel.isVisible()).arg(panel.closes));
    panel.show();
    panel.agrees = false;
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    application.sendAction(HVApplication::CloseButtonAction, platform::ActionTarget(&panel), nullptr);
    say(QStringLiteral("refusing panel visible: %1 closed: %2").arg(panel.isVisible()).arg(panel.closes));

    // The update reminder: once within a week, again after it.
    const int before = UXDispatchingAlertView::presentedAlertCount();
    // Alerts appear a moment later, from the main task queue.
    const auto pump = [] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    application.showMaximumSystemVersionReminder();
    pump();
    application.showMaximumSystemVersionReminder();
    pump();
    say(QStringLiteral("reminders: %1").arg(UXDispatchingAlertView::presentedAlertCount() - before));
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const double shown = defaults.objectForKey(HVApplication::LastUpdateReminderKey).toDouble();
    defaults.setDouble(shown - 8 * 86400.0, HVApplication::LastUpdateReminderKey);
    application.showMaximumSystemVersionReminder();
    pump();
    say(QStringLiteral("reminders after eight days: %1").arg(UXDispatchingAlertView::presentedAlertCount() - before));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    MyApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moravel"));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("Moravel"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("launch"))
        return launch(application);
    if (mode == QLatin1String("exceptions"))
        return exceptions(application);
    if (mode == QLatin1String("actions"))
        return actions(application);
    return 2;
}
