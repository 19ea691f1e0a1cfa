#pragma once

#include "Platform/Location/Location.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Something a map view marks at a coordinate with an annotation view.
class Annotation
{
public:
    // Told when the annotation's coordinate changed, so a view showing it moves its mark.
    using CoordinateObserver = std::function<void()>;

    virtual ~Annotation() = default;

    virtual LocationCoordinate2D coordinate() const = 0;
    virtual QString title() const { return {}; }
    virtual QString subtitle() const { return {}; }
    // Draggable annotations take the coordinate their view was dropped at; others ignore it.
    virtual void setCoordinate(LocationCoordinate2D) {}

    // The map view that shows the annotation sets this while it does.
    void setCoordinateObserver(CoordinateObserver observer)
    {
        std::lock_guard lock(_observerMutex);
        _coordinateObserver = std::move(observer);
    }

protected:
    // Subclasses call this after their coordinate changed.
    void coordinateDidChange() const
    {
        CoordinateObserver observer;
        {
            std::lock_guard lock(_observerMutex);
            observer = _coordinateObserver;
        }
        if (observer)
            observer();
    }

private:
    mutable std::mutex _observerMutex;
    CoordinateObserver _coordinateObserver;
};

using AnnotationPtr = std::shared_ptr<Annotation>;

} // namespace platform
