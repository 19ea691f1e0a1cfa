#include "Platform/AppKit/LevelIndicator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform {

namespace LevelIndicatorDrawing {

// A five-pointed star filling the square of the side, centred on the point.
QPainterPath starPath(const QPointF &centre, double radius)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? radius : radius * 0.42;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace LevelIndicatorDrawing

LevelIndicator::LevelIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    resize(sizeHint());
}

LevelIndicator::~LevelIndicator() = default;

void LevelIndicator::setDoubleValue(double value)
{
    const double kept = std::clamp(value, _minValue, std::max(_minValue, _maxValue));
    if (kept == _value)
        return;
    _value = kept;
    update();
}

void LevelIndicator::setMinValue(double value)
{
    _minValue = value;
    setDoubleValue(_value);
    updateGeometry();
    update();
}

void LevelIndicator::setMaxValue(double value)
{
    _maxValue = value;
    setDoubleValue(_value);
    updateGeometry();
    update();
}

void LevelIndicator::setLevelIndicatorStyle(LevelIndicatorStyle style)
{
    _style = style;
    updateGeometry();
    update();
}

void LevelIndicator::setEditable(bool editable)
{
    _editable = editable;
}

void LevelIndicator::setBezeled(bool bezeled)
{
    _bezeled = bezeled;
    updateGeometry();
    update();
}

void LevelIndicator::setControlSize(ControlSize size)
{
    _controlSize = size;
    updateGeometry();
    update();
}

QSizeF LevelIndicator::ratingStarSize() const
{
    switch (_controlSize) {
    case SmallControlSize:
        return {13, 11};
    case MiniControlSize:
        return {10, 9};
    case RegularControlSize:
        break;
    }
    return {17, 15};
}

QSize LevelIndicator::sizeHint() const
{
    const QSizeF star = ratingStarSize();
    QSizeF size;
    if (_style == RatingLevelIndicatorStyle)
        size = QSizeF(star.width() * std::max(0.0, std::ceil(_maxValue)), star.height());
    else
        size = QSizeF(star.width() * 6, star.height());
    if (_bezeled)
        size += QSizeF(8, 4);
    return size.toSize();
}

void LevelIndicator::sizeToFit()
{
    resize(sizeHint());
}

QRectF LevelIndicator::cellRect() const
{
    return _bezeled ? bounds().adjusted(4, 2, -4, -2) : bounds();
}

double LevelIndicator::valueAtX(double x, const QRectF &rect) const
{
    if (_style == RatingLevelIndicatorStyle) {
        const double starWidth = ratingStarSize().width();
        return std::clamp(std::ceil((x - rect.left()) / starWidth), _minValue, _maxValue);
    }
    if (rect.width() <= 0)
        return _minValue;
    const double fraction = std::clamp((x - rect.left()) / rect.width(), 0.0, 1.0);
    return _minValue + fraction * (_maxValue - _minValue);
}

void LevelIndicator::drawCell(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor filled = palette().color(QPalette::WindowText);
    const QColor empty = palette().color(QPalette::Mid);
    if (_style == RatingLevelIndicatorStyle) {
        const QSizeF star = ratingStarSize();
        const int stars = int(std::ceil(_maxValue));
        const double top = rect.top() + (rect.height() - star.height()) / 2;
        for (int i = 0; i < stars; ++i) {
            const QRectF box(rect.left() + i * star.width(), top, star.width(), star.height());
            const double radius = std::min(box.width(), box.height()) / 2 - 0.5;
            const bool on = i < _value;
            painter.setPen(Qt::NoPen);
            painter.setBrush(on ? filled : empty);
            if (on || _editable)
                painter.drawPath(LevelIndicatorDrawing::starPath(box.center(), on ? radius : radius * 0.35));
        }
    } else {
        const double span = _maxValue - _minValue;
        const double fraction = span > 0 ? (_value - _minValue) / span : 0.0;
        painter.setPen(empty);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width() * fraction, rect.height()), filled);
    }
    painter.restore();
}

void LevelIndicator::drawRect(QPainter &painter, const QRectF &)
{
    if (_bezeled) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5));
    }
    drawCell(painter, cellRect());
}

void LevelIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawRect(painter, bounds());
}

void LevelIndicator::userSetsValue(double value)
{
    const double before = _value;
    setDoubleValue(value);
    if (_value != before)
        emit valueEditedByUser(_value);
}

void LevelIndicator::mousePressEvent(QMouseEvent *event)
{
    if (!_editable || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    userSetsValue(valueAtX(event->position().x(), cellRect()));
    event->accept();
}

void LevelIndicator::mouseMoveEvent(QMouseEvent *event)
{
    if (!_editable || !isEnabled() || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    userSetsValue(valueAtX(event->position().x(), cellRect()));
    event->accept();
}

void LevelIndicator::keyPressEvent(QKeyEvent *event)
{
    if (_editable && isEnabled() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        userSetsValue(_value + (event->key() == Qt::Key_Right ? 1.0 : -1.0));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
