#include "MRModelController.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "Object+MRKitLegacy.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <memory>

namespace {

// The queue waits this long after its first entry, so a burst of changes costs one announcement.
constexpr double changeNotificationDelay = 1.0;

// Malformed entries are the caller's fault: report and raise, leaving the queue as it is.
[[noreturn]] void entryAssertionFailure(const char *function, int line, const QString &text)
{
    platform::AssertionHandler::current().handleFailure(QString::fromUtf8(function), QString(), QStringLiteral(__FILE__),
                                                        line, text);
    Q_UNREACHABLE();
}

// Whether two contexts name the same change: objects by their own equality, other values by
// the platform's value equality.
bool answersIsEqual(const QVariant &context)
{
    return platform::isObject(context) || platform::isList(context) || context.metaType().isEqualityComparable();
}

// Sets the value and registers the setting of the value it replaces, which goes through
// undoableSetValue again, so undo and redo alternate. An old value of nil, which the public
// operation refuses, is restored here directly.
void setValueRegisteringUndo(MRModelController &controller, const QVariant &value, const QString &keyPath,
                             const platform::ObjectPtr &object)
{
    const QVariant oldValue = object->valueForKeyPath(keyPath);
    platform::UndoManager *undoManager = controller.undoManager();
    if (undoManager && undoManager->isUndoRegistrationEnabled()) {
        const std::weak_ptr<platform::Object> weakController = controller.weak_from_this();
        undoManager->prepareWithInvocationTarget(&controller).record([weakController, oldValue, keyPath, object] {
            const auto owner = std::static_pointer_cast<MRModelController>(weakController.lock());
            if (!owner)
                return;
            if (oldValue.isValid())
                owner->undoableSetValue(oldValue, keyPath, object);
            else
                setValueRegisteringUndo(*owner, oldValue, keyPath, object);
        });
    }
    object->setValueForKeyPath(value, keyPath);
}

} // namespace

void MRModelController::appendToChangeNotificationQueue(const MRChangeNotificationEntry &entry)
{
    const platform::ObjectPtr target = platform::objectFromVariant(entry.value(MRChangeNotificationTargetKey));
    if (!target)
        entryAssertionFailure(Q_FUNC_INFO, __LINE__, QStringLiteral("missing MRChangeNotificationTarget key"));
    const QVariant context = entry.value(MRChangeNotificationContextKey);
    if (!context.isValid())
        entryAssertionFailure(Q_FUNC_INFO, __LINE__, QStringLiteral("missing MRChangeNotificationContext key"));
    if (!answersIsEqual(context))
        entryAssertionFailure(Q_FUNC_INFO, __LINE__,
                              QStringLiteral("no responder isEqual: for MRChangeNotificationContext"));
    ChangeEntry change{target, context, entry.value(MRChangeNotificationCallerMethodKey).toString()};
    // A pending announcement of the same change is replaced where it stands, so the order of
    // first queuing holds and the scheduled flush is not postponed.
    for (ChangeEntry &queued : _changeNotificationQueue) {
        if (queued.target == target && platform::isEqual(queued.context, context)) {
            queued = std::move(change);
            return;
        }
    }
    // The first entry schedules the flush; while entries wait, it is already scheduled (or, during
    // a flush, the running pass reaches the new entry).
    if (_changeNotificationQueue.isEmpty()) {
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("processChangeNotificationQueue"),
                                                         shared_from_this(), QVariant(), changeNotificationDelay);
    }
    _changeNotificationQueue.append(std::move(change));
}

void MRModelController::processChangeNotificationQueue()
{
    if (_changeNotificationQueue.isEmpty())
        return;
    // Emptied at the end even when an observer raises: entries left behind would never be
    // announced, since a queue that holds entries schedules no further flush.
    struct EmptyAtEnd
    {
        QList<ChangeEntry> &queue;
        ~EmptyAtEnd() { queue.clear(); }
    } emptyAtEnd{_changeNotificationQueue};
    // Observers may append while they hear a change: the count is read again on every step, and
    // the entry is copied since the list may grow under it.
    for (qsizetype i = 0; i < _changeNotificationQueue.size(); ++i) {
        const ChangeEntry entry = _changeNotificationQueue.at(i);
        MRKitLegacy::triggerChangeValueForKey(entry.target.get(), entry.context.toString());
    }
}

QList<MRChangeNotificationEntry> MRModelController::changeNotificationQueue() const
{
    QList<MRChangeNotificationEntry> entries;
    entries.reserve(_changeNotificationQueue.size());
    for (const ChangeEntry &entry : _changeNotificationQueue) {
        entries.append({{MRChangeNotificationTargetKey, QVariant::fromValue(entry.target)},
                        {MRChangeNotificationContextKey, entry.context},
                        {MRChangeNotificationCallerMethodKey, entry.callerMethod}});
    }
    return entries;
}

void MRModelController::undoableSetValue(const QVariant &value, const QString &keyPath,
                                         const std::shared_ptr<platform::Object> &object)
{
    if (!HVAssertNotNil(object) || !HVAssertNotNil(keyPath) || !HVAssertNotNil(value))
        return;
    // Elements of the network are edited only while they belong to this model.
    if (const auto *wayPoint = dynamic_cast<const MRWayPoint *>(object.get())) {
        if (!HVAssert(containsWayPoint(wayPoint)))
            return;
    } else if (const auto *section = dynamic_cast<const MRSection *>(object.get())) {
        if (!HVAssert(containsSection(section)))
            return;
    } else if (const auto *route = dynamic_cast<const MRRoute *>(object.get())) {
        if (!HVAssert(containsRoute(route)))
            return;
    }
    setValueRegisteringUndo(*this, value, keyPath, object);
}
