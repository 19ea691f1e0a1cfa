/*
 * Holds the magnification state of a scroll view and announces the start and end of each
 * magnification. Setting the steps also sets the view's limits, and a stepwise zoom searches the
 * same steps from the current magnification. The begin and end methods share one animating flag;
 * while it is set, the stored target is answered in place of the view's value, so the target has
 * to be set before anyone asks.
 */
#include "HVScrollViewController.h"

#include "HVDebug.h"
#include "HVMagnifyingScrollView.h"
#include "ScrollView+Magnify.h"

#include "Platform/Foundation/NotificationCenter.h"

HVScrollViewController::HVScrollViewController(HVMagnifyingScrollView *scrollView)
    : QObject(scrollView)
    , _scrollView(scrollView)
{
}

HVScrollViewController::~HVScrollViewController() = default;

HVMagnifyingScrollView *HVScrollViewController::scrollView() const
{
    return _scrollView;
}

void HVScrollViewController::setMagnificationSteps(const QList<double> &steps)
{
    if (steps == _magnificationSteps)
        return;
    _magnificationSteps = steps;
    if (!_scrollView)
        return;
    // The limits are single-precision numbers, as the steps are read.
    _scrollView->setMinMagnification(steps.isEmpty() ? 1.0 : double(float(steps.first())));
    _scrollView->setMaxMagnification(steps.isEmpty() ? 1.0 : double(float(steps.last())));
}

double HVScrollViewController::currentMagnification() const
{
    // The target is -1.0 until someone sets it, and beginning a magnification does not set it.
    if (_isAnimating)
        return _targetMagnification;
    return _scrollView ? _scrollView->magnification() : 1.0;
}

double HVScrollViewController::nextMagnificationStepForAction(unsigned action) const
{
    if (action == HVMagnifyActionActualSize)
        return 1.0;
    if (action != HVMagnifyActionZoomIn && action != HVMagnifyActionZoomOut) {
        HVDebugBreak(QStringLiteral("#ensure failed for switch(%1):%2").arg(QStringLiteral("action")).arg(action));
        return 1.0;
    }
    const double m = currentMagnification();
    if (_scrollView) {
        // Exact comparison works for a magnification that came from a step, because limits and
        // steps are narrowed to float in the same way.
        if (action == HVMagnifyActionZoomIn && m == _scrollView->maxMagnification())
            return _scrollView->maxMagnification();
        if (action == HVMagnifyActionZoomOut && m == _scrollView->minMagnification())
            return _scrollView->minMagnification();
    }
    // The search relies on ascending steps. With steps 0.5, 1, 2 and m = 1.5, below moves from 0.5
    // to 1 and the loop ends at above = 2; with m = 1 the equal step is neither, giving 0.5 and 2.
    double above = 1.0;
    double below = 1.0;
    bool foundAbove = false;
    for (const double step : _magnificationSteps) {
        const double value = double(float(step));
        if (value > m) {
            above = value;
            foundAbove = true;
            break;
        }
        if (value < m)
            below = value;
    }
    // Beyond the last step, zooming in answers that step; without any steps both directions answer
    // 1.0.
    if (!foundAbove && !_magnificationSteps.isEmpty())
        above = double(float(_magnificationSteps.last()));
    return action == HVMagnifyActionZoomIn ? above : below;
}

void HVScrollViewController::post(const QString &name) const
{
    platform::NotificationCenter::defaultCenter().post(name, static_cast<const void *>(_scrollView.data()));
}

void HVScrollViewController::beginMagnifying()
{
    _isAnimating = true;
    post(Magnify::NSScrollViewWillStartLiveMagnifyNotification);
}

void HVScrollViewController::endMagnifying()
{
    // Cleared before posting, so an observer that asks for the current magnification gets the
    // view's value and not the target.
    _isAnimating = false;
    post(Magnify::NSScrollViewDidEndLiveMagnifyNotification);
}

void HVScrollViewController::beginSmartMagnifying()
{
    _isAnimating = true;
    post(Magnify::NSScrollViewWillStartSmartMagnifyNotification);
}

void HVScrollViewController::endSmartMagnifying()
{
    _isAnimating = false;
    post(Magnify::NSScrollViewWillEndSmartMagnifyNotification);
}

void HVScrollViewController::lifeSmartMagnify(const std::function<void()> &block)
{
    beginSmartMagnifying();
    // The block is stored in this object and can be copied out of it, so it refers to the
    // controller weakly and does nothing once the controller is gone.
    QPointer<HVScrollViewController> weakSelf = this;
    _completionBlock = [weakSelf]() {
        if (weakSelf)
            weakSelf->endSmartMagnifying();
    };
    if (block)
        block();
}

void HVScrollViewController::commitLifeMagnifyDidEnd()
{
    // Only systems whose smart magnification ends through the end-magnifying step use this; on
    // this platform the gesture steps end it.
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("NSFoundationVersionNumber < 1100.00")));
    if (_completionBlock) {
        // Moved out and cleared before it runs, so that a new block set by the completion survives
        // and a second call finds nothing to run.
        const std::function<void()> completion = std::move(_completionBlock);
        _completionBlock = nullptr;
        completion();
    }
}

void HVScrollViewController::resetMagnificationAnimation()
{
    _animationMagnification = -1.0;
    _targetMagnification = -1.0;
    _targetActionBlock = nullptr;
}
