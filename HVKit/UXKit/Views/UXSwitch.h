#pragma once

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;
class QPainter;

namespace platform {
class ObservationToken;
}

// The kit's on/off switch: a rounded track with a knob with round ends that slides between the
// left (off) and the right (on) end. It toggles by a click, by dragging the knob to either half,
// by the arrow keys, by the space bar while it has the focus and through accessibility; it sends
// its action to its target only when the user changes its state, and it can be bound to a
// model key path through its "value" binding. Main thread only.
class UXSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)

public:
    explicit UXSwitch(QWidget *parent = nullptr);
    UXSwitch(const QRectF &frame, QWidget *parent = nullptr);
    ~UXSwitch() override;

    bool isOn() const { return _on; }
    // Writes a new state to the bound key path and animates to it; never sends the action.
    void setOn(bool on);
    // The mouse is pressed on the switch.
    bool isActive() const { return _active; }
    void setActive(bool active) { _active = active; }
    // The mouse moved while pressed.
    bool hasDragged() const { return _dragged; }
    void setDragged(bool dragged) { _dragged = dragged; }
    // During a drag, the pointer is over the right half.
    bool isDraggingTowardsOn() const { return _draggingTowardsOn; }
    void setDraggingTowardsOn(bool towardsOn) { _draggingTowardsOn = towardsOn; }
    // Showing on: the drag's half while dragged, the state otherwise.
    bool isShowingOn() const { return _dragged ? _draggingTowardsOn : _on; }

    // The colour of the track when on; green (0.27, 0.86, 0.36) unless set.
    QColor tintColor() const;
    void setTintColor(const QColor &color);
    void setEnabled(bool enabled);

    platform::ActionTarget target() const { return _target; }
    void setTarget(const platform::ActionTarget &target) { _target = target; }
    QString action() const { return _action; }
    void setAction(const QString &action) { _action = action; }

    // The knob's rectangle in the view: narrower than the track, wider while pressed, at the
    // end the switch is showing.
    QRectF rectForKnob() const;
    double knobHeightForSize(const QSizeF &size) const { return size.height() - 2; }
    // The knob as drawn now, on its way to rectForKnob() while the appearance animates.
    QRectF shownKnobRect() const { return _shownKnobRect; }
    // Animates the track and knob to the present state (0.4 s, overshooting unless dragged).
    void reloadLayer();
    // Puts the knob in place at once, for a new size.
    void reloadLayerSize();
    // The running appearance animation, nullptr when none.
    QVariantAnimation *appearanceAnimation() const { return _appearanceAnimation; }

    // The user's way in: these change the state and send the action.
    void moveLeft();
    void moveRight();
    // The space bar toggles while the switch has the focus of its window; other keys answer false.
    bool performKeyEquivalent(const QKeyEvent *event);
    bool acceptsFirstMouse() const { return true; }
    bool acceptsFirstResponder() const { return true; }
    bool canBecomeKeyView() const { return acceptsFirstResponder(); }

    // The focus ring: the bounds as a rounded rectangle with radii of half the height.
    QRectF focusRingMaskBounds() const;
    void drawFocusRingMask(QPainter &painter) const;

    // Accessibility: a check box whose value is the state as 1 or 0, settable, and whose press
    // action toggles it; both send the action when the state changes.
    static const QString AXRoleAttribute;
    static const QString AXValueAttribute;
    static const QString AXEnabledAttribute;
    static const QString AXDescriptionAttribute;
    static const QString AXChildrenAttribute;
    static const QString AXCheckBoxRole;
    static const QString AXPressAction;
    bool accessibilityIsIgnored() const { return false; }
    QWidget *accessibilityHitTest(const QPointF &) { return this; }
    static QStringList accessibilityAttributeNames();
    QVariant accessibilityAttributeValue(const QString &attribute) const;
    bool accessibilityIsAttributeSettable(const QString &attribute) const;
    void accessibilitySetValueForAttribute(const QVariant &value, const QString &attribute);
    static QStringList accessibilityActionNames();
    void accessibilityPerformAction(const QString &action);

    // The "value" binding observes the object's key path from now on (the present value is not
    // taken) and writes the state back; other bindings go to the platform's control bindings.
    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
        const std::optional<QVariantMap> &options = std::nullopt);
    void unbind(const QString &binding);
    platform::ObjectPtr observedObjectForValueBinding() const { return _observedObjectForValueBinding; }
    QString observedKeyPathForValueBinding() const { return _observedKeyPathForValueBinding; }
    // The markers a controller's selection answers instead of a value; they leave the state as it is.
    static bool isSelectionMarker(const QVariant &value);

    QSize sizeHint() const override;

protected:
    void setUp();
    void setUpLayers();
    void _invokeTargetAction();
    void observeValueForKeyPath();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The track's colours for the state shown (on or off).
    QColor trackBorderColorForState() const;
    QColor trackFillColorForState() const;
    bool _on = false;
    bool _active = false;
    bool _dragged = false;
    bool _draggingTowardsOn = false;
    QColor _tintColor;
    platform::ActionTarget _target;
    QString _action;
    platform::ObjectPtr _observedObjectForValueBinding;
    QString _observedKeyPathForValueBinding;
    std::unique_ptr<platform::ObservationToken> _valueObservation;

    // What the drawing shows: the knob on its way and the track's colours.
    QRectF _shownKnobRect;
    QColor _trackBorderColor;
    QColor _trackFillColor;
    QPointer<QVariantAnimation> _appearanceAnimation;
};
