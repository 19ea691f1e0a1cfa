/*
 * Carries a pin under a hidden cursor and reports where it was put down. Either a new pin is
 * pulled out at a view point, with a view made just for the carrying, or a pin already on the map
 * is picked up; _draggedAnnotation is set in the second case only. Both starts meet in
 * startWithView(), updates move the view, and commit() or cancel() ends the gesture: the
 * completion block is taken out, reset() cleans up, then the block runs. Callbacks hold the
 * operation weakly, so it needs a shared owner.
 */
#include "MVPinAnnotationDragOutOperation.h"

#include "HVDebug.h"
#include "MVMapView.h"
#include "MVPinAnnotation.h"
#include "MVPinAnnotationView.h"
#include "UXShape.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace {

// Hands the application's left-button drags and the release to the map view while a pin is
// carried from elsewhere (a drag that began outside the map), and stops at the release.
class DragEventFilter : public QObject
{
public:
    DragEventFilter(MVMapView *mapView, std::function<void()> released)
        : _mapView(mapView)
        , _released(std::move(released))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release names its button, which is no longer among the held ones; a move names no
        // button, so the held ones are tested instead.
        const bool release = type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton;
        const bool drag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton);
        if (!_mapView || (!release && !drag) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Events for the map view itself reach it anyway; only those meant elsewhere are
        // handed over, in the map view's coordinates.
        if (widget == _mapView || _mapView->isAncestorOf(widget) || !widget->isWindow()) {
            // A release over the map still ends the filtering, though the event itself passes
            // through untouched.
            if (release && (widget == _mapView || _mapView->isAncestorOf(widget)))
                finish();
            return false;
        }
        const QPointF local = _mapView->mapFromGlobal(mouse->globalPosition());
        QMouseEvent forwarded(type, local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                              mouse->modifiers());
        // The sent event goes through this same filter again with the map view as receiver and
        // gets false above, so it isn't forwarded in a loop. For a release, that inner pass
        // already calls finish() before the map view handles the event, and the call below then
        // does nothing.
        QCoreApplication::sendEvent(_mapView, &forwarded);
        if (release)
            finish();
        return true;
    }

private:
    void finish()
    {
        if (auto released = std::exchange(_released, nullptr))
            released();
    }

    QPointer<MVMapView> _mapView;
    std::function<void()> _released;
};

} // namespace

MVPinAnnotationDragOutOperation::MVPinAnnotationDragOutOperation(MVMapView *mapView)
    : _mapView(mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for mapView != nil"));
}

MVPinAnnotationDragOutOperation::~MVPinAnnotationDragOutOperation()
{
    // An operation dropped without commit() or cancel() still has to give back the event filter
    // and the cursor.
    stopProcessingDragEvents();
    if (_cursorHidden)
        QGuiApplication::restoreOverrideCursor();
}

std::shared_ptr<MVPinAnnotationDragOutOperation> MVPinAnnotationDragOutOperation::operationWithMapView(MVMapView *mapView)
{
    return std::make_shared<MVPinAnnotationDragOutOperation>(mapView);
}

void MVPinAnnotationDragOutOperation::startFromViewPoint(CGPoint viewPoint, std::uint64_t annotationType,
                                                         CompletionBlock completionHandler)
{
    MVPinAnnotationView *view = nullptr;
    if (_mapView) {
        const auto pin = MVPinAnnotation::annotationWithType(annotationType, _mapView->convertViewPointToCoordinate(viewPoint));
        view = qobject_cast<MVPinAnnotationView *>(pin->createAnnotationViewForMapView(_mapView));
        if (view) {
            view->setDragState(platform::AnnotationView::DragState::Starting, false);
            // Not an annotation of the map: a view over it that the gesture carries.
            view->setParent(_mapView);
            // Qt hides a widget when its parent is set, so it has to be shown afterwards.
            view->show();
            view->raise();
        }
    }
    startWithView(view, viewPoint, std::move(completionHandler));
}

void MVPinAnnotationDragOutOperation::startWithAnnotation(const std::shared_ptr<MVPinAnnotation> &transitPin,
                                                          CompletionBlock completionHandler)
{
    if (!transitPin)
        HVDebugBreak(QStringLiteral("#ensure failed for transitPin != nil"));
    if (!completionHandler)
        HVDebugBreak(QStringLiteral("#ensure failed for block != nil"));
    MVPinAnnotationView *view = nullptr;
    CGPoint start{};
    if (_mapView && transitPin) {
        view = qobject_cast<MVPinAnnotationView *>(_mapView->viewForAnnotation(transitPin.get()));
        // The gesture starts from the pin's own point rather than the cursor's, so a cancelled
        // drag can put the pin back where it stood.
        start = _mapView->convertCoordinateToViewPoint(transitPin->coordinate());
    }
    _draggedAnnotation = transitPin;
    startWithView(view, start, std::move(completionHandler));
}

void MVPinAnnotationDragOutOperation::startWithView(MVPinAnnotationView *view, CGPoint viewPoint,
                                                    CompletionBlock completionHandler)
{
    if (!view)
        HVDebugBreak(QStringLiteral("#ensure failed for annotationView != nil"));
    if (!completionHandler)
        HVDebugBreak(QStringLiteral("#ensure failed for block != nil"));
    _completionBlock = std::move(completionHandler);
    _draggedAnnotationView = view;
    _initialViewPoint = viewPoint;
    _lastUpdatePoint = viewPoint;
    // Left void until the first update: movement is measured from the first reported point, so a
    // gap between the start point and the cursor doesn't count as a move.
    _firstUpdatePoint = CGPointVoid;
    if (view)
        view->moveTo(viewPoint, MVPinAnnotationView::AnimationLift);
    // Qt stacks override cursors, so one that is set needs one restore; the flag keeps the two
    // paired across repeated starts, reset() and the destructor.
    if (!_cursorHidden) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        _cursorHidden = true;
    }
    if (_observesDragEvents)
        processDragEvents();
}

void MVPinAnnotationDragOutOperation::processDragEvents()
{
    if (_dragEventFilter || !_mapView)
        return;
    // The operation owns the filter, so a strong reference in the filter's callback would form a
    // cycle and keep both alive.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The release ends the poll (the map view's mouse handling commits the gesture); the filter
    // is taken away after the event it is filtering.
    _dragEventFilter = std::make_unique<DragEventFilter>(_mapView, [weakSelf] {
        QMetaObject::invokeMethod(
            qApp,
            [weakSelf] {
                if (auto self = std::static_pointer_cast<MVPinAnnotationDragOutOperation>(weakSelf.lock()))
                    self->stopProcessingDragEvents();
            },
            Qt::QueuedConnection);
    });
    qApp->installEventFilter(_dragEventFilter.get());
}

void MVPinAnnotationDragOutOperation::stopProcessingDragEvents()
{
    if (!_dragEventFilter)
        return;
    qApp->removeEventFilter(_dragEventFilter.get());
    _dragEventFilter.reset();
}

void MVPinAnnotationDragOutOperation::updateWithViewPoint(CGPoint viewPoint)
{
    _lastUpdatePoint = viewPoint;
    if (CGPointIsVoid(_firstUpdatePoint))
        _firstUpdatePoint = viewPoint;
    // Once true it stays true, even if the pointer comes back. From (100, 100) to (103, 104) the
    // distance is 5, which counts if SignificantMove is below 5.
    if (std::hypot(_lastUpdatePoint.x - _firstUpdatePoint.x, _lastUpdatePoint.y - _firstUpdatePoint.y) > SignificantMove)
        _didMoveSignificantly = true;
    if (_draggedAnnotationView)
        _draggedAnnotationView->moveTo(viewPoint, MVPinAnnotationView::AnimationLift);
}

CGPoint MVPinAnnotationDragOutOperation::dropPointWithViewPoint(CGPoint viewPoint) const
{
    if (!_draggedAnnotationView)
        return viewPoint;
    // The pin lands where its tip is, not at the carried view point: (200, 100) with a centre
    // offset of (8, -20) and a tip offset of (-8, 15) gives (200, 95).
    const QPointF offset = _draggedAnnotationView->centerOffset();
    const CGPoint tip = _draggedAnnotationView->pinTipOffset();
    return {viewPoint.x + offset.x() + tip.x, viewPoint.y + offset.y() + tip.y};
}

platform::LocationCoordinate2D MVPinAnnotationDragOutOperation::dropCoordinate() const
{
    // reset() clears the map view, so the coordinate has to be taken before it; afterwards the
    // answer is the invalid coordinate.
    if (!_mapView)
        return InvalidCoordinate;
    return _mapView->convertViewPointToCoordinate(dropPointWithViewPoint(_lastUpdatePoint));
}

MVPinAnnotationDragOutOperation::CompletionBlock MVPinAnnotationDragOutOperation::takeCompletion()
{
    // Emptying the field as the block is handed out lets it run at most once for a gesture, even
    // if cancel() follows commit().
    return std::exchange(_completionBlock, nullptr);
}

// Ends the gesture in one of three ways: a drag without a significant move counts as cancelled, a
// pin of the map reports its coordinate once its jump calls back, and a newly pulled-out pin
// reports at once.
void MVPinAnnotationDragOutOperation::commit()
{
    // A gesture already taken back has nothing left to put down.
    if (_cancelled)
        return;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    auto self = [weakSelf] { return std::static_pointer_cast<MVPinAnnotationDragOutOperation>(weakSelf.lock()); };
    if (!_didMoveSignificantly) {
        // Set before the drop, so that a second commit() in the meantime returns at once and
        // reset() puts a pin of the map back at its start.
        _cancelled = true;
        auto told = [self] {
            const auto op = self();
            if (!op)
                return;
            // Taken out before reset(), which would clear it, and run after it, so the block finds
            // the cursor restored and the gesture over.
            CompletionBlock completion = op->takeCompletion();
            op->reset();
            if (completion)
                completion(true, InvalidCoordinate);
        };
        if (_draggedAnnotationView)
            _draggedAnnotationView->dropWithCompletion(told);
        else
            told();
        return;
    }
    if (_draggedAnnotation) {
        auto landed = [self] {
            const auto op = self();
            if (!op)
                return;
            if (op->_disposed)
                HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(_disposed)")));
            const platform::LocationCoordinate2D coordinate = op->dropCoordinate();
            if (!op->_completionBlock)
                HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_completionBlock")));
            CompletionBlock completion = op->takeCompletion();
            op->reset();
            if (completion)
                completion(false, coordinate);
        };
        if (_draggedAnnotationView)
            _draggedAnnotationView->jumpWithCompletion(landed);
        else
            landed();
        return;
    }
    const platform::LocationCoordinate2D coordinate = dropCoordinate();
    if (!_completionBlock)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_completionBlock")));
    CompletionBlock completion = takeCompletion();
    reset();
    if (completion)
        completion(false, coordinate);
}

void MVPinAnnotationDragOutOperation::cancel()
{
    if (!_mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for _mapView != nil"));
    else if (_draggedAnnotationView)
        UXShapePoofAnimation(_mapView, _draggedAnnotationView->mapTo(_mapView, QRectF(_draggedAnnotationView->rect()).center()));
    // Has to precede reset(), which moves a pin of the map back to its start only when this is
    // set.
    _cancelled = true;
    CompletionBlock completion = takeCompletion();
    reset();
    if (completion)
        completion(true, InvalidCoordinate);
}

// Lets go of what the gesture held. The view of a pin of the map isn't deleted, and after a
// successful commit it stays where it was dropped.
void MVPinAnnotationDragOutOperation::reset()
{
    stopProcessingDragEvents();
    if (!_draggedAnnotation) {
        // The pulled-out pin was only carried: the caller makes the real one.
        if (_draggedAnnotationView) {
            _draggedAnnotationView->hide();
            _draggedAnnotationView->setParent(nullptr);
            // Deletion is deferred because reset() can run inside a callback from this very view,
            // as after a drop without a significant move.
            _draggedAnnotationView->deleteLater();
        }
        _draggedAnnotationView = nullptr;
    } else if (_cancelled && _draggedAnnotationView) {
        // Back on the ground first, so the pin stands on its start rather than hovering over it.
        _draggedAnnotationView->resetLiftAndAndAnimation();
        _draggedAnnotationView->moveTo(_initialViewPoint, MVPinAnnotationView::AnimationNone);
    }
    _mapView = nullptr;
    _completionBlock = nullptr;
    if (_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        _cursorHidden = false;
    }
}

void MVPinAnnotationDragOutOperation::dispose()
{
    // This discards a pending completion block without running it, so a gesture disposed of midway
    // reports nothing.
    reset();
    _disposed = true;
    HVObject::dispose();
}
