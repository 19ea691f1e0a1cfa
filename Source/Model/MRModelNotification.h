#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <exception>

namespace platform {
class Object;
} // namespace platform

// Kinds of model changes that elements report to their model controller, compared by value.
using MRModelChange = int;
// A way point moved: the controller updates the sections that end at it and the routes through it.
inline constexpr MRModelChange MRModelWayPointLocationChange = 1000;
// The geometry of a section changed: the controller updates the distances of the routes using it.
inline constexpr MRModelChange MRModelSectionDistanceChange = 2006;

// An entry of the controller's deferred change queue: a dictionary under the keys below. The
// target is an object (platform::ObjectPtr, held strongly until the announcement), the context
// the key path to announce on it, and the caller method names who queued it, for diagnostics.
using MRChangeNotificationEntry = QVariantMap;
inline const QString MRChangeNotificationTargetKey = QStringLiteral("MRChangeNotificationTarget");
inline const QString MRChangeNotificationContextKey = QStringLiteral("MRChangeNotificationContext");
inline const QString MRChangeNotificationCallerMethodKey = QStringLiteral("MRChangeNotificationCallerMethod");

// How way points and sections report changes of their geometry to the controller that holds
// them, and how views queue announcements they postponed. Everything runs on the main thread.
class MRModelNotification
{
public:
    virtual ~MRModelNotification() = default;

    virtual bool shouldChange(MRModelChange change, platform::Object *object, const QVariant &context) = 0;
    // Bracket a change of an element that the controller propagates, synchronously.
    virtual void willChange(MRModelChange change, platform::Object *object, const QVariant &context) = 0;
    virtual void didChange(MRModelChange change, platform::Object *object, const QVariant &context) = 0;
    // Queues a change announcement, sent when the controller delivers its collected changes; an
    // entry for a target and context already queued takes that entry's place.
    virtual void appendToChangeNotificationQueue(const MRChangeNotificationEntry &entry) = 0;
    // Queues a change announcement of the key path with the target, sent when the controller
    // delivers its collected changes.
    virtual void appendChangeNotificationForKeyPath(const QString &keyPath, platform::Object *target) = 0;
    // An element found itself out of step with the model (the exception may be absent).
    virtual void handleModelChangeException(const std::exception_ptr &exception) = 0;
};
