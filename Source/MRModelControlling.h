#pragma once

#include <QString>
#include <QVariant>

#include <exception>

class MRWayPoint;

namespace platform {
class Object;
class UndoManager;
} // namespace platform

// Kinds of model changes that elements report to their model controller.
using MRModelChange = int;
// A way point moved: the controller updates the sections that end at it and the routes through it.
inline constexpr MRModelChange MRModelWayPointLocationChange = 1000;
// The geometry of a section changed: the controller updates the distances of the routes using it.
inline constexpr MRModelChange MRModelSectionDistanceChange = 1001;

// What the elements of the route network ask of the document's model controller, which holds
// them. The model controller implements it; elements hold it without depending on the whole
// controller.
class MRModelControlling
{
public:
    virtual ~MRModelControlling() = default;

    // Bracket a change of an element that the controller propagates, synchronously.
    virtual void willChange(MRModelChange change, platform::Object *object, const QVariant &context) = 0;
    virtual void didChange(MRModelChange change, platform::Object *object, const QVariant &context) = 0;
    // Metres from the origin of the network to the way point.
    virtual double distanceToOriginForWayPoint(const MRWayPoint *wayPoint) const = 0;
    // The document's undo manager; nullptr when it has none.
    virtual platform::UndoManager *undoManager() const = 0;
    // Queues a change announcement of the key path with the target, sent when the controller
    // delivers its collected changes.
    virtual void appendChangeNotificationForKeyPath(const QString &keyPath, platform::Object *target) = 0;
    // An element found itself out of step with the model (the exception may be absent).
    virtual void handleModelChangeException(const std::exception_ptr &exception) = 0;
};
