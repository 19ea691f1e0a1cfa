/*
 * Places a borrowed widget in a framed window beside a rectangle and reports showing and closing
 * to a delegate. showRelativeToRect makes the window when there is none, inserts the content, lets
 * place() choose the position and queues the appearance report. Closing runs through one path:
 * whatever hides the window reaches PopoverWindow::hideEvent, and windowDidHide hands the content
 * back and notifies. The _shown flag joins both paths, so a hide outside a showing reports
 * nothing.
 */
#include "Platform/AppKit/Popover.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {

// The window of a popover: a framed top-level widget holding the content.
class PopoverWindow : public QFrame
{
public:
    explicit PopoverWindow(Popover *popover)
        : QFrame(nullptr, Qt::Popup)
        , _popover(popover)
    {
        setObjectName(QStringLiteral("popoverWindow"));
        setFrameShape(QFrame::StyledPanel);
        // Later showings reuse the window and ~Popover deletes it, so closing must not destroy it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
    }

    void setContent(QWidget *content)
    {
        // Content already inside is left alone, so showing again does not add it to the layout
        // twice.
        if (!content || content->parentWidget() == this)
            return;
        content->setParent(this);
        layout()->addWidget(content);
        // Reparenting hides a widget, so it has to be shown explicitly.
        content->show();
    }

protected:
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        // However it was hidden: a click outside, Escape, close(), someone else.
        if (_popover)
            _popover->windowDidHide();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && _popover && _popover->behavior() != Popover::ApplicationDefined) {
            _popover->close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QPointer<Popover> _popover;
};

Popover::Popover(QObject *parent)
    : QObject(parent)
{
}

Popover::~Popover()
{
    _delegate = nullptr;
    if (_window) {
        _shown = false;
        // Taken out first, since deleting the window would delete the borrowed widget as its
        // child.
        releaseContentView();
        delete _window.data();
    }
}

void Popover::setContentView(QWidget *view)
{
    if (view == _contentView)
        return;
    releaseContentView();
    _contentView = view;
    if (_shown && _window)
        _window->setContent(view);
}

QWidget *Popover::popoverWindow() const
{
    return _window.data();
}

void Popover::showRelativeToRect(const QRectF &rect, QWidget *view, Edge preferredEdge)
{
    if (!view || !view->window() || !view->window()->isVisible())
        return;
    if (!_window)
        _window = new PopoverWindow(this);
    const Qt::WindowFlags flags = _behavior == ApplicationDefined
                                      ? Qt::Tool | Qt::FramelessWindowHint
                                      : Qt::Popup;
    // setWindowFlags hides a visible window, which would count as a close, so a changed behavior
    // waits for the next showing.
    if (!_shown && _window->windowFlags() != flags)
        _window->setWindowFlags(flags);
    // Appearing, an application-defined popover leaves the keyboard where it was: the user goes
    // on typing into the field it points from.
    _window->setAttribute(Qt::WA_ShowWithoutActivating, _behavior == ApplicationDefined);
    if (_contentView)
        _window->setContent(_contentView);
    const QRectF local = rect.isNull() ? QRectF(view->rect()) : rect;
    const QRectF global(QPointF(view->mapToGlobal(local.topLeft().toPoint())), local.size());
    place(global, preferredEdge);
    const bool wasShown = _shown;
    _shown = true;
    _window->show();
    _window->raise();
    if (wasShown)
        return;
    // Show, close and show again before the event loop turns queues reports numbered 1 and 2;
    // _showing is then 2, so only the second reaches the delegate.
    const quint64 showing = ++_showing;
    QPointer<Popover> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, showing] {
            if (self && self->_shown && self->_showing == showing && self->_delegate)
                self->_delegate->popoverDidShow(self);
        },
        Qt::QueuedConnection);
}

void Popover::place(const QRectF &globalRect, Edge preferredEdge)
{
    _window->adjustSize();
    const QSizeF size = _window->size();
    const QScreen *screen = QGuiApplication::screenAt(globalRect.center().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRectF available = screen ? QRectF(screen->availableGeometry()) : QRectF(-1e6, -1e6, 2e6, 2e6);

    // For a rectangle at (100, 100) sized 50 by 20 and a window of 200 by 80, MaxYEdge gives (125
    // - 100, 120) = (25, 120) and MinYEdge gives (25, 20).
    const auto originFor = [&](Edge edge) {
        switch (edge) {
        case MinXEdge:
            return QPointF(globalRect.left() - size.width(), globalRect.center().y() - size.height() / 2);
        case MaxXEdge:
            return QPointF(globalRect.right(), globalRect.center().y() - size.height() / 2);
        case MinYEdge:
            return QPointF(globalRect.center().x() - size.width() / 2, globalRect.top() - size.height());
        case MaxYEdge:
        default:
            return QPointF(globalRect.center().x() - size.width() / 2, globalRect.bottom());
        }
    };
    const auto opposite = [](Edge edge) {
        switch (edge) {
        case MinXEdge:
            return MaxXEdge;
        case MaxXEdge:
            return MinXEdge;
        case MinYEdge:
            return MaxYEdge;
        case MaxYEdge:
        default:
            return MinYEdge;
        }
    };
    Edge edge = preferredEdge;
    QPointF origin = originFor(edge);
    // The opposite edge is taken only if the window fits there whole; otherwise the preferred edge
    // stays and the bounds below slide the window in.
    if (!available.contains(QRectF(origin, size))) {
        const QPointF other = originFor(opposite(edge));
        if (available.contains(QRectF(other, size))) {
            edge = opposite(edge);
            origin = other;
        }
    }
    // Kept on the screen along the edge it is attached to.
    origin.setX(qBound(available.left(), origin.x(), qMax(available.left(), available.right() - size.width())));
    // The inner qMax keeps the upper bound from falling below the lower. With an available area
    // from 0 to 700 and a window 900 high it is max(0, -200) = 0, so the top edge stays on the
    // screen.
    origin.setY(qBound(available.top(), origin.y(), qMax(available.top(), available.bottom() - size.height())));
    _positioningRect = globalRect;
    _edge = edge;
    _window->move(origin.toPoint());
}

void Popover::close()
{
    if (!_shown || !_window)
        return;
    _window->hide(); // reports through windowDidHide
}

void Popover::windowDidHide()
{
    if (!_shown)
        return;
    // Done before the delegate is called: inside popoverDidClose, isShown() is already false and
    // the content is out of the window.
    _shown = false;
    releaseContentView();
    if (_delegate)
        _delegate->popoverDidClose(this);
}

void Popover::releaseContentView()
{
    // Content that has since been placed elsewhere is not touched. _contentView stays set, so the
    // next showing puts the same widget back.
    if (_contentView && _window && _contentView->parentWidget() == _window) {
        _contentView->hide();
        _contentView->setParent(nullptr);
    }
}

} // namespace platform
