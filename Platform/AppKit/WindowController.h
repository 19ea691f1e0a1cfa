#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class QPushButton;

namespace platform {

// The controller of one window, and the window itself: a main window whose widgets are built in
// code the first time the window is asked for (the platform's layout file becomes loadWindow()).
//
// Loading runs, in this order: windowWillLoad(), loadWindow() (builds the widgets),
// awakeFromNib() (the widgets exist and may be wired up), windowDidLoad().
//
// The window's responders are Qt's focus: the first responder is the focus widget, and "no
// first responder" means that no widget of the window has the focus.
class WindowController : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString WindowWillCloseNotification = QStringLiteral("NSWindowWillCloseNotification");
    static inline const QString WindowDidBecomeKeyNotification = QStringLiteral("NSWindowDidBecomeKeyNotification");
    // Posted by the application as the main window changes (see Application::setMainWindow).
    static inline const QString WindowDidBecomeMainNotification = QStringLiteral("NSWindowDidBecomeMainNotification");
    static inline const QString WindowDidResignMainNotification = QStringLiteral("NSWindowDidResignMainNotification");

    explicit WindowController(QWidget *parent = nullptr);
    explicit WindowController(const QString &windowNibName, QWidget *parent = nullptr);
    ~WindowController() override;

    // The name of the window's layout, which also names its strings table; the name given at
    // creation in the base.
    virtual QString windowNibName() const;

    bool isWindowLoaded() const { return _windowLoaded; }
    // The window, with its widgets built first when they are not built yet.
    WindowController *loadedWindow();

    // The document the window shows; not owned.
    Document *document() const { return _document.lock().get(); }
    void setDocument(const std::weak_ptr<Document> &document) { _document = document; }

    // Whether the window shows the main menu's bar when it is shown (the default). Panels such
    // as the preferences leave it off, as dialogs on this desktop have no menu bar.
    bool showsMainMenu() const { return _showsMainMenu; }
    void setShowsMainMenu(bool shows) { _showsMainMenu = shows; }

    // Closes the window.
    virtual void close();

    // The responder for the window's own commands, which the responder chain asks right after
    // the window: "performClose:" closes the window as its close button does (a document is
    // asked first), "performMiniaturize:" minimises it. A child of the window, so that
    // subclasses stay free to be responders themselves.
    QObject *windowCommands();
    // Shows the window in front of the others and gives it the keyboard.
    void makeKeyAndOrderFront();

    // The widget with the keyboard focus in this window, or nullptr.
    QWidget *firstResponder() const;
    // Moves the focus to the widget, or with nullptr takes it from every widget of the window.
    // Answers whether the focus moved.
    bool makeFirstResponder(QWidget *responder);
    // The widget that gets the focus when the window is shown.
    QWidget *initialFirstResponder() const { return _initialFirstResponder; }
    void setInitialFirstResponder(QWidget *responder) { _initialFirstResponder = responder; }
    // The button that Return presses; nullptr for none.
    QPushButton *defaultButton() const;
    void setDefaultButton(QPushButton *button);

protected:
    virtual void windowWillLoad() {}
    // Builds the window's widgets; nothing in the base.
    virtual void loadWindow() {}
    // Called once the window's widgets exist, before windowDidLoad().
    virtual void awakeFromNib() {}
    virtual void windowDidLoad() {}

    // Told when the window closes (the notification is also posted to the default centre) and
    // when it becomes the active window. An active plain window also becomes the application's
    // main window, and a closing main window leaves the application without one.
    virtual void windowWillClose(const Notification &notification);
    virtual void windowDidBecomeKey(const Notification &notification);

    void closeEvent(QCloseEvent *event) override;
    // A window that does not show the main menu closes with the close key and with Escape.
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString _windowNibName;
    bool _windowLoaded = false;
    bool _showsMainMenu = true;
    bool _loadingWindow = false;
    // Whether the window had its first showing, where one without a place of its own gets one.
    bool _placed = false;
    std::weak_ptr<Document> _document;
    QPointer<QWidget> _initialFirstResponder;
    QObject *_windowCommands = nullptr;
};

} // namespace platform
