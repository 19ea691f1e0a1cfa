#include "UXSwitch.h"

#include "UXSwitchAccessibleInterface.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <exception>

namespace UXSwitchDetail {

constexpr int kAppearanceMilliseconds = 400;
// The knob's share of the track's width, at rest and while pressed.
constexpr double kKnobRatio = 1.618034;
constexpr double kPressedKnobRatio = 1.38;

QEasingCurve overshootingCurve()
{
    // Overshoots and settles: the cubic Bezier through (0.25, 1.5) and (0.5, 1.0).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 1.5), QPointF(0.5, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    auto channel = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
        float(channel(from.blueF(), to.blueF())), float(qBound(0.0, channel(from.alphaF(), to.alphaF()), 1.0)));
}

} // namespace UXSwitchDetail

using namespace UXSwitchDetail;

const QString UXSwitch::AXRoleAttribute = QStringLiteral("AXRole");
const QString UXSwitch::AXValueAttribute = QStringLiteral("AXValue");
const QString UXSwitch::AXEnabledAttribute = QStringLiteral("AXEnabled");
const QString UXSwitch::AXDescriptionAttribute = QStringLiteral("AXDescription");
const QString UXSwitch::AXChildrenAttribute = QStringLiteral("AXChildren");
const QString UXSwitch::AXCheckBoxRole = QStringLiteral("AXCheckBox");
const QString UXSwitch::AXPressAction = QStringLiteral("AXPress");

UXSwitch::UXSwitch(QWidget *parent)
    : QWidget(parent)
{
    setUp();
}

UXSwitch::UXSwitch(const QRectF &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame.toAlignedRect());
    setUp();
}

UXSwitch::~UXSwitch()
{
    // Stops observing a still-bound object.
    _valueObservation.reset();
}

void UXSwitch::setUp()
{
    UXSwitchAccessibleInterface::installFactory();
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(true);
    setUpLayers();
}

void UXSwitch::setUpLayers()
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    reloadLayerSize();
    reloadLayer();
}

QSize UXSwitch::sizeHint() const
{
    return QSize(52, 32);
}

QColor UXSwitch::tintColor() const
{
    if (_tintColor.isValid())
        return _tintColor;
    return QColor::fromRgbF(0.27f, 0.86f, 0.36f, 1.0f);
}

void UXSwitch::setTintColor(const QColor &color)
{
    _tintColor = color;
    reloadLayer();
}

void UXSwitch::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    reloadLayer();
}

void UXSwitch::setOn(bool on)
{
    if (_on != on) {
        _on = on;
        if (_observedObjectForValueBinding) {
            try {
                _observedObjectForValueBinding->setValueForKeyPath(QVariant(on), _observedKeyPathForValueBinding);
            } catch (const std::exception &exception) {
                qWarning("%s", exception.what());
                throw;
            }
        }
    }
    reloadLayer();
}

QRectF UXSwitch::rectForKnob() const
{
    const double w = width();
    const double h = height();
    const double knobWidth = (w - 2) / (_active ? kPressedKnobRatio : kKnobRatio);
    const double x = isShowingOn() ? w - knobWidth - 1 : 1;
    return QRectF(x, 1, knobWidth, knobHeightForSize(QSizeF(w, h)));
}

void UXSwitch::reloadLayerSize()
{
    if (_appearanceAnimation)
        _appearanceAnimation->stop();
    _shownKnobRect = rectForKnob();
    // A change cut short here (a switch turned on before it is first shown is resized right
    // after) ends in its final colours, not in those it had reached.
    _trackBorderColor = trackBorderColorForState();
    _trackFillColor = trackFillColorForState();
    update();
}

QColor UXSwitch::trackBorderColorForState() const
{
    return isShowingOn() ? tintColor() : QColor::fromRgbF(0, 0, 0, 0.2f);
}

QColor UXSwitch::trackFillColorForState() const
{
    return isShowingOn() ? tintColor() : QColor(Qt::transparent);
}

void UXSwitch::reloadLayer()
{
    const QColor border = trackBorderColorForState();
    const QColor fill = trackFillColorForState();
    const QRectF target = rectForKnob();

    if (_appearanceAnimation)
        _appearanceAnimation->stop();
    const QRectF fromKnob = _shownKnobRect;
    const QColor fromBorder = _trackBorderColor.isValid() ? _trackBorderColor : border;
    const QColor fromFill = _trackFillColor.isValid() ? _trackFillColor : fill;
    if (fromKnob == target && fromBorder == border && fromFill == fill) {
        _trackBorderColor = border;
        _trackFillColor = fill;
        update();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAppearanceMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // A drag follows the pointer without the bounce.
    animation->setEasingCurve(_dragged ? QEasingCurve(QEasingCurve::Linear) : overshootingCurve());
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this, fromKnob, target, fromBorder, border, fromFill, fill](const QVariant &value) {
            const double t = value.toDouble();
            _shownKnobRect = QRectF(fromKnob.x() + (target.x() - fromKnob.x()) * t, target.y(),
                fromKnob.width() + (target.width() - fromKnob.width()) * t, target.height());
            const double colourStep = qBound(0.0, t, 1.0);
            _trackBorderColor = mix(fromBorder, border, colourStep);
            _trackFillColor = mix(fromFill, fill, colourStep);
            update();
        });
    _appearanceAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void UXSwitch::_invokeTargetAction()
{
    if (_target && !_action.isEmpty())
        _target.performAction(_action, this);
}

void UXSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double trackRadius = height() / 2.0;
    painter.setPen(QPen(_trackBorderColor, 1.0));
    painter.setBrush(_trackFillColor);
    painter.drawRoundedRect(track, trackRadius, trackRadius);

    const QRectF knob = _shownKnobRect;
    const double knobRadius = knob.height() / 2.0;
    // The knob's shadow: black at 0.3, two points down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.drawRoundedRect(knob.translated(0, 2), knobRadius, knobRadius);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    painter.drawRoundedRect(knob.adjusted(-0.5, -0.5, 0.5, 0.5), knobRadius, knobRadius);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(knob, knobRadius, knobRadius);

    if (hasFocus()) {
        painter.setOpacity(0.4);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, trackRadius, trackRadius);
    }
}

QRectF UXSwitch::focusRingMaskBounds() const
{
    return QRectF(rect());
}

void UXSwitch::drawFocusRingMask(QPainter &painter) const
{
    const QRectF bounds = focusRingMaskBounds();
    QPainterPath path;
    path.addRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);
    painter.fillPath(path, Qt::black);
}

void UXSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reloadLayerSize();
}

void UXSwitch::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    _active = true;
    reloadLayer();
}

void UXSwitch::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled() || !_active)
        return;
    _dragged = true;
    _draggingTowardsOn = event->position().x() >= width() / 2.0;
    reloadLayer();
}

void UXSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton || !_active)
        return;
    _active = false;
    const bool before = _on;
    const bool after = _dragged ? _draggingTowardsOn : !_on;
    setOn(after);
    if (after != before)
        _invokeTargetAction();
    _dragged = false;
    _draggingTowardsOn = false;
    reloadLayer();
}

void UXSwitch::moveLeft()
{
    if (!_on)
        return;
    setOn(false);
    _invokeTargetAction();
}

void UXSwitch::moveRight()
{
    if (_on)
        return;
    setOn(true);
    _invokeTargetAction();
}

bool UXSwitch::performKeyEquivalent(const QKeyEvent *event)
{
    if (!event || window()->focusWidget() != this || event->key() != Qt::Key_Space)
        return false;
    setOn(!_on);
    _invokeTargetAction();
    return true;
}

void UXSwitch::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveLeft();
        return;
    case Qt::Key_Right:
        moveRight();
        return;
    default:
        if (performKeyEquivalent(event))
            return;
        QWidget::keyPressEvent(event);
    }
}

QStringList UXSwitch::accessibilityAttributeNames()
{
    // Computed once and shared by all switches.
    static const QStringList names = [] {
        QStringList list{AXRoleAttribute, QStringLiteral("AXRoleDescription"), QStringLiteral("AXHelp"),
            QStringLiteral("AXFocused"), QStringLiteral("AXParent"), AXChildrenAttribute,
            QStringLiteral("AXWindow"), QStringLiteral("AXPosition"), QStringLiteral("AXSize")};
        for (const QString &name : {AXValueAttribute, AXEnabledAttribute, AXDescriptionAttribute}) {
            if (!list.contains(name))
                list.append(name);
        }
        list.removeAll(AXChildrenAttribute);
        return list;
    }();
    return names;
}

QVariant UXSwitch::accessibilityAttributeValue(const QString &attribute) const
{
    if (attribute == AXRoleAttribute)
        return AXCheckBoxRole;
    if (attribute == AXValueAttribute)
        return _on ? 1 : 0;
    if (attribute == AXEnabledAttribute)
        return isEnabled();
    if (attribute == AXDescriptionAttribute)
        return accessibleDescription();
    return QVariant();
}

bool UXSwitch::accessibilityIsAttributeSettable(const QString &attribute) const
{
    return attribute == AXValueAttribute;
}

void UXSwitch::accessibilitySetValueForAttribute(const QVariant &value, const QString &attribute)
{
    if (attribute != AXValueAttribute)
        return;
    const bool before = _on;
    setOn(value.toBool());
    if (_on != before)
        _invokeTargetAction();
}

QStringList UXSwitch::accessibilityActionNames()
{
    static const QStringList names{AXPressAction};
    return names;
}

void UXSwitch::accessibilityPerformAction(const QString &action)
{
    if (action != AXPressAction)
        return;
    setOn(!_on);
    _invokeTargetAction();
}

bool UXSwitch::isSelectionMarker(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return text == QLatin1String("NSNoSelectionMarker") || text == QLatin1String("NSNotApplicableMarker")
        || text == QLatin1String("NSMultipleValuesMarker");
}

void UXSwitch::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
    const std::optional<QVariantMap> &options)
{
    if (binding != platform::ValueBinding) {
        platform::ControlBindings::bind(this, binding, object, keyPath, options);
        return;
    }
    _valueObservation.reset();
    _observedObjectForValueBinding = object;
    _observedKeyPathForValueBinding = keyPath;
    if (!object)
        return;
    // No initial value: only later changes arrive.
    _valueObservation = object->observe(keyPath, 0, [this](platform::Object *, const platform::KeyValueChange &) {
        observeValueForKeyPath();
    });
}

void UXSwitch::unbind(const QString &binding)
{
    if (binding != platform::ValueBinding) {
        platform::ControlBindings::unbind(this, binding);
        return;
    }
    _valueObservation.reset();
    _observedObjectForValueBinding.reset();
    _observedKeyPathForValueBinding.clear();
}

void UXSwitch::observeValueForKeyPath()
{
    if (_observedObjectForValueBinding) {
        const QVariant value = _observedObjectForValueBinding->valueForKeyPath(_observedKeyPathForValueBinding);
        // nil reads as off, as a boolean of nothing does.
        if (!isSelectionMarker(value))
            setProperty("on", value.isValid() && value.toBool());
    }
    update();
}
