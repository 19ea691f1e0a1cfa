#include "Platform/AppKit/WindowController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/WindowFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>

namespace WindowControllerCommands {

class Commands : public QObject, public platform::Responder
{
public:
    explicit Commands(platform::WindowController *window)
        : QObject(window)
        , _window(window)
    {
        setObjectName(QStringLiteral("windowCommands"));
    }

    bool respondsToAction(const QString &action) const override
    {
        return action == QLatin1String("performClose:") || action == QLatin1String("performMiniaturize:");
    }

    void performAction(const QString &action, QObject *) override
    {
        if (action == QLatin1String("performClose:"))
            _window->QWidget::close(); // through closeEvent, where the document has its say
        else if (action == QLatin1String("performMiniaturize:"))
            _window->showMinimized();
    }

private:
    platform::WindowController *_window;
};

} // namespace WindowControllerCommands

namespace platform {

WindowController::WindowController(QWidget *parent)
    : WindowController(QString(), parent)
{
}

WindowController::WindowController(const QString &windowNibName, QWidget *parent)
    : QMainWindow(parent)
    , _windowNibName(windowNibName)
{
}

WindowController::~WindowController() = default;

QString WindowController::windowNibName() const
{
    return _windowNibName;
}

WindowController *WindowController::loadedWindow()
{
    // Asking for the window while it is being built answers it as it stands.
    if (!_windowLoaded && !_loadingWindow) {
        _loadingWindow = true;
        windowWillLoad();
        loadWindow();
        _windowLoaded = true;
        _loadingWindow = false;
        awakeFromNib();
        windowDidLoad();
    }
    return this;
}

void WindowController::close()
{
    QMainWindow::close();
}

QObject *WindowController::windowCommands()
{
    if (!_windowCommands)
        _windowCommands = new WindowControllerCommands::Commands(this);
    return _windowCommands;
}

void WindowController::makeKeyAndOrderFront()
{
    loadedWindow();
    show();
    raise();
    activateWindow();
}

QWidget *WindowController::firstResponder() const
{
    return focusWidget();
}

bool WindowController::makeFirstResponder(QWidget *responder)
{
    if (!responder) {
        if (QWidget *focus = focusWidget())
            focus->clearFocus();
        return true;
    }
    if (responder->window() != this || responder->focusPolicy() == Qt::NoFocus)
        return false;
    responder->setFocus(Qt::OtherFocusReason);
    return true;
}

QPushButton *WindowController::defaultButton() const
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

void WindowController::setDefaultButton(QPushButton *button)
{
    if (QPushButton *current = defaultButton(); current && current != button)
        current->setDefault(false);
    if (button)
        button->setDefault(true);
}

void WindowController::windowWillClose(const Notification &)
{
}

void WindowController::windowDidBecomeKey(const Notification &)
{
}

void WindowController::closeEvent(QCloseEvent *event)
{
    // A window of a document asks the document first: the last one may only close once the
    // document agreed (its changes saved or given up), which the user answers later.
    const std::shared_ptr<Document> document = _document.lock();
    if (document && document->windowControllers().contains(this)) {
        struct Answer
        {
            bool pending = true; // still inside this event
            bool given = false;
            bool shouldClose = false;
        };
        const auto answer = std::make_shared<Answer>();
        const QPointer<WindowController> guarded(this);
        document->shouldCloseWindowController(this, [guarded, document, answer](bool shouldClose) {
            if (answer->pending) {
                answer->given = true;
                answer->shouldClose = shouldClose;
                return;
            }
            // Answered later, by the user: the window closes now, unless the document's close
            // closed it already.
            if (!shouldClose || !guarded)
                return;
            document->removeWindowController(guarded.data());
            guarded->setDocument({});
            if (guarded->isVisible())
                guarded->close();
        });
        answer->pending = false;
        if (!answer->given || !answer->shouldClose) {
            event->ignore();
            return;
        }
        // Agreed at once: this event closes the window.
        document->removeWindowController(this);
        setDocument({});
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    Notification notification;
    notification.name = WindowWillCloseNotification;
    notification.object = this;
    windowWillClose(notification);
    NotificationCenter::defaultCenter().post(notification);
    if (Application::mainWindow() == this)
        Application::setMainWindow(nullptr);
}

void WindowController::keyPressEvent(QKeyEvent *event)
{
    // Without the menu bar no File ▸ Close takes the close key; a panel closes with it, and with
    // an Escape that none of its widgets wanted.
    const bool closeKey = event->matches(QKeySequence::Close)
                          || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_W);
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (!_showsMainMenu && (closeKey || escape)) {
        event->accept();
        QWidget::close(); // through closeEvent, as the close button
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void WindowController::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Notification notification;
        notification.name = WindowDidBecomeKeyNotification;
        notification.object = this;
        windowDidBecomeKey(notification);
        NotificationCenter::defaultCenter().post(notification);
        if (Application::canBecomeMainWindow(this))
            Application::setMainWindow(this);
    }
}

void WindowController::showEvent(QShowEvent *event)
{
    // A window the program gave no place opens where the desktop puts it, which may be partly
    // off the screen: it opens centred on the screen the user works on instead.
    if (!event->spontaneous() && !_placed) {
        _placed = true;
        if (!testAttribute(Qt::WA_Moved) && !isMaximized() && !isFullScreen())
            WindowFrame::placeNewWindow(this);
    }
    QMainWindow::showEvent(event);
    if (_initialFirstResponder && !focusWidget())
        _initialFirstResponder->setFocus(Qt::OtherFocusReason);
}

} // namespace platform
