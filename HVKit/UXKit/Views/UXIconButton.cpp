#include "UXIconButton.h"

#include "HVDebug.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QEvent>
#include <QPainter>

UXIconButton::UXIconButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    awake();
}

UXIconButton::~UXIconButton() = default;

void UXIconButton::awake()
{
    // Image only, no title; not bordered and without bezel, which this button never draws; a
    // momentary push button; no focus ring.
    setText(QString());
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
}

UXIconButtonCell *UXIconButton::iconCell() const
{
    ensureIconCell();
    return _iconCell.get();
}

void UXIconButton::ensureIconCell() const
{
    if (_iconCell)
        return;
    // The button's own state moves into the cell; the action and target stay with the button,
    // whose signals carry them.
    auto cell = std::make_unique<UXIconButtonCell>();
    cell->setImage(_image);
    cell->setControlSize(_controlSize);
    _iconCell = std::move(cell);
}

void UXIconButton::setImage(const QImage &image)
{
    if (_iconCell)
        _iconCell->setImage(image);
    else
        _image = image;
    update();
}

UXIconButtonCell::ControlSize UXIconButton::controlSize() const
{
    return iconCell()->controlSize();
}

void UXIconButton::setControlSize(UXIconButtonCell::ControlSize size)
{
    iconCell()->setControlSize(size);
    sizeToFit();
}

QSizeF UXIconButton::intrinsicContentSize() const
{
    const UXIconButtonCell *cell = iconCell();
    if (!cell) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.iconCell")));
        return {0, 0};
    }
    return cell->iconSize();
}

QSize UXIconButton::sizeHint() const
{
    return intrinsicContentSize().toSize();
}

void UXIconButton::setFrameCenter(const QPointF &center)
{
    const QSizeF size = intrinsicContentSize();
    setGeometry(QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height())
                    .toRect());
}

bool UXIconButton::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget *window = platform::ViewController::viewHasWindow(this) ? this->window() : nullptr;
        if (window != _window) {
            _window = window;
            awake();
        }
    }
    return handled;
}

void UXIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cell draws through the view's current drawing, in Qt's own (flipped) sense.
    const platform::GraphicsContext::Scope scope({&painter, true, platform::GraphicsContext::isDrawingToScreen(&painter)});
    iconCell()->drawInteriorWithFrame(QRectF(rect()), this, isEnabled(), isDown());
}
