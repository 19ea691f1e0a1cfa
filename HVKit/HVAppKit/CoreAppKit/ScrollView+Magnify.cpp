/*
 * Gives a magnifying scroll view stepped, fitted and smart magnification through a controller
 * attached to it as a property. The functions that change or bracket a magnification fetch that
 * controller first and do nothing for a null scroll view. Direct changes run between the
 * controller's begin and end calls, while smart magnification is passed to it as a block. The two
 * limit checks read the scroll view alone.
 */
#include "ScrollView+Magnify.h"

#include "HVDebug.h"
#include "HVGeometry.h"
#include "HVMagnifyingScrollView.h"

#include <QVariant>

namespace Magnify {

const QString NSScrollViewWillStartLiveMagnifyNotification =
    QStringLiteral("NSScrollViewWillStartLiveMagnifyNotification");
const QString NSScrollViewDidEndLiveMagnifyNotification = QStringLiteral("NSScrollViewDidEndLiveMagnifyNotification");
const QString NSScrollViewWillStartSmartMagnifyNotification =
    QStringLiteral("NSScrollViewWillStartSmartMagnifyNotification");
const QString NSScrollViewWillEndSmartMagnifyNotification =
    QStringLiteral("NSScrollViewWillEndSmartMagnifyNotification");

// Finds the scroll view's controller or makes it on first use, so even reading the steps can
// create one. Later calls get the same object back, which keeps its state shared between all the
// functions here.
HVScrollViewController *controller(HVMagnifyingScrollView *scrollView)
{
    if (!scrollView)
        return nullptr;
    if (auto *existing = qobject_cast<HVScrollViewController *>(
            scrollView->property(kScrollViewControllerKey).value<QObject *>()))
        return existing;
    auto *made = new HVScrollViewController(scrollView);
    // Stored as a plain QObject pointer, the type the lookup above reads before casting it down.
    scrollView->setProperty(kScrollViewControllerKey, QVariant::fromValue(static_cast<QObject *>(made)));
    return made;
}

QList<double> magnificationSteps(HVMagnifyingScrollView *scrollView)
{
    HVScrollViewController *own = controller(scrollView);
    return own ? own->magnificationSteps() : QList<double>();
}

void setMagnificationSteps(HVMagnifyingScrollView *scrollView, const QList<double> &steps)
{
    if (HVScrollViewController *own = controller(scrollView))
        own->setMagnificationSteps(steps);
}

// The comparison is strict: with a maximum of 4, a magnification of 3 may still grow and one of 4
// may not. A null scroll view answers false.
bool mayMagnifyIn(const HVMagnifyingScrollView *scrollView)
{
    return scrollView && scrollView->magnification() < scrollView->maxMagnification();
}

bool mayMagnifyOut(const HVMagnifyingScrollView *scrollView)
{
    return scrollView && scrollView->magnification() > scrollView->minMagnification();
}

double nextMagnificationStepForAction(HVMagnifyingScrollView *scrollView, unsigned action)
{
    HVScrollViewController *own = controller(scrollView);
    // Without a scroll view the answer is 1.0, a neutral factor.
    return own ? own->nextMagnificationStepForAction(action) : 1.0;
}

void performMagnifyAction(HVMagnifyingScrollView *scrollView, unsigned action, const QPointF &centerPoint)
{
    if (!CGPointIsValid(CGPoint{centerPoint.x(), centerPoint.y()}))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("CGPointIsValid(centerPoint)")));
    HVScrollViewController *own = controller(scrollView);
    if (!own)
        return;
    // The step is worked out before magnifying begins, from the state the action found.
    const double step = own->nextMagnificationStepForAction(action);
    own->beginMagnifying();
    scrollView->setMagnificationCenteredAtPoint(step, centerPoint);
    own->endMagnifying();
}

void performMagnifyToFitRect(HVMagnifyingScrollView *scrollView, const QRectF &rect)
{
    HVScrollViewController *own = controller(scrollView);
    if (!own)
        return;
    own->beginMagnifying();
    scrollView->magnifyToFitRect(rect);
    own->endMagnifying();
}

void liveSmartMagnifyToRect(HVMagnifyingScrollView *scrollView, const QRectF &rect, const QPointF &center,
    bool animate)
{
    HVScrollViewController *own = controller(scrollView);
    if (!own)
        return;
    // The block holds a guarded pointer and copies of its arguments, so it does nothing if the
    // scroll view is gone by the time it runs.
    QPointer<HVMagnifyingScrollView> view = scrollView;
    own->lifeSmartMagnify([view, rect, center, animate]() {
        if (view)
            view->smartMagnifyToRect(rect, center, animate);
    });
}

void hv_magnifyToFitRect(HVMagnifyingScrollView *, const QRectF &, bool)
{
}

void hv_beginMagnifying(HVMagnifyingScrollView *scrollView)
{
    if (HVScrollViewController *own = controller(scrollView))
        own->beginMagnifying();
}

void hv_endMagnifying(HVMagnifyingScrollView *scrollView)
{
    if (HVScrollViewController *own = controller(scrollView))
        own->endMagnifying();
}

// The gesture pair drives the controller's smart magnifying, unlike hv_beginMagnifying() and
// hv_endMagnifying(), so a begin from one pair needs the end from the same pair.
void hv_beginMagnifyGesture(HVMagnifyingScrollView *scrollView)
{
    if (HVScrollViewController *own = controller(scrollView))
        own->beginSmartMagnifying();
}

void hv_endMagnifyGesture(HVMagnifyingScrollView *scrollView)
{
    if (HVScrollViewController *own = controller(scrollView))
        own->endSmartMagnifying();
}

} // namespace Magnify
