#pragma once

#include "CGGeometry.h"

#include "Platform/MapKit/PinAnnotationView.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HVAnimation;

// The kit's pin: darker while selected and lighter while highlighted (its own highlight, not
// the platform's); it lifts, drops and hops while a drag carries it, and announces the end of
// its fall with "MVAfterPinAnnotationViewDidDropNotification" so the map view can re-apply the
// pin's highlight.
class MVPinAnnotationView : public platform::PinAnnotationView
{
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    enum : std::uint64_t { AnimationNone = 0, AnimationLift = 1, AnimationDrop = 2, AnimationJump = 3 };
    static constexpr double LiftHeight = 35;
    static constexpr double JumpApex = 70;
    static constexpr double AnimationDuration = 0.25;
    static constexpr CGPoint PinTipOffset{-8, -19};

    MVPinAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);
    ~MVPinAnnotationView() override;

    const QImage &defaultImage();
    const QImage &selectedImage();
    const QImage &highlightedImage();

    QColor pinColor() const { return pinTintColor(); }
    void setPinColor(const QColor &color);
    void setImage(const QImage &image) override;
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted) override;
    bool isHighlighted() const { return _highlighted; }
    void setDraggable(bool draggable);
    void updateImageForState();

    CGPoint pinTipOffset() const { return PinTipOffset; }
    double liftAmount() const { return _liftAmount; }
    std::uint64_t animationType() const { return _animationType; }
    bool isAnimating() const { return _animation != nullptr; }

    // The pin's ground point in the superview: where its needle points once it stands.
    CGPoint viewPoint() const;
    // Puts the ground point at the point, the pin drawn lifted above it.
    void moveTo(CGPoint point);
    // Kind 1 then lifts the pin, kind 0 resets the lift where it is.
    void moveTo(CGPoint point, std::uint64_t animation);
    void liftWithCompletion(Completion completion);
    void dropWithCompletion(Completion completion);
    void jumpWithCompletion(Completion completion);
    void animateTo(double lift, Completion completion);
    void resetLiftAndAndAnimation();

    // The end of the platform's fall: the platform's own clean-up, the image for the state
    // reached meanwhile, then the notification.
    void mv_cleanupAfterPinDropAnimation();
    void tbSuper__cleanupAfterPinDropAnimation();
    void postDidDrop();

protected:
    // A view leaving its window stands again on the ground, without animation.
    void viewWillMoveToWindow(QWidget *window);
    void cleanupAfterPinDropAnimation() override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void disposeAnimation();
    QImage platformPinImage() const;
    QPoint frameOriginForCentre(QPointF centre) const;

    std::optional<QImage> _defaultImage;
    std::optional<QImage> _selectedImage;
    std::optional<QImage> _highlightedImage;
    std::shared_ptr<HVAnimation> _animation;
    double _liftAmount = 0;
    std::uint64_t _animationType = AnimationNone;
    bool _highlighted = false;
    std::optional<QPointF> _exactCentre;
};
