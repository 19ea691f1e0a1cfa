/*
 * Scales a document widget inside a scroll area by resizing it and moving the scroll bars. Points
 * and rectangles are given in unscaled document coordinates; multiplying by the factor and
 * subtracting the scroll value gives the place in the viewport. Changes of the factor on a set
 * document go through setMagnificationCenteredAtPoint(), which applies the limits. Native gestures
 * are turned into such calls, bracketed by begin and end notifications to Magnify.
 */
#include "HVMagnifyingScrollView.h"

#include "ScrollView+Magnify.h"

#include <QNativeGestureEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace HVMagnifyingScrollViewDetail {

constexpr char kMagnificationProperty[] = "magnification";

} // namespace HVMagnifyingScrollViewDetail

using namespace HVMagnifyingScrollViewDetail;

HVMagnifyingScrollView::HVMagnifyingScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewport()->grabGesture(Qt::PinchGesture);
}

HVMagnifyingScrollView::~HVMagnifyingScrollView() = default;

void HVMagnifyingScrollView::setDocumentView(QWidget *documentView)
{
    setWidget(documentView);
    // The size at factor 1 is the base for every later resize, so rounding errors do not add up
    // over many zoom steps.
    _documentSize = documentView ? documentView->size() : QSize();
    _magnification = 1.0;
    if (documentView)
        documentView->setProperty(kMagnificationProperty, 1.0);
}

void HVMagnifyingScrollView::setMagnification(double magnification)
{
    // The middle of the viewport in document coordinates: scrolled by 100 in a viewport 400 wide
    // at factor 2, x is (100 + 200) / 2 = 150.
    const QPointF centre(
        (horizontalScrollBar()->value() + viewport()->width() / 2.0) / _magnification,
        (verticalScrollBar()->value() + viewport()->height() / 2.0) / _magnification);
    setMagnificationCenteredAtPoint(magnification, centre);
}

void HVMagnifyingScrollView::setMagnificationCenteredAtPoint(double magnification, const QPointF &point)
{
    // std::clamp needs its lower bound first; ordering the two limits here keeps that true even if
    // they were set the wrong way round.
    const double clamped = std::clamp(magnification, std::min(_minMagnification, _maxMagnification),
        std::max(_minMagnification, _maxMagnification));
    const double before = _magnification;
    // Where the point is on screen now, which it keeps.
    const QPointF onScreen(point.x() * before - horizontalScrollBar()->value(),
        point.y() * before - verticalScrollBar()->value());
    _magnification = clamped;
    if (QWidget *document = widget()) {
        document->setProperty(kMagnificationProperty, clamped);
        document->resize(int(std::lround(_documentSize.width() * clamped)),
            int(std::lround(_documentSize.height() * clamped)));
        // The ranges follow the new size now, not when the resize event arrives (which waits
        // while the view is not shown).
        horizontalScrollBar()->setRange(0, std::max(0, document->width() - viewport()->width()));
        verticalScrollBar()->setRange(0, std::max(0, document->height() - viewport()->height()));
        // The values follow the ranges, or they would be cut to the old ones. Point 150 at factor
        // 1 with scroll 50 is 100 on screen; at factor 2 the scroll becomes 300 - 100 = 200. Near
        // an edge the range cuts the value and the point shifts.
        horizontalScrollBar()->setValue(int(std::lround(point.x() * clamped - onScreen.x())));
        verticalScrollBar()->setValue(int(std::lround(point.y() * clamped - onScreen.y())));
        document->update();
    }
}

void HVMagnifyingScrollView::magnifyToFitRect(const QRectF &rect)
{
    // An empty rectangle has no fitting factor and would divide by zero, so the factor and scroll
    // position are left alone here.
    if (rect.width() <= 0 || rect.height() <= 0) {
        Magnify::hv_magnifyToFitRect(this, rect, false);
        return;
    }
    const QSize clip = viewport()->size();
    // The smaller ratio makes the whole rectangle visible: 200 x 100 in a 400 x 300 clip gives
    // min(2, 3) = 2.
    const double fit = std::min(clip.width() / rect.width(), clip.height() / rect.height());
    setMagnificationCenteredAtPoint(fit, rect.center());
    // The rectangle's centre moves to the centre of the clip view.
    horizontalScrollBar()->setValue(int(std::lround(rect.center().x() * _magnification - clip.width() / 2.0)));
    // The scroll position uses the factor after clamping, which can differ from the fit.
    verticalScrollBar()->setValue(int(std::lround(rect.center().y() * _magnification - clip.height() / 2.0)));
    Magnify::hv_magnifyToFitRect(this, rect, false);
}

void HVMagnifyingScrollView::smartMagnifyToRect(const QRectF &rect, const QPointF &center, bool animate)
{
    Q_UNUSED(animate);
    beginMagnifying();
    // Works as a toggle: any other factor goes back to 1, and only at exactly 1 is the rectangle
    // fitted.
    if (_magnification != 1.0)
        setMagnificationCenteredAtPoint(1.0, center);
    else
        magnifyToFitRect(rect);
    endMagnifying();
}

void HVMagnifyingScrollView::beginMagnifying()
{
    Magnify::hv_beginMagnifying(this);
}

void HVMagnifyingScrollView::endMagnifying()
{
    Magnify::hv_endMagnifying(this);
}

void HVMagnifyingScrollView::beginMagnifyGesture()
{
    Magnify::hv_beginMagnifyGesture(this);
}

void HVMagnifyingScrollView::endMagnifyGesture()
{
    Magnify::hv_endMagnifyGesture(this);
}

bool HVMagnifyingScrollView::event(QEvent *event)
{
    if (event->type() != QEvent::NativeGesture)
        return QScrollArea::event(event);
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    // The event's position is relative to this widget, while the scroll arithmetic needs it
    // relative to the viewport.
    const QPointF inViewport = viewport()->mapFrom(this, gesture->position());
    const QPointF inDocument((inViewport.x() + horizontalScrollBar()->value()) / _magnification,
        (inViewport.y() + verticalScrollBar()->value()) / _magnification);
    switch (gesture->gestureType()) {
    case Qt::ZoomNativeGesture:
        // The first step of a pinch opens it; the gesture's end closes it.
        if (!_magnifyGesture) {
            _magnifyGesture = true;
            beginMagnifyGesture();
            beginMagnifying();
        }
        // The value is a relative step, so steps multiply: 0.1 at factor 2 gives 2.2.
        setMagnificationCenteredAtPoint(_magnification * (1.0 + gesture->value()), inDocument);
        break;
    case Qt::EndNativeGesture:
        // An end without a zoom step before it, as after a rotation, closes nothing. The calls
        // close in the reverse order of opening.
        if (_magnifyGesture) {
            _magnifyGesture = false;
            endMagnifying();
            endMagnifyGesture();
        }
        break;
    case Qt::SmartZoomNativeGesture: {
        beginMagnifyGesture();
        // Around the point, a quarter of the clip view each way.
        const QSizeF around(viewport()->width() / (2.0 * _magnification), viewport()->height() / (2.0 * _magnification));
        // At factor 1 a 400 x 300 viewport gives a 200 x 150 rectangle, hence a fit of 2 before
        // the limits.
        smartMagnifyToRect(QRectF(inDocument - QPointF(around.width() / 2, around.height() / 2), around), inDocument,
            true);
        endMagnifyGesture();
        break;
    }
    default:
        break;
    }
    // Native gestures of other kinds are accepted too and do not reach the base class.
    event->accept();
    return true;
}
