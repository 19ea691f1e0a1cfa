/*
 * Lets the left mouse button drag a draggable annotation view across the map. A press on such a
 * view only arms the recognizer; the drag begins once the pointer moves past the slop distance or
 * the hold interval runs out, then reports changes until a release ends it or Escape cancels it.
 * Events before the drag begins are not consumed, so other handlers still see them.
 */
#include "Platform/MapKit/AnnotationDragGestureRecognizer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/MapView.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace platform {

AnnotationDragGestureRecognizer::AnnotationDragGestureRecognizer(MapView *mapView)
    : GestureRecognizer(mapView)
    , _mapView(mapView)
{
}

bool AnnotationDragGestureRecognizer::isKindOfClassNamed(const QString &name) const
{
    return name == ClassName || GestureRecognizer::isKindOfClassNamed(name);
}

bool AnnotationDragGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view() || !isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        AnnotationView *hit = _mapView->annotationViewAtPoint(mouse->position());
        // Counted on each left press, hit or not, so a hold timer left from an earlier press no
        // longer matches.
        ++_pressSerial;
        if (!hit || !hit->isDraggable() || hit->isHidden()) {
            _pressed = false;
            return false;
        }
        _pressed = true;
        _annotationView = hit;
        _pressLocation = mouse->position();
        setLocation(_pressLocation);
        // Held long enough without moving, the press begins the drag.
        QPointer<AnnotationDragGestureRecognizer> guard(this);
        // If this press takes serial 5, its release makes it 6 and the next press 7; the first
        // timer then compares 5 with 7 and does nothing, although _pressed is true again.
        const std::uint64_t serial = _pressSerial;
        DispatchQueue::main()->after(DispatchTime::afterSeconds(HoldInterval), [guard, serial] {
            if (guard && guard->_pressed && guard->_pressSerial == serial && guard->state() == State::Possible)
                guard->begin();
        });
        return false;
    }
    case QEvent::MouseMove: {
        if (!_pressed)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        setLocation(mouse->position());
        if (state() == State::Possible) {
            const QPointF moved = mouse->position() - _pressLocation;
            // Straight-line distance: 3 across and 4 down count as 5. A move of exactly
            // SlopDistance does not begin the drag yet.
            if (std::hypot(moved.x(), moved.y()) <= SlopDistance)
                return false;
            begin();
            return true;
        }
        setState(State::Changed);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !_pressed)
            return false;
        _pressed = false;
        ++_pressSerial;
        setLocation(mouse->position());
        if (state() == State::Began || state() == State::Changed) {
            setState(State::Ended);
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && (state() == State::Began || state() == State::Changed)) {
            // With the press forgotten, later moves and the button's release pass through without
            // touching the cancelled drag.
            _pressed = false;
            ++_pressSerial;
            setState(State::Cancelled);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void AnnotationDragGestureRecognizer::begin()
{
    setState(State::Began);
}

} // namespace platform
