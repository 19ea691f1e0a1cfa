#include "Platform/AppKit/Application.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

#include <optional>
#include <utility>

#include <unistd.h>

namespace ApplicationHandOver {

// A hand-over is one message: four bytes of length (big-endian), then a JSON array of texts.
// The running instance answers one byte. Messages above the limit are refused: nothing a launch
// hands over comes near it, and a stray client cannot make the instance buffer without end.
constexpr quint32 MaximumMessage = 1 << 20;
constexpr char Accepted = 'K';

QByteArray encode(const QStringList &arguments)
{
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(json.size()), message.data());
    return message + json;
}

// The arguments of a whole message at the start of the buffer (which is consumed); nothing
// while the message is incomplete; an error for a message that is not ours.
std::optional<QStringList> decode(QByteArray &buffer, bool *invalid)
{
    *invalid = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaximumMessage) {
        *invalid = true;
        return std::nullopt;
    }
    if (quint32(buffer.size()) < 4 + length)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, length), &error);
    buffer.remove(0, 4 + length);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        *invalid = true;
        return std::nullopt;
    }
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString()) {
            *invalid = true;
            return std::nullopt;
        }
        arguments << value.toString();
    }
    return arguments;
}

bool isOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-'));
}

bool isLink(const QString &argument, const QStringList &schemes)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    return colon > 0 && schemes.contains(argument.left(colon), Qt::CaseInsensitive);
}

} // namespace ApplicationHandOver

namespace platform {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Exceptions that end a dispatched block or an action on any thread come here; they are
    // handled on the main thread, where the alert can be shown.
    // A pool thread does not touch the application object at all: the main queue's block finds
    // it, or finds it gone.
    setUncaughtExceptionHandler([](std::exception_ptr exception) {
        const auto handle = [exception] {
            if (Application *application = sharedApplication())
                application->handleException(exception);
        };
        if (DispatchQueue::isMainThread())
            handle();
        else
            DispatchQueue::main()->async(handle);
    });
}

Application::~Application()
{
    setUncaughtExceptionHandler({});
}

Application *Application::sharedApplication()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        // Every main window shows the main menu, as the one menu bar of the platform would.
        // Events of other threads' objects pass untouched: only a window of the main thread is
        // looked at.
        if (auto *window = qobject_cast<WindowController *>(receiver);
            window && event->type() == QEvent::Show && window->isWindow() && window->showsMainMenu())
            showMainMenuInWindow(window);
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

void Application::handleException(std::exception_ptr exception)
{
    systemLog(QStringLiteral("uncaught exception: %1").arg(describeException(exception)));
}

bool Application::sendAction(const QString &action, const ActionTarget &target, QObject *sender)
{
    return ResponderChain::deliverAction(action, target, sender);
}

ActionTarget Application::targetForAction(const QString &action, const ActionTarget &target, QObject *sender)
{
    return ResponderChain::targetForAction(action, target, sender);
}

void Application::finishLaunching()
{
    finishLaunching(QCoreApplication::arguments().mid(1));
}

void Application::finishLaunching(const QStringList &arguments)
{
    std::shared_ptr<Object> object = delegate();
    auto *applicationDelegate = dynamic_cast<ApplicationDelegate *>(object.get());
    if (applicationDelegate)
        applicationDelegate->applicationWillFinishLaunching();
    // Files of the command line open before launching finishes, so that the delegate finds
    // them open and opens nothing else.
    bool handsSomething = false;
    for (const QString &argument : arguments)
        handsSomething = handsSomething || !ApplicationHandOver::isOption(argument);
    if (handsSomething)
        handleLaunchArguments(arguments);
    if (applicationDelegate)
        applicationDelegate->applicationDidFinishLaunching();
}

// ---- One instance per user ----

QString Application::defaultInstanceServerName(const QString &bundleIdentifier)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.instance").arg(bundleIdentifier).arg(getuid()));
    return QDir(folder).filePath(bundleIdentifier + QStringLiteral(".instance"));
}

bool Application::sendToRunningInstance(const QString &serverName, const QStringList &arguments, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(ApplicationHandOver::encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == ApplicationHandOver::Accepted;
}

namespace ApplicationInstance {
QStringList &schemesReference()
{
    static QStringList schemes;
    return schemes;
}
QPointer<QLocalServer> &instanceServerReference()
{
    static QPointer<QLocalServer> server;
    return server;
}
} // namespace ApplicationInstance

using ApplicationInstance::instanceServerReference;
using ApplicationInstance::schemesReference;

void Application::setURLSchemes(const QStringList &schemes)
{
    schemesReference() = schemes;
}

QStringList Application::urlSchemes()
{
    return schemesReference();
}

void Application::stopListeningForLaunches()
{
    delete instanceServerReference().data();
}

bool Application::handOverToRunningInstance(const QString &serverName, const QStringList &arguments, int timeoutMilliseconds)
{
    const QStringList &_urlSchemes = schemesReference();
    // The running instance has another working folder: files go over as absolute paths.
    QStringList handed;
    for (const QString &argument : arguments) {
        if (ApplicationHandOver::isOption(argument) || ApplicationHandOver::isLink(argument, _urlSchemes))
            handed << argument;
        else
            handed << QFileInfo(argument).absoluteFilePath();
    }
    if (sendToRunningInstance(serverName, handed, timeoutMilliseconds))
        return true;
    stopListeningForLaunches();
    auto *server = new QLocalServer(QCoreApplication::instance());
    // Only this user may hand files to the instance.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        // Nobody answered under the name: a socket left behind by an instance that crashed.
        QLocalServer::removeServer(serverName);
        if (!server->listen(serverName)) {
            systemLog(QStringLiteral("cannot listen for later launches at %1: %2").arg(serverName, server->errorString()));
            delete server;
            return false;
        }
    }
    instanceServerReference() = server;
    connect(server, &QLocalServer::newConnection, server, [server] { receiveHandOver(server); });
    return false;
}

void Application::receiveHandOver(QLocalServer *server)
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            bool invalid = false;
            const std::optional<QStringList> arguments = ApplicationHandOver::decode(*buffer, &invalid);
            if (invalid) {
                systemLog(QStringLiteral("refused a malformed hand-over from a later launch"));
                socket->abort();
                return;
            }
            if (!arguments)
                return;
            socket->putChar(ApplicationHandOver::Accepted);
            socket->flush();
            socket->disconnectFromServer();
            // After this event: the launch that handed them over is answered first.
            const QStringList handed = *arguments;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handed] { handleLaunchArguments(handed); },
                                      Qt::QueuedConnection);
        });
    }
}

void Application::handleLaunchArguments(const QStringList &arguments)
{
    const QStringList &_urlSchemes = schemesReference();
    std::shared_ptr<Object> object = delegate();
    auto *applicationDelegate = dynamic_cast<ApplicationDelegate *>(object.get());
    QStringList files;
    QStringList links;
    for (const QString &argument : arguments) {
        if (ApplicationHandOver::isOption(argument))
            continue;
        if (ApplicationHandOver::isLink(argument, _urlSchemes))
            links << argument;
        else
            files << argument;
    }
    if (files.isEmpty() && links.isEmpty()) {
        bool hasVisibleWindows = false;
        for (QWidget *window : QApplication::topLevelWidgets())
            hasVisibleWindows = hasVisibleWindows || (qobject_cast<WindowController *>(window) && window->isVisible());
        if (applicationDelegate && !applicationDelegate->applicationShouldHandleReopen(hasVisibleWindows))
            return;
        QWidget *front = mainWindow();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!qobject_cast<WindowController *>(window) || !window->isVisible())
                continue;
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            if (!front)
                front = window;
        }
        if (front) {
            front->raise();
            front->activateWindow();
        }
        return;
    }
    if (!applicationDelegate)
        return;
    if (!files.isEmpty())
        applicationDelegate->openFiles(files);
    for (const QString &link : links)
        applicationDelegate->openURLText(link);
}

namespace ApplicationTermination {
Application::ShouldTerminateHandler &shouldTerminateHandler()
{
    static Application::ShouldTerminateHandler handler;
    return handler;
}

bool &delegateToldWillTerminate()
{
    static bool told = false;
    return told;
}

bool &terminationUnderWay()
{
    static bool underWay = false;
    return underWay;
}
} // namespace ApplicationTermination

QString Application::informativeTextForError(const Error &error)
{
    // What the alert's title leaves out: the file it is about, why it failed and what helps.
    const QString description = error.localizedDescription();
    const QString reason = error.localizedFailureReason();
    const QVariantMap &info = error.userInfo();
    QString file = QFileInfo(info.value(Error::FilePathKey).toString()).fileName();
    if (file.isEmpty()) {
        const QUrl url = info.value(Error::UrlKey).toUrl();
        if (url.isLocalFile())
            file = QFileInfo(url.toLocalFile()).fileName();
    }
    QStringList parts;
    if (!file.isEmpty() && !description.contains(file) && !reason.contains(file))
        parts.append(QStringLiteral("\u201C%1\u201D").arg(file));
    if (!reason.isEmpty() && !description.contains(reason)) {
        if (parts.isEmpty())
            parts.append(reason);
        else
            parts.last().append(QStringLiteral(": ") + reason);
    }
    const QString suggestion = error.localizedRecoverySuggestion();
    if (!suggestion.isEmpty() && !description.contains(suggestion) && !reason.contains(suggestion))
        parts.append(suggestion);
    return parts.join(QStringLiteral("\n\n"));
}

bool Application::presentError(const Error &error, QWidget *window)
{
    const QStringList options = error.localizedRecoveryOptions();
    const bool offersRecovery = !options.isEmpty() && error.recoveryAttempter();
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), error.localizedDescription(),
                                offersRecovery ? QMessageBox::NoButton : QMessageBox::Ok, window);
    box->setInformativeText(informativeTextForError(error));
    if (offersRecovery) {
        box->setObjectName(RecoveryAlertObjectName);
        for (qsizetype index = 0; index < options.size(); ++index) {
            QPushButton *button = box->addButton(options.at(index), QMessageBox::ActionRole);
            button->setProperty(RecoveryOptionIndexProperty, qlonglong(index));
            // The first option is the one the platform offers as default.
            if (index == 0)
                box->setDefaultButton(button);
        }
        QObject::connect(box, &QMessageBox::buttonClicked, box, [error](QAbstractButton *button) {
            const QVariant index = button ? button->property(RecoveryOptionIndexProperty) : QVariant();
            if (index.isValid())
                error.attemptRecovery(qsizetype(index.toLongLong()));
        });
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return false;
}

namespace ApplicationBeep {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace ApplicationBeep

using ApplicationBeep::beepHandler;

void Application::beep()
{
    if (const std::function<void()> &handler = beepHandler())
        handler();
    else
        QApplication::beep();
}

std::function<void()> Application::setBeepHandler(std::function<void()> handler)
{
    return std::exchange(beepHandler(), std::move(handler));
}

void Application::setShouldTerminateHandler(ShouldTerminateHandler handler)
{
    ApplicationTermination::shouldTerminateHandler() = std::move(handler);
}

bool Application::isTerminating()
{
    return ApplicationTermination::delegateToldWillTerminate();
}

void Application::willTerminate()
{
    if (std::exchange(ApplicationTermination::delegateToldWillTerminate(), true))
        return;
    std::shared_ptr<Object> object = delegate();
    if (auto *applicationDelegate = dynamic_cast<ApplicationDelegate *>(object.get()))
        applicationDelegate->applicationWillTerminate();
}

bool Application::terminate()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // A quit that went through is not asked again (a signal or a closing window arriving late);
    // one running now asks its questions once.
    if (isTerminating() || ApplicationTermination::terminationUnderWay())
        return isTerminating();
    // Changed documents ask first; the user's answers arrive later, and the quit goes on from there.
    const std::shared_ptr<DocumentController> documents = DocumentController::sharedDocumentController();
    if (documents->hasEditedDocuments()) {
        documents->reviewUnsavedDocuments([](bool shouldTerminate) {
            if (shouldTerminate)
                terminateAfterReview();
        });
        return false;
    }
    return terminateAfterReview();
}

bool Application::terminateAfterReview()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return false;
    // Closing the last window must not end the loop on its own before the handler had its say,
    // nor ask for a second quit while this one runs.
    const bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ApplicationTermination::terminationUnderWay() = true;
    QApplication::closeAllWindows();
    ApplicationTermination::terminationUnderWay() = false;
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !window->testAttribute(Qt::WA_DontShowOnScreen))
            return false; // it refused to close: its document stays open
    }
    std::shared_ptr<Object> object = delegate();
    auto *applicationDelegate = dynamic_cast<ApplicationDelegate *>(object.get());
    if (applicationDelegate
        && applicationDelegate->applicationShouldTerminate() == ApplicationDelegate::TerminateReply::TerminateCancel)
        return false;
    const ShouldTerminateHandler handler = ApplicationTermination::shouldTerminateHandler();
    if (handler && !handler())
        return false;
    willTerminate();
    // Queued, so that the caller's own work finishes before the loop returns.
    QMetaObject::invokeMethod(application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return true;
}

namespace ApplicationWindows {

std::weak_ptr<Object> &delegateReference()
{
    static std::weak_ptr<Object> delegate;
    return delegate;
}

QPointer<QWidget> &mainWindowReference()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace ApplicationWindows

std::shared_ptr<Object> Application::delegate()
{
    return ApplicationWindows::delegateReference().lock();
}

void Application::setDelegate(const std::shared_ptr<Object> &delegate)
{
    ApplicationWindows::delegateReference() = delegate;
}

QWidget *Application::mainWindow()
{
    return ApplicationWindows::mainWindowReference().data();
}

bool Application::canBecomeMainWindow(const QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window;
}

void Application::setMainWindow(QWidget *window)
{
    QPointer<QWidget> &current = ApplicationWindows::mainWindowReference();
    if (current == window)
        return;
    const QPointer<QWidget> former = current;
    current = window;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (former)
        center.post(WindowController::WindowDidResignMainNotification, former.data());
    if (window)
        center.post(WindowController::WindowDidBecomeMainNotification, window);
}

QMenu *Application::mainMenu()
{
    return MainMenu::shared().menu();
}

void Application::setMainMenu(QMenu *menu)
{
    MainMenu::shared().setMenu(menu);
}

QMenuBar *Application::showMainMenuInWindow(QMainWindow *window)
{
    return MainMenu::shared().showInWindow(window);
}

} // namespace platform
