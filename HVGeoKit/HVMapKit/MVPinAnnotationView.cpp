/*
 * Draws a map pin from cached images and moves it so that its ground point and its height above
 * the ground are tracked apart. A change of selection, highlight or colour ends in
 * updateImageForState, which picks one of three images; the two tinted ones are derived from the
 * default one, and all are made on first use. Lifts, drops and jumps share one animation slot and
 * one lift amount: each frame reads the ground point, changes the lift and moves the widget back
 * over the same ground. Starting another animation first disposes of the one in the slot.
 */
#include "MVPinAnnotationView.h"

#include "HVAnimation.h"
#include "Image+UXKit.h"
#include "MVMapView.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

QImage tintedImage(const QImage &image, const QColor &tint, double alpha)
{
    if (image.isNull())
        return {};
    const QIcon icon(QPixmap::fromImage(image));
    const QIcon tinted = UXKit::imageWithSize(icon, QSizeF(0, 0), tint, alpha);
    // The size is in points and the ratio goes separately: an image of 64 pixels at ratio 2 is
    // asked for as 32 points at ratio 2, so the tinted copy keeps its sharpness and its size on
    // screen.
    const QSizeF size = image.deviceIndependentSize();
    QImage result = tinted.pixmap(size.toSize(), image.devicePixelRatio()).toImage();
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

} // namespace

MVPinAnnotationView::MVPinAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : platform::PinAnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
}

MVPinAnnotationView::~MVPinAnnotationView()
{
    disposeAnimation();
}

QImage MVPinAnnotationView::platformPinImage() const
{
    // The platform draws its pin rather than showing an image: the image is the pin as the
    // platform draws it in the current colour, neither selected nor highlighted.
    platform::PinAnnotationView pin(nullptr, QString());
    // A plain platform pin is rendered, not this view, whose own painting would show its current
    // image instead.
    pin.setPinTintColor(pinTintColor());
    pin.setAttribute(Qt::WA_TranslucentBackground);
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(int(PinWidth * ratio), int(PinHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is cleared before the pin is drawn over it.
    image.fill(Qt::transparent);
    pin.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

const QImage &MVPinAnnotationView::defaultImage()
{
    // Both tinted getters come through here before their result is shown, so the first call still
    // finds the untinted image. The copy is then kept until the colour changes.
    if (!_defaultImage)
        _defaultImage = image().isNull() ? platformPinImage() : image();
    return *_defaultImage;
}

const QImage &MVPinAnnotationView::selectedImage()
{
    if (!_selectedImage)
        _selectedImage = tintedImage(defaultImage(), QColor(0, 0, 0, 51), 1.0);
    return *_selectedImage;
}

const QImage &MVPinAnnotationView::highlightedImage()
{
    if (!_highlightedImage)
        _highlightedImage = tintedImage(defaultImage(), QColor(255, 255, 255, 51), 0.5);
    return *_highlightedImage;
}

void MVPinAnnotationView::setPinColor(const QColor &color)
{
    if (pinTintColor() == color)
        return;
    setPinTintColor(color);
    // All three go together, because the tinted images are built from the default one.
    _defaultImage.reset();
    _selectedImage.reset();
    _highlightedImage.reset();
    // The image of the old colour goes with its cache; the state's image is made anew.
    if (!image().isNull()) {
        // The shown image must be cleared before the update below: defaultImage would otherwise
        // take the old colour's picture as the new default.
        platform::PinAnnotationView::setImage(QImage());
        resize(int(PinWidth), int(PinHeight));
        updateImageForState();
    }
}

void MVPinAnnotationView::setImage(const QImage &image)
{
    // Cache keys compare shared pixel data, not content: copies of one image match, while equal
    // pictures made separately do not.
    if (image.cacheKey() == this->image().cacheKey())
        return;
    platform::PinAnnotationView::setImage(image);
}

void MVPinAnnotationView::setSelected(bool selected, bool animated)
{
    if (selected == isSelected())
        return;
    // The platform's state changes first, since updateImageForState reads isSelected.
    platform::PinAnnotationView::setSelected(selected, animated);
    updateImageForState();
}

void MVPinAnnotationView::setHighlighted(bool highlighted)
{
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    updateImageForState();
}

void MVPinAnnotationView::setDraggable(bool draggable)
{
    if (draggable != platform::PinAnnotationView::isDraggable())
        platform::PinAnnotationView::setDraggable(draggable);
}

void MVPinAnnotationView::updateImageForState()
{
    // Highlight wins over selection, so a selected pin turns dark again once its highlight ends.
    const QImage &wanted = _highlighted ? highlightedImage() : isSelected() ? selectedImage() : defaultImage();
    if (wanted.cacheKey() == image().cacheKey())
        return;
    setImage(wanted);
    update();
}

CGPoint MVPinAnnotationView::viewPoint() const
{
    // Widgets stand on whole points: the centre last asked for, while the view is still where
    // that put it, keeps an animation's ground point from creeping by the rounding.
    const QPointF centre = _exactCentre && geometry().topLeft() == frameOriginForCentre(*_exactCentre)
                               ? *_exactCentre
                               : QRectF(geometry()).center();
    // This undoes moveTo. With ground y 200, centre offset −16 and lift 35, moveTo puts the centre
    // at 149; here 149 + 35 + 16 gives 200 again.
    const QPointF offset = centerOffset();
    return {centre.x() - offset.x(), centre.y() + _liftAmount - offset.y()};
}

// The result depends on the current size, so after a resize a remembered centre may no longer
// match and viewPoint falls back to the real frame.
QPoint MVPinAnnotationView::frameOriginForCentre(QPointF centre) const
{
    return QPointF(centre.x() - width() / 2.0, centre.y() - height() / 2.0).toPoint();
}

void MVPinAnnotationView::moveTo(CGPoint point)
{
    const QPointF offset = centerOffset();
    const QPointF centre(point.x + offset.x(), point.y + offset.y() - _liftAmount);
    _exactCentre = centre;
    move(frameOriginForCentre(centre));
}

void MVPinAnnotationView::moveTo(CGPoint point, std::uint64_t animation)
{
    moveTo(point);
    if (animation == AnimationLift)
        liftWithCompletion(nullptr);
    else if (animation == AnimationNone)
        resetLiftAndAndAnimation();
}

void MVPinAnnotationView::liftWithCompletion(Completion completion)
{
    if (_animation && _animationType == AnimationLift)
        return;
    _animationType = AnimationLift;
    animateTo(LiftHeight, std::move(completion));
}

void MVPinAnnotationView::dropWithCompletion(Completion completion)
{
    if (_animation && _animationType == AnimationDrop)
        return;
    _animationType = AnimationDrop;
    animateTo(0, std::move(completion));
}

void MVPinAnnotationView::animateTo(double lift, Completion completion)
{
    // A pin already at the target height gets its completion inside this call, before it returns.
    if (_liftAmount == lift) {
        if (completion)
            completion();
        return;
    }
    disposeAnimation();
    // Starting from the present lift avoids a leap when a movement is interrupted: a drop begun at
    // 20 sinks from 20, not from 35.
    const double start = _liftAmount;
    QPointer<MVPinAnnotationView> weakSelf(this);
    _animation = HVAnimation::initWithDuration(AnimationDuration, HVAnimationCurveEaseInOut);
    _animation->setCompletionBlock([completion = std::move(completion)] {
        if (completion)
            completion();
    });
    _animation->startWithUpdateBlock([weakSelf, start, lift](double progress, bool *) {
        if (!weakSelf)
            return;
        // The ground point stays; the pin rises or sinks above it.
        const CGPoint ground = weakSelf->viewPoint();
        // The ground point must be read before the lift changes. Read afterwards, it would take up
        // the change, and moveTo would leave the frame where it was.
        weakSelf->_liftAmount = start + (lift - start) * progress;
        weakSelf->moveTo(ground);
    });
}

void MVPinAnnotationView::jumpWithCompletion(Completion completion)
{
    if (_animation && _animationType == AnimationJump)
        return;
    _animationType = AnimationJump;
    disposeAnimation();
    const double start = _liftAmount;
    QPointer<MVPinAnnotationView> weakSelf(this);
    _animation = HVAnimation::initWithDuration(AnimationDuration, HVAnimationCurveEaseInOut);
    _animation->setCompletionBlock([weakSelf, completion = std::move(completion)] {
        // The reset comes before the caller's completion; run after it, it would stop any
        // animation that the completion had started.
        if (weakSelf)
            weakSelf->resetLiftAndAndAnimation();
        if (completion)
            completion();
    });
    _animation->startWithUpdateBlock([weakSelf, start](double progress, bool *) {
        if (!weakSelf)
            return;
        const CGPoint ground = weakSelf->viewPoint();
        // From lift 0 the height is 35 at progress 0.25, 70 at 0.5, 52.5 at 0.75 and 35 at the
        // end.
        weakSelf->_liftAmount = progress <= 0.5 ? start + (JumpApex - start) * 2 * progress
                                                : JumpApex + (LiftHeight - JumpApex) * 2 * (progress - 0.5);
        weakSelf->moveTo(ground);
    });
}

// Only the state is cleared and the frame does not move, so viewPoint then answers a point higher
// by the lost lift: 165 instead of 200 after a lift of 35.
void MVPinAnnotationView::resetLiftAndAndAnimation()
{
    _liftAmount = 0;
    _animationType = AnimationNone;
    disposeAnimation();
}

void MVPinAnnotationView::disposeAnimation()
{
    if (!_animation)
        return;
    // A replaced animation ends without its completion.
    const auto animation = std::move(_animation);
    // Both blocks are removed before the stop, so stopping cannot call back into the view or its
    // caller. The member is already empty by then, and a nested call returns at once.
    animation->setCompletionBlock(nullptr);
    animation->setUpdateBlock(nullptr);
    animation->stopAnimation();
    animation->dispose();
}

void MVPinAnnotationView::cleanupAfterPinDropAnimation()
{
    mv_cleanupAfterPinDropAnimation();
}

void MVPinAnnotationView::mv_cleanupAfterPinDropAnimation()
{
    tbSuper__cleanupAfterPinDropAnimation();
    // Posted last, so observers find the pin already showing the image for its state.
    postDidDrop();
}

void MVPinAnnotationView::tbSuper__cleanupAfterPinDropAnimation()
{
    platform::PinAnnotationView::cleanupAfterPinDropAnimation();
    // A pin selected or highlighted while it fell shows its state now.
    updateImageForState();
}

void MVPinAnnotationView::postDidDrop()
{
    platform::NotificationCenter::defaultCenter().post(MVMapView::AfterPinAnnotationViewDidDropNotification,
                                                       static_cast<const platform::AnnotationView *>(this));
}

void MVPinAnnotationView::viewWillMoveToWindow(QWidget *window)
{
    if (!window)
        resetLiftAndAndAnimation();
}

bool MVPinAnnotationView::event(QEvent *event)
{
    // Qt sends this event while the old parent is still set, so a view without a parent is not
    // leaving anything. A move straight to another parent also resets the lift.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        viewWillMoveToWindow(nullptr);
    return platform::PinAnnotationView::event(event);
}

void MVPinAnnotationView::paintEvent(QPaintEvent *event)
{
    // With a state image the view shows it; before its first image the platform draws the pin.
    if (!image().isNull()) {
        QPainter painter(this);
        // The image is stretched to the whole widget, and the return keeps the platform from
        // drawing its own pin over it.
        painter.drawImage(QRectF(rect()), image());
        return;
    }
    platform::PinAnnotationView::paintEvent(event);
}
