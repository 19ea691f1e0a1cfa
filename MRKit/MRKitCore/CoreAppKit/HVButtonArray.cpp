/*
 * Keeps a row of icon buttons as child widgets and paints the shared frame and separators behind
 * them. Adding a button appends it to _buttons and raises _count; layout and drawing both divide
 * the width by _count, so buttons and separators follow the same segments. Adding does not place a
 * button: sizeToFit() or updateLayout() has to run afterwards. Moving to another window replaces
 * an observer whose callbacks ask for a redraw, and drawRect() then reads the main-window state
 * afresh to choose the fill. dispose() and the destructor share their teardown steps, guarded by
 * _disposed.
 */
#include "HVButtonArray.h"

#include "BezierPath+MRKitCoreAppKit.h"
#include "Button+UXKitAdditions.h"
#include "HVCGFunctions.h"
#include "HVDebug.h"
#include "HVDisposing.h"
#include "HVNotificationObserver.h"
#include "HVViewStyle.h"
#include "Image+MRImageTemplateNamedIcon.h"
#include "Image+UXKit.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Graphics/Color.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace HVButtonArrayLayout {

constexpr double ButtonWidth = 34.0;
constexpr double ArrayHeight = 28.0;
const QSizeF IconCanvasSize(22.0, 16.0);

// The frame stands 1 point inside the sides and 3 points inside the top and bottom.
QRectF frameRect(const QRectF &bounds)
{
    // Bounds of 102 × 28 give a frame from x 1 to 101 and from y 3 to 25.
    return bounds.adjusted(1.0, 3.0, -1.0, -3.0);
}

} // namespace HVButtonArrayLayout


HVButtonArray::HVButtonArray(QWidget *parent)
    : UXBaseView(parent)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
    setup();
}

HVButtonArray::HVButtonArray(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
    setup();
}

// Shared by both constructors. The style has to exist before the first drawing, because drawRect()
// dereferences it unconditionally.
void HVButtonArray::setup()
{
    UXBaseView::setFlipped(true);
    _viewStyle = std::make_unique<HVViewStyle>();
    _viewStyle->setStyleTheme(0);
}

HVButtonArray::~HVButtonArray()
{
    // Releasing the array disposes it; it is being destroyed, so it stays where it is.
    if (!_disposed) {
        // The buttons are child widgets and live on until the QWidget destructor deletes them, so
        // their targets are cut here first.
        clearButtons();
        stopWatchingWindow();
        _disposed = true;
    }
    // Tasks queued for the array end with it; the face, which a task or an observer may still
    // hold, answers nothing from now on.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
    _face->detach();
}

QVariant HVButtonArray::valueForViewKey(const QString &key) const
{
    return HVViewObjectFace::propertyValue(this, key);
}

void HVButtonArray::setValueForViewKey(const QVariant &value, const QString &key)
{
    HVViewObjectFace::setPropertyValue(this, value, key);
}

QString HVButtonArray::viewClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

platform::Button *HVButtonArray::addButtonWithIcon(long icon)
{
    return addButtonWithImage(MRImageTemplateNamedIcon::imageIcon(icon, HVButtonArrayLayout::IconCanvasSize));
}

platform::Button *HVButtonArray::addButtonWithImage(const QIcon &image)
{
    // Built without a parent; addButton() makes the array its Qt parent and so its owner. The
    // bounds are a provisional geometry until the next layout.
    auto *button = new platform::Button(bounds());
    button->setTitle(QString());
    button->setBordered(false);
    button->setButtonType(platform::Button::MomentaryChangeButton);
    button->setFocusRingType(platform::Button::FocusRingTypeNone);
    UXKitButtonAdditions::setImageForState(button, image, UXKitButtonAdditions::ControlStateNormal);
    const QIcon selected = UXKit::imageWithSelectedTint(image);
    UXKitButtonAdditions::setImageForState(button, selected, UXKitButtonAdditions::ControlStateSelected);
    UXKitButtonAdditions::setImageForState(button, selected, UXKitButtonAdditions::ControlStateHighlighted);
    addButton(button);
    return button;
}

void HVButtonArray::addButton(platform::Button *button)
{
    if (!HVEnsureNotNil(button))
        return;
    // Qt hides a widget when its parent changes, so the button has to be shown again afterwards.
    button->setParent(this);
    // A subview shows with its superview unless it was hidden on purpose.
    if (!(button->testAttribute(Qt::WA_WState_ExplicitShowHide) && button->isHidden()))
        button->show();
    _buttons.append(button);
    // The count is never lowered: a button deleted elsewhere leaves a null entry that still takes
    // up its slot, so the others keep their places.
    ++_count;
}

void HVButtonArray::setButton(platform::Button *button, const platform::ActionTarget &target, const QString &action,
                              int tag, const QString &tooltip)
{
    if (!HVEnsureNotNil(button))
        return;
    if (!target.respondsToAction(action))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [target respondsToSelector:action]");
    button->setTarget(target);
    button->setAction(action);
    button->setTag(tag);
    button->setToolTip(tooltip);
}

platform::Button *HVButtonArray::buttonWithTag(int tag) const
{
    for (const QPointer<platform::Button> &button : _buttons) {
        if (button && button->tag() == tag)
            return button;
    }
    return nullptr;
}

void HVButtonArray::sizeToFit()
{
    // Three buttons give 102 × 28. With none the width becomes 0 and updateLayout() returns at
    // once.
    resize(qRound(HVButtonArrayLayout::ButtonWidth * _count), qRound(HVButtonArrayLayout::ArrayHeight));
    updateLayout();
}

void HVButtonArray::updateLayout()
{
    if (_count == 0)
        return;
    const QRectF rect = bounds();
    const double buttonWidth = rect.width() / _count;
    for (qsizetype i = 0; i < _buttons.size(); ++i) {
        platform::Button *button = _buttons.at(i);
        if (!button)
            continue;
        // Edges rounded one by one, so that whole-point buttons tile the width without gaps.
        const int left = qRound(rect.left() + buttonWidth * i);
        // The right edge is computed just as the next button's left edge. Three buttons in 100
        // points have their edges at 0, 33, 67 and 100, so the widths are 33, 34 and 33.
        const int right = qRound(rect.left() + buttonWidth * (i + 1));
        button->setGeometry(left, qRound(rect.top()), right - left, qRound(rect.height()));
    }
}

void HVButtonArray::windowDidBecomeMain()
{
    setNeedsDisplay();
}

void HVButtonArray::windowDidResignMain()
{
    setNeedsDisplay();
}

// Cuts the remaining buttons off from their actions and targets without deleting them or taking
// them out of _buttons, so buttons() and count() answer as before.
void HVButtonArray::clearButtons()
{
    for (const QPointer<platform::Button> &button : std::as_const(_buttons)) {
        if (!button)
            continue;
        button->setAction(QString());
        button->setTarget(platform::ActionTarget());
        UXKitButtonAdditions::setImageForState(button, QIcon(), UXKitButtonAdditions::ControlStateNormal);
        UXKitButtonAdditions::setImageForState(button, QIcon(), UXKitButtonAdditions::ControlStateSelected);
        button->setTitle(QString());
    }
}

void HVButtonArray::dispose()
{
    if (_disposed)
        return;
    clearButtons();
    stopWatchingWindow();
    // Set before the array leaves its parent: a window move reported during that step finds the
    // flag in viewDidMoveToWindow() and starts no new observer.
    _disposed = true;
    // What was queued for the array or observed with its face as the target ends too.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
    // Out of the view hierarchy: the owner, which holds the array, deletes it.
    if (parentWidget()) {
        hide();
        setParent(nullptr);
    }
}

QWidget *HVButtonArray::windowOfView() const
{
    // In Qt a widget without a parent is its own window(), so viewHasWindow() is asked first to
    // get null for a detached array.
    return platform::ViewController::viewHasWindow(this) ? window() : nullptr;
}

bool HVButtonArray::isInMainWindow() const
{
    QWidget *ownWindow = windowOfView();
    // Without the null test, an array outside a window would count as active whenever there is no
    // main window, since null equals null.
    return ownWindow && ownWindow == platform::Application::mainWindow();
}

void HVButtonArray::stopWatchingWindow()
{
    // The observer is held by a shared pointer, so it is disposed explicitly rather than left to
    // end with this reference.
    if (_windowObserver)
        _windowObserver->dispose();
    _windowObserver.reset();
    _observedWindow = nullptr;
}

void HVButtonArray::viewWillMoveToWindow(QWidget *newWindow)
{
    UXBaseView::viewWillMoveToWindow(newWindow);
    if (_windowObserver && newWindow != _observedWindow)
        stopWatchingWindow();
    // Qt tells of a move once it has happened.
    viewDidMoveToWindow();
}

void HVButtonArray::viewDidMoveToWindow()
{
    QWidget *newWindow = windowOfView();
    // There is nothing to watch after dispose() or outside a window. A window already watched
    // keeps its single observer, so repeated calls do not double the callbacks.
    if (_disposed || !newWindow || (_windowObserver && _observedWindow == newWindow))
        return;
    stopWatchingWindow();
    _observedWindow = newWindow;
    _windowObserver = HVNotificationObserver::observerWithObject(static_cast<const void *>(newWindow));
    // The callbacks hold a weak pointer, so one that runs after the array is gone does nothing.
    QPointer<HVButtonArray> weakSelf(this);
    _windowObserver->observeName(platform::WindowController::WindowDidBecomeMainNotification,
                                 [weakSelf](const platform::Notification &) {
                                     if (weakSelf)
                                         weakSelf->windowDidBecomeMain();
                                 });
    _windowObserver->observeName(platform::WindowController::WindowDidResignMainNotification,
                                 [weakSelf](const platform::Notification &) {
                                     if (weakSelf)
                                         weakSelf->windowDidResignMain();
                                 });
    // The notifications tell of changes, not of the present state, so the matching handler is
    // called once by hand for the window just entered.
    if (isInMainWindow())
        windowDidBecomeMain();
    else
        windowDidResignMain();
}

void HVButtonArray::drawRect(const QRectF &)
{
    QPainter *painter = HVCGContextGetCurrent();
    if (!painter)
        return;
    painter->save();
    // Drawn as the platform draws: smooth edges, half-point lines.
    painter->setRenderHint(QPainter::Antialiasing);

    const QRectF rect = bounds();
    const QRectF frame = HVButtonArrayLayout::frameRect(rect);
    const QPainterPath framePath = MRKitCoreAppKit::bezierPathWithRoundedRect(frame, 2.0);

    painter->setBrush(Qt::NoBrush);
    // The pen is centred on the path, so 0.375 points of the stroke lie on either side of it.
    painter->setPen(QPen(_viewStyle->controlFrameColor(), 0.75));
    painter->drawPath(framePath);

    // Filled after the stroke, so the fill covers the stroke's inner half.
    QColor fill;
    if (isInMainWindow()) {
        fill = _viewStyle->viewBackgroundColor();
        if (fill.isValid())
            fill.setAlphaF(0.9f);
    } else {
        fill = _viewStyle->viewBackgroundInactiveColor();
    }
    if (fill.isValid())
        painter->fillPath(framePath, fill);

    // The test also keeps an empty array from dividing by zero.
    if (_count >= 2) {
        const double segmentWidth = rect.width() / _count;
        const QColor dark = platform::colorWithWhite(1.0 / 3.0, 1.0);
        const QColor light = platform::colorWithWhite(1.0, 1.0);
        for (unsigned i = 1; i < _count; ++i) {
            // Not rounded, unlike the button edges: with three buttons in 100 points the first
            // separator stands at 33.33 while the button ends at 33. At x 34 the dark line covers
            // 33.75 to 34.25 and the white one 34.25 to 34.75, so they touch without overlapping.
            const double x = i * segmentWidth;
            HVCGLineStroke(dark, x, frame.top(), x, frame.bottom(), 0.5);
            HVCGLineStroke(light, x + 0.5, frame.top(), x + 0.5, frame.bottom(), 0.5);
        }
    }
    painter->restore();
}
