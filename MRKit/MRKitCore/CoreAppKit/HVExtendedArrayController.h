#pragma once

#include "HVArrayController.h"
#include "HVExtendedArrayControllerDelegate.h"

#include <QString>

#include <memory>
#include <optional>

class HVDispatchTimer;

// The array controller of a document's way points, sections and routes, of the browsers and
// of the diary. Beside the kit controller's filters it hides arranged objects by a filter on one
// key path, given as a predicate text, and by asking a delegate about each object.
//
// A filter change does not rearrange at once: the rearrangement waits 0.1 s, so that a burst of
// changes costs one rearrangement, made with the filter as it stands when the wait ends.
// Main thread only.
class HVExtendedArrayController : public HVArrayController
{
public:
    // The only predicate text the filter understands: the value is a string that is not empty.
    static inline const QString NotEmptyPredicate = QStringLiteral("not Empty");
    static constexpr double RearrangeDelay = 0.1;

    explicit HVExtendedArrayController(const std::optional<platform::ObjectList> &content = std::nullopt);
    ~HVExtendedArrayController() override;

    // Nothing happens when both equal the stored ones; otherwise both are kept and a
    // rearrangement is scheduled. A null or empty predicate means no filter.
    void setFilterForKeyPath(const QString &keyPath, const QString &predicate);
    const QString &predicateKeyPath() const { return _predicateKeyPath; }
    const QString &predicate() const { return _predicate; }

    // Schedules the deferred rearrangement unless one is pending.
    void invalidateArragedObjects();
    void resetNeedsUpdateArrangedObjectsPerformer();
    bool needsUpdateArrangedObjects() const { return _needsUpdateArrangedObjectsPerformer != nullptr; }

    // The kit controller's arrangement without the objects the filter or the delegate hide;
    // nothing once the controller is disposed.
    platform::ObjectList arrangeObjects(const platform::ObjectList &objects) override;

    // Whether the delegate answers the display question, asked once, when a delegate is first
    // there, and kept for the life of the controller.
    bool delegateRespondsTo_shouldDisplayObject();

    std::shared_ptr<HVExtendedArrayControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<HVExtendedArrayControllerDelegate> &delegate) { _delegate = delegate; }

private:
    // Whether the object passes the key-path filter.
    bool passesPredicate(const platform::ObjectPtr &object) const;

    QString _predicateKeyPath;
    QString _predicate;
    std::shared_ptr<HVDispatchTimer> _needsUpdateArrangedObjectsPerformer;
    std::optional<bool> _delegateRespondsTo_shouldDisplayObject;
    std::weak_ptr<HVExtendedArrayControllerDelegate> _delegate;
};
