#pragma once

#include "HVArrayControllerObservationHelper.h"
#include "HVKeyHashing.h"
#include "HVKeyValueObserver.h"

#include "Platform/AppKit/ArrayController.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TBDelayedPerformer;

// The kit's array controller: the platform's content, arrangement and selection, plus
// observations of key paths on every content object that follow the content as it changes,
// a filter block and custom sort descriptors in the arrangement, removal of the selection
// together with a model change, and blocks run in one batch shortly after they were queued.
// Used on the main thread; its owner disposes it.
class HVArrayController : public platform::ArrayController
{
public:
    using ObservationBlock = HVKeyValueObserver::Block;
    using FilterBlock = std::function<bool(const platform::ObjectPtr &object)>;
    using ModelMutationBlock = std::function<void(const platform::ObjectList &removedObjects)>;
    using DelayedBlock = std::function<void()>;

    explicit HVArrayController(const std::optional<platform::ObjectList> &content = std::nullopt);
    ~HVArrayController() override;

    void initValues();
    // Makes the observed set and the observer list when they are missing.
    void ensureValues();

    // ---- Content: the platform's change, then the observations follow ----

    void setContent(const std::optional<platform::ObjectList> &content) override;
    void addObject(const platform::ObjectPtr &object) override;
    void addObjects(const platform::ObjectList &objects) override;
    void removeObject(const platform::ObjectPtr &object) override;
    void removeObjects(const platform::ObjectList &objects) override;
    void insertObject(const platform::ObjectPtr &object, qsizetype index) override;
    void insertObjects(const platform::ObjectList &objects, const platform::IndexList &indexes) override;
    void removeObjectAtArrangedObjectIndex(qsizetype index) override;
    void removeObjectsAtArrangedObjectIndexes(const platform::IndexList &indexes) override;
    // The content becomes nil.
    void removeAllObjects();
    // The same objects in another order (the caller vouches for that): the observations of
    // the content objects stay as they are, where setContent would compare the whole content.
    void setRearrangedContent(const platform::ObjectList &content);

    // The platform's arrangement, the filter predicate once more, the filter block, then the
    // custom sort descriptors (or else the platform's).
    platform::ObjectList arrangeObjects(const platform::ObjectList &objects) override;

    // Moves the selection to the arranged object before the selected ones, calls the block with
    // the selected objects (the owner removes them from its model there), removes them, and
    // selects that object again, or else the first arranged object. Answers NO, doing nothing,
    // when nothing is selected.
    bool removeSelectedObjectsWithModelMutationBlock(const ModelMutationBlock &block);

    // ---- Observations of content objects ----

    // The observer is an identity; the block gets (object, key path, old value, new value) with
    // the trigger bits of HVKeyValueObserver.
    void addObserverContentObjectKeyPath(const void *observer, const QString &keyPath, quint64 trigger,
                                         ObservationBlock block);
    void addObserverContentObjectKeyPaths(const void *observer, const QStringList &keyPaths, quint64 trigger,
                                          const ObservationBlock &block);
    void removeObserverContentObjectKeyPath(const void *observer, const QString &keyPath);
    void stopObservingAllObjectsForObserver(const void *observer);
    std::shared_ptr<HVArrayControllerObservationHelper> helperForObserver(const void *observer,
                                                                          const QString &keyPath) const;

    void updateForContentChange();
    bool observedObjectsInStep() const;
    // False when only a whole comparison can tell; the caller then makes it.
    bool updateForAddedObject(const platform::ObjectPtr &object, quint64 observedVersion);
    bool updateForRemovedObject(const platform::ObjectPtr &object, quint64 observedVersion);
    void updateObservationWithRemovedObjects(const platform::ObjectList &removedObjects,
                                             const platform::ObjectList &newObjects);
    void disposeObservedObjectsObservers();
    void validateObjectClassForObjects(const platform::ObjectList &objects);

    // ---- Delayed blocks ----

    // Queues the block; the first block of a batch starts the 0.1 s wait for the batch.
    void performDelayed(DelayedBlock block);
    void performDelayedBlocks();

    void dispose();
    bool isDisposed() const { return _disposed; }

    bool hasSelection() const { return !selectionIndexes().isEmpty(); }
    bool isSingleSelection() const { return selectionIndexes().size() == 1; }

    // Setting these does not rearrange; the owner calls rearrangeObjects().
    const std::optional<QList<platform::SortDescriptor>> &customSortDescriptors() const { return _customSortDescriptors; }
    void setCustomSortDescriptors(const std::optional<QList<platform::SortDescriptor>> &descriptors)
    {
        _customSortDescriptors = descriptors;
    }
    const FilterBlock &filterBlock() const { return _filterBlock; }
    void setFilterBlock(FilterBlock block) { _filterBlock = std::move(block); }

    // The content objects that the observations currently cover.
    platform::ObjectList observedObjects() const;
    QList<std::shared_ptr<HVArrayControllerObservationHelper>> observedObjectsObservers() const
    {
        return _observedObjectsObservers.value_or(QList<std::shared_ptr<HVArrayControllerObservationHelper>>());
    }

private:
    bool _disposed = false;
    std::optional<HVSet<platform::ObjectPtr>> _observedObjects;
    // The content version the observed set was last brought in line with; 0 when it is not.
    quint64 _observedContentVersion = 0;
    std::optional<QList<std::shared_ptr<HVArrayControllerObservationHelper>>> _observedObjectsObservers;
    std::optional<QList<DelayedBlock>> _delayedBlocks;
    std::shared_ptr<TBDelayedPerformer> _delayedPerformer;
    std::optional<QList<platform::SortDescriptor>> _customSortDescriptors;
    FilterBlock _filterBlock;
};
