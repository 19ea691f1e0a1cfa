/*
 * Narrows the base controller's arrangement by a key-path filter and by an optional question to
 * the delegate. A filter change is stored at once but takes effect through a one-shot timer that
 * calls rearrangeObjects(). The arrangeObjects() override then filters the base class's result and
 * keeps its order.
 */
#include "HVExtendedArrayController.h"

#include "HVDispatchTimer.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVExtendedArrayControllerFile {

const auto registration = platform::ClassRegistration<HVExtendedArrayController, HVArrayController>(
    QStringLiteral("HVExtendedArrayController"));

// Nil and the empty text are told apart, as the stored filter keeps whichever it was given.
bool sameText(const QString &a, const QString &b)
{
    // Qt's == treats a null and an empty QString as equal, so going from null to "" counts as a
    // change only through the second test.
    return a == b && a.isNull() == b.isNull();
}

} // namespace HVExtendedArrayControllerFile

HVExtendedArrayController::HVExtendedArrayController(const std::optional<platform::ObjectList> &content)
    : HVArrayController(content)
{
}

HVExtendedArrayController::~HVExtendedArrayController()
{
    // A rearrangement still waiting must not reach a controller that is gone.
    resetNeedsUpdateArrangedObjectsPerformer();
}

void HVExtendedArrayController::setFilterForKeyPath(const QString &keyPath, const QString &predicate)
{
    using namespace HVExtendedArrayControllerFile;
    if (sameText(keyPath, _predicateKeyPath) && sameText(predicate, _predicate))
        return;
    _predicateKeyPath = keyPath;
    _predicate = predicate;
    invalidateArragedObjects();
}

void HVExtendedArrayController::invalidateArragedObjects()
{
    // A pending timer is not restarted: calls at 0, 0.05 and 0.09 s lead to one rearrangement, due
    // 0.1 s after the first call.
    if (_needsUpdateArrangedObjectsPerformer)
        return;
    // The destructor disposes the timer, so the block never runs for a controller that is gone.
    _needsUpdateArrangedObjectsPerformer = HVDispatchTimer::scheduleWithDelay(RearrangeDelay, [this] {
        // Cleared before the rearrangement, so that an invalidation made during it schedules a new
        // timer instead of being dropped as already pending.
        resetNeedsUpdateArrangedObjectsPerformer();
        rearrangeObjects();
    });
}

void HVExtendedArrayController::resetNeedsUpdateArrangedObjectsPerformer()
{
    // The member is emptied before the timer is disposed, so a repeated call finds nothing left to
    // do.
    if (auto timer = std::exchange(_needsUpdateArrangedObjectsPerformer, nullptr))
        timer->dispose();
}

bool HVExtendedArrayController::passesPredicate(const platform::ObjectPtr &object) const
{
    if (_predicate.isEmpty())
        return true;
    // Any other predicate text hides the object, and so does a null object once a predicate is
    // set.
    if (_predicate != NotEmptyPredicate || !object)
        return false;
    const QVariant value = object->valueForKeyPath(_predicateKeyPath);
    // The type counts as well as the content: "a" passes, while "" and the number 5 do not.
    return value.metaType().id() == QMetaType::QString && !value.toString().isEmpty();
}

platform::ObjectList HVExtendedArrayController::arrangeObjects(const platform::ObjectList &objects)
{
    if (isDisposed())
        return {};
    const platform::ObjectList arranged = HVArrayController::arrangeObjects(objects);
    const bool asksDelegate = delegateRespondsTo_shouldDisplayObject();
    if (_predicate.isEmpty() && !asksDelegate)
        return arranged;

    platform::ObjectList kept;
    kept.reserve(arranged.size());
    for (const auto &object : arranged) {
        // The filter comes first, so the delegate is not asked about objects it has already
        // hidden.
        if (!passesPredicate(object))
            continue;
        if (asksDelegate) {
            // A delegate that has gone away shows nothing.
            const auto delegate = _delegate.lock();
            if (!delegate || !delegate->arrayControllerShouldDisplayObject(this, object))
                continue;
        }
        kept.append(object);
    }
    return kept;
}

bool HVExtendedArrayController::delegateRespondsTo_shouldDisplayObject()
{
    // Without a delegate the answer stays unset and reads as false, so a delegate set later is
    // still asked.
    if (!_delegateRespondsTo_shouldDisplayObject) {
        if (const auto delegate = _delegate.lock())
            _delegateRespondsTo_shouldDisplayObject = delegate->respondsToShouldDisplayObject();
    }
    return _delegateRespondsTo_shouldDisplayObject.value_or(false);
}
