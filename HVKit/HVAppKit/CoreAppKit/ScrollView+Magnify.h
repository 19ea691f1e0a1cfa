#pragma once

#include "HVScrollViewController.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class HVMagnifyingScrollView;

// Stepwise magnification of a scroll view and the uniform start and end notifications of every
// kind of magnification (all with the scroll view as the object). Main thread only.
namespace Magnify {

extern const QString NSScrollViewWillStartLiveMagnifyNotification;
extern const QString NSScrollViewDidEndLiveMagnifyNotification;
extern const QString NSScrollViewWillStartSmartMagnifyNotification;
extern const QString NSScrollViewWillEndSmartMagnifyNotification;

// The name under which the scroll view keeps its controller.
inline constexpr char kScrollViewControllerKey[] = "scrollViewController";

// The scroll view's controller, made on first use.
HVScrollViewController *controller(HVMagnifyingScrollView *scrollView);
QList<double> magnificationSteps(HVMagnifyingScrollView *scrollView);
void setMagnificationSteps(HVMagnifyingScrollView *scrollView, const QList<double> &steps);
bool mayMagnifyIn(const HVMagnifyingScrollView *scrollView);
bool mayMagnifyOut(const HVMagnifyingScrollView *scrollView);
double nextMagnificationStepForAction(HVMagnifyingScrollView *scrollView, unsigned action);

// Magnifies to the action's next step, keeping the document's point in place.
void performMagnifyAction(HVMagnifyingScrollView *scrollView, unsigned action, const QPointF &centerPoint);
void performMagnifyToFitRect(HVMagnifyingScrollView *scrollView, const QRectF &rect);
// A smart magnification, with its start and end reported through the controller.
void liveSmartMagnifyToRect(HVMagnifyingScrollView *scrollView, const QRectF &rect, const QPointF &center,
    bool animate);

// What the scroll view's own steps run after their own work.
void hv_magnifyToFitRect(HVMagnifyingScrollView *scrollView, const QRectF &rect, bool animate);
void hv_beginMagnifying(HVMagnifyingScrollView *scrollView);
void hv_endMagnifying(HVMagnifyingScrollView *scrollView);
void hv_beginMagnifyGesture(HVMagnifyingScrollView *scrollView);
void hv_endMagnifyGesture(HVMagnifyingScrollView *scrollView);

} // namespace Magnify
