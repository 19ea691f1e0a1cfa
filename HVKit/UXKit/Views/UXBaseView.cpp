/*
 * Turns Qt's paint and window events into the kit's drawing and appearance calls. paintEvent()
 * prepares the painter, publishes it as the current graphics context and calls drawRect(), which
 * fetches it from there. event() watches for a change of window and reports it through
 * viewWillMoveToWindow() to the view's controller.
 */
#include "UXBaseView.h"

#include "UXViewController.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

UXBaseView::UXBaseView(QWidget *parent)
    : QWidget(parent)
{
    setup();
}

UXBaseView::UXBaseView(const QRectF &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    setup();
}

UXBaseView::~UXBaseView() = default;

void UXBaseView::setup()
{
    _flipped = false;
}

UXViewController *UXBaseView::viewDelegate() const
{
    return _viewDelegate;
}

void UXBaseView::setViewDelegate(UXViewController *delegate)
{
    _viewDelegate = delegate;
}

void UXBaseView::drawRect(const QRectF &)
{
    if (!_backgroundColor.isValid())
        return;
    // Relies on a current graphics context, which paintEvent() sets up before calling here.
    platform::GraphicsContext::current().painter->fillRect(bounds(), _backgroundColor);
}

void UXBaseView::viewWillMoveToWindow(QWidget *window)
{
    // The pointer is a QPointer, so this also covers a controller that has been deleted.
    if (!_viewDelegate)
        return;
    if (window)
        _viewDelegate->viewWillAppear(false);
    else
        _viewDelegate->viewWillDisappear(false);
}

void UXBaseView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QRectF dirty = event->rect();
    if (!_flipped) {
        // Order matters: in a view 100 high, user y 0 must land on widget y 100 and user y 100 on
        // 0.
        painter.translate(0, height());
        painter.scale(1, -1);
        dirty = QRectF(dirty.x(), height() - dirty.bottom() - 1, dirty.width(), dirty.height());
    }
    platform::GraphicsContext::Scope scope({&painter, _flipped, platform::GraphicsContext::isDrawingToScreen(&painter)});
    drawRect(dirty);
}

bool UXBaseView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Qt tells of a move after it happened; the view announces it once per window it
        // enters or leaves.
        QWidget *window = platform::ViewController::viewHasWindow(this) ? this->window() : nullptr;
        // While the window stays the same, further Show events announce nothing.
        if (window != _announcedWindow) {
            _announcedWindow = window;
            viewWillMoveToWindow(window);
        }
    }
    return handled;
}

QString UXBaseView::description() const
{
    // The frame is in the parent's y-down coordinates, whatever the flip flag says.
    const QRect frame = geometry();
    return QStringLiteral("<%1: 0x%2> {{%3, %4}, {%5, %6}}")
        .arg(QString::fromLatin1(metaObject()->className()))
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}
