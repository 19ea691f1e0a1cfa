#pragma once

#include "Platform/MapKit/AnnotationView.h"

#include <QColor>
#include <QPointer>

class QVariantAnimation;

namespace platform {

// The map's pin: a round head on a needle whose tip marks the coordinate. Added to a map view
// with animatesDrop on, it falls from above the view onto its place; at the end of the fall
// cleanupAfterPinDropAnimation runs, the step subclasses extend to act when the pin has landed.
class PinAnnotationView : public AnnotationView
{
    Q_OBJECT
public:
    static constexpr double PinWidth = 16;
    static constexpr double PinHeight = 39;
    // Seconds the fall takes.
    static constexpr double DropDuration = 0.3;

    PinAnnotationView(AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);
    ~PinAnnotationView() override;

    QColor pinTintColor() const { return _pinTintColor; }
    void setPinTintColor(const QColor &color);
    bool animatesDrop() const { return _animatesDrop; }
    void setAnimatesDrop(bool animatesDrop) { _animatesDrop = animatesDrop; }
    bool isDropping() const { return !_dropAnimation.isNull(); }

    QSizeF intrinsicContentSize() const override;

    // Lets the pin fall from above the map view's top edge onto its current place. The map view
    // starts it when it adds a pin that animates its drop.
    void startDropAnimation();

    static QColor redPinColor() { return {204, 0, 0}; }
    static QColor greenPinColor() { return {0, 207, 0}; }
    static QColor purplePinColor() { return {148, 71, 209}; }

protected:
    // The clean-up after the fall; subclasses call this implementation first.
    virtual void cleanupAfterPinDropAnimation();
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _pinTintColor = redPinColor();
    bool _animatesDrop = false;
    QPointer<QVariantAnimation> _dropAnimation;
};

} // namespace platform
