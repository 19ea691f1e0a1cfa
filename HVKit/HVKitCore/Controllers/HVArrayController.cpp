/*
 * An array controller that lets observers watch key paths on the objects it holds, and that
 * collects blocks to run later in one batch. Content changes go to the base class first; then the
 * content is compared with the set of observed objects, and the observation helpers start on what
 * is new and stop on what is gone. The content version of the last comparison tells whether that
 * set is still in step, which lets single additions and removals skip the full comparison. Content
 * changes must come on the main queue. After dispose the content can still be changed, but
 * observations no longer follow it.
 */
#include "HVArrayController.h"

#include "HVDebug.h"
#include "HVKeyValueCollectionObserver.h"
#include "TBDelayedPerformer.h"
#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <QSet>

#include <algorithm>
#include <utility>

// A check reported with the given text in place of the C++ expression.
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

// Both selection flags are derived from selectedObjects, so a change of that key is also announced
// as a change of theirs.
const auto hvArrayControllerRegistration =
    platform::ClassRegistration<HVArrayController, platform::ArrayController>(QStringLiteral("HVArrayController"))
        .property(QStringLiteral("isDisposed"), &HVArrayController::isDisposed)
        .property(QStringLiteral("hasSelection"), &HVArrayController::hasSelection)
        .property(QStringLiteral("isSingleSelection"), &HVArrayController::isSingleSelection)
        .dependentKeys(QStringLiteral("hasSelection"), {QStringLiteral("selectedObjects")})
        .dependentKeys(QStringLiteral("isSingleSelection"), {QStringLiteral("selectedObjects")});

// The check of a key path argument, in the kit's own words.
const char *const EmptyKeyPathCheck =
    "#ensure failed for !((keyPath == ((void*)0) || keyPath == (NSString*)[NSNull null] || [keyPath isEqualToString:@\"\"]))";

// What the platform calls an empty key path: nil, the null object or the empty string.
bool isEmptyKeyPath(const QString &keyPath)
{
    return keyPath.isEmpty();
}

} // namespace

HVArrayController::HVArrayController(const std::optional<platform::ObjectList> &content)
{
    // The observed set must exist before the first content comes in, because the comparison works
    // against it.
    initValues();
    // The platform sets the initial content through setContent, so the observations cover it
    // from the start.
    if (content)
        setContent(content);
}

HVArrayController::~HVArrayController()
{
    // Only the observations and the timer are ended here; the content is not emptied as it is in
    // dispose().
    if (_observedObjectsObservers)
        for (const auto &helper : *_observedObjectsObservers)
            helper->dispose();
    if (_delayedPerformer)
        _delayedPerformer->dispose();
}

void HVArrayController::initValues()
{
    ensureValues();
}

// Can be called repeatedly: it fills in what is missing and leaves an existing set or helper list
// alone.
void HVArrayController::ensureValues()
{
    if (!_observedObjects)
        _observedObjects.emplace();
    if (!_observedObjectsObservers)
        _observedObjectsObservers.emplace();
}

// ---- Content ----

void HVArrayController::setContent(const std::optional<platform::ObjectList> &content)
{
    ensureValues();
    // The base comes first, since the comparison reads the content back from it.
    platform::ArrayController::setContent(content);
    updateForContentChange();
}

// For content that holds the same objects in another order. When the observed set was in step,
// only the new version is noted and no object is compared, so the caller must not pass added or
// missing objects here.
void HVArrayController::setRearrangedContent(const platform::ObjectList &content)
{
    ensureValues();
    const bool inStep = observedObjectsInStep();
    // Lists share their data when copied, so an equal data pointer below shows that the content is
    // still the very list passed in.
    platform::ArrayController::setContent(content);
    // Observers told of the new content may have changed it again: then only a whole
    // comparison is sure to be right.
    if (inStep && this->content() && this->content()->constData() == content.constData())
        _observedContentVersion = contentVersion();
    else
        updateForContentChange();
}

void HVArrayController::addObject(const platform::ObjectPtr &object)
{
    // The version is taken before the change, for afterwards the set can no longer be seen to have
    // been in step. 0 stands for "not in step"; it is free for that because
    // observedObjectsInStep() refuses a version of 0.
    const quint64 observedVersion = observedObjectsInStep() ? _observedContentVersion : 0;
    platform::ArrayController::addObject(object);
    // The short update refuses when it cannot be sure, and then the full comparison does the work.
    if (!observedVersion || !updateForAddedObject(object, observedVersion))
        updateForContentChange();
}

void HVArrayController::addObjects(const platform::ObjectList &objects)
{
    platform::ArrayController::addObjects(objects);
    // Changes of several objects, and those made by index, take the full comparison.
    updateForContentChange();
}

void HVArrayController::removeObject(const platform::ObjectPtr &object)
{
    const quint64 observedVersion = observedObjectsInStep() ? _observedContentVersion : 0;
    // The base is called by name: this class's own removeObjects would run the full comparison
    // that the short update is there to avoid.
    platform::ArrayController::removeObjects(platform::ObjectList{object});
    if (!observedVersion || !updateForRemovedObject(object, observedVersion))
        updateForContentChange();
}

void HVArrayController::removeObjects(const platform::ObjectList &objects)
{
    platform::ArrayController::removeObjects(objects);
    updateForContentChange();
}

void HVArrayController::insertObject(const platform::ObjectPtr &object, qsizetype index)
{
    platform::ArrayController::insertObject(object, index);
    updateForContentChange();
}

void HVArrayController::insertObjects(const platform::ObjectList &objects, const platform::IndexList &indexes)
{
    platform::ArrayController::insertObjects(objects, indexes);
    updateForContentChange();
}

void HVArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    platform::ArrayController::removeObjectAtArrangedObjectIndex(index);
    updateForContentChange();
}

void HVArrayController::removeObjectsAtArrangedObjectIndexes(const platform::IndexList &indexes)
{
    platform::ArrayController::removeObjectsAtArrangedObjectIndexes(indexes);
    updateForContentChange();
}

void HVArrayController::removeAllObjects()
{
    // Leaves no content at all rather than an empty list. Going through setContent ends the
    // observation of the former objects.
    setContent(std::nullopt);
}

platform::ObjectList HVArrayController::arrangeObjects(const platform::ObjectList &objects)
{
    // Filtered and sorted here once: the base's arrangement would sort by the plain descriptors
    // before the custom ones sort again.
    platform::ObjectList result;
    // Order of work: the predicate, then the filter block on what is left, then the sort. An
    // object must pass both filters.
    if (const auto &predicate = filterPredicate()) {
        for (const auto &object : objects)
            if (predicate->evaluateWithObject(platform::toVariant(object)))
                result.append(object);
    } else {
        result = objects;
    }
    if (_filterBlock) {
        platform::ObjectList kept;
        for (const auto &object : result)
            if (_filterBlock(object))
                kept.append(object);
        result = std::move(kept);
    }
    // Custom descriptors replace the plain ones and are not added to them; a custom list that is
    // set but empty still wins.
    const QList<platform::SortDescriptor> descriptors =
        _customSortDescriptors ? *_customSortDescriptors : sortDescriptors();
    return sortedObjects(result, descriptors);
}

// Removes the selected objects and selects a neighbour. With A B C D and C selected, B is selected
// afterwards. With A and C selected nothing stands before the first selected object, so the new
// first object, B, is selected. Without a selection it answers false and does not call the block.
bool HVArrayController::removeSelectedObjectsWithModelMutationBlock(const ModelMutationBlock &block)
{
    const platform::ObjectList selected = selectedObjects();
    if (selected.isEmpty())
        return false;

    // Compared by identity, not by value; the set spares a search through the selection for every
    // arranged object.
    QSet<const platform::Object *> selectedSet;
    for (const auto &object : selected)
        selectedSet.insert(object.get());
    // The last arranged object met before the first selected one.
    platform::ObjectPtr previous;
    for (const auto &object : arrangedObjects()) {
        if (selectedSet.contains(object.get()))
            break;
        previous = object;
    }

    // The selection leaves the objects before the block runs, so that the block and its observers
    // do not meet doomed objects as selected. The list taken above still holds them.
    if (previous)
        setSelectedObjects(platform::ObjectList{previous});
    else
        setSelectionIndexes({});

    if (block)
        block(selected);
    removeObjects(selected);

    // Set again, because removing objects can rearrange the content and move the selection. Index
    // 0 is valid only while something is left.
    if (previous)
        setSelectedObjects(platform::ObjectList{previous});
    else if (!arrangedObjects().isEmpty())
        setSelectionIndexes(platform::IndexList{0});
    else
        setSelectionIndexes({});
    return true;
}

// ---- Observations ----

void HVArrayController::addObserverContentObjectKeyPath(const void *observer, const QString &keyPath, quint64 trigger,
                                                        ObservationBlock block)
{
    HVEnsureNotNil(observer);
    if (isEmptyKeyPath(keyPath))
        hvdebug::fail(HV_CHECK_SITE(false),
                      EmptyKeyPathCheck);
    HVEnsureNotNil(block);
    // A pair of observer and key path is meant to be registered once; removal looks the helper up
    // by that pair.
    HVEnsureText(!helperForObserver(observer, keyPath), "[self helperForObserver:observer keyPath:keyPath] == nil");
    ensureValues();
    auto helper = std::make_shared<HVArrayControllerObservationHelper>(observer, keyPath, trigger, std::move(block));
    // In the list before it starts, so that a callback made during the start already finds the
    // helper registered.
    _observedObjectsObservers->append(helper);
    // Covers the objects present now; later ones reach the helper through
    // updateObservationWithRemovedObjects. Missing content counts as empty.
    helper->startObservingOnObjects(content().value_or(platform::ObjectList()));
}

void HVArrayController::addObserverContentObjectKeyPaths(const void *observer, const QStringList &keyPaths,
                                                         quint64 trigger, const ObservationBlock &block)
{
    for (const QString &keyPath : keyPaths)
        addObserverContentObjectKeyPath(observer, keyPath, trigger, block);
}

void HVArrayController::removeObserverContentObjectKeyPath(const void *observer, const QString &keyPath)
{
    HVEnsureNotNil(observer);
    if (isEmptyKeyPath(keyPath))
        hvdebug::fail(HV_CHECK_SITE(false),
                      EmptyKeyPathCheck);
    const auto helper = helperForObserver(observer, keyPath);
    // Removing a pair that was not registered does nothing.
    if (!helper || !_observedObjectsObservers)
        return;
    // Taken off the list first, so that lookups during dispose no longer find it; the local
    // pointer keeps it alive.
    _observedObjectsObservers->removeOne(helper);
    helper->dispose();
}

void HVArrayController::stopObservingAllObjectsForObserver(const void *observer)
{
    if (!HVEnsureNotNil(observer) || !_observedObjectsObservers)
        return;
    // Collected first, since the list must not shrink while it is being walked.
    QList<std::shared_ptr<HVArrayControllerObservationHelper>> removed;
    for (const auto &helper : std::as_const(*_observedObjectsObservers))
        if (helper->observer() == observer)
            removed.append(helper);
    for (const auto &helper : removed) {
        helper->dispose();
        _observedObjectsObservers->removeOne(helper);
    }
    // With no observation left, the next content change treats every content object as new.
    if (_observedObjectsObservers->isEmpty() && _observedObjects) {
        _observedObjects->clear();
        // 0 also turns off the short updates until a full comparison has filled the set again.
        _observedContentVersion = 0;
    }
}

std::shared_ptr<HVArrayControllerObservationHelper> HVArrayController::helperForObserver(const void *observer,
                                                                                        const QString &keyPath) const
{
    if (!_observedObjectsObservers)
        return {};
    QList<std::shared_ptr<HVArrayControllerObservationHelper>> matches;
    for (const auto &helper : *_observedObjectsObservers)
        if (helper->observer() == observer && helper->keyPath() == keyPath)
            matches.append(helper);
    hvdebug::compareIntegers(matches.size(), 2, std::less<long long>(), "matches.count", "<", "2", HV_CHECK_SITE(false));
    // The newest registration wins should there be more than one.
    return matches.isEmpty() ? nullptr : matches.last();
}

// The full comparison. With content A A B and an observed set of B and C, A is new once, C is
// removed and B is left alone.
void HVArrayController::updateForContentChange()
{
    HVEnsureText(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue(), "TBDispatchQueue.mainQueue.isCurrentDispatchQueue");
    // After dispose the observed set is gone on purpose: the controller goes on as a plain
    // array controller, so that is no failure.
    if (_disposed)
        return;
    if (!HVEnsureNotNil(_observedObjects))
        return;

    const platform::ObjectList current = content().value_or(platform::ObjectList());
    HVSet<platform::ObjectPtr> currentSet;
    // New and Removed keep the content's order and the observed set's order, so that initial
    // callbacks come in content order.
    platform::ObjectList newObjects;
    // The insert fails for a second occurrence, so an object held twice is started only once.
    for (const auto &object : current)
        if (currentSet.insert(object).second && !_observedObjects->count(object))
            newObjects.append(object);
    platform::ObjectList removedObjects;
    for (const auto &object : *_observedObjects)
        if (!currentSet.count(object))
            removedObjects.append(object);

    if (platform::debugEnabled())
        validateObjectClassForObjects(newObjects);

    // The helpers are told before the observed set changes, so a callback that asks for
    // observedObjects() still gets the former set.
    updateObservationWithRemovedObjects(removedObjects, newObjects);

    for (const auto &object : removedObjects)
        _observedObjects->erase(object);
    for (const auto &object : newObjects)
        _observedObjects->insert(object);
    // From here on the set is in step, and the next single addition or removal can take the short
    // way.
    _observedContentVersion = contentVersion();
}

// The full comparison above hashes the whole content; a network of thousands of way points
// changed one element at a time (an import merge) made every single change cost that much. When
// the observed set matched the content just before a one-object change, the change alone tells
// what is new or gone.
bool HVArrayController::observedObjectsInStep() const
{
    return !_disposed && _observedObjects && _observedContentVersion != 0 && _observedContentVersion == contentVersion();
}

// Observers told of the change may have changed the content again, and their own updates then
// moved the observed set on; only a whole comparison is then sure to be right.
bool HVArrayController::updateForAddedObject(const platform::ObjectPtr &object, quint64 observedVersion)
{
    // The object must be the last one, as it is after a plain append. If it is elsewhere, or if
    // the observed version moved during the change, something else happened too and the answer is
    // false.
    const std::optional<platform::ObjectList> current = content();
    if (!object || !current || current->isEmpty() || current->last() != object
        || _observedContentVersion != observedVersion || !_observedObjects)
        return false;
    // An object that was already in the content is observed already; only the version is brought
    // up to date.
    if (!_observedObjects->count(object)) {
        if (platform::debugEnabled())
            validateObjectClassForObjects({object});
        updateObservationWithRemovedObjects({}, {object});
        // A callback may have disposed the controller, which drops the set. The caller's full
        // comparison then stops at its disposed check.
        if (!_observedObjects)
            return false;
        _observedObjects->insert(object);
    }
    _observedContentVersion = contentVersion();
    return true;
}

bool HVArrayController::updateForRemovedObject(const platform::ObjectPtr &object, quint64 observedVersion)
{
    const std::optional<platform::ObjectList> current = content();
    // Missing content is left to the full comparison, which treats it as empty.
    if (!object || !current || _observedContentVersion != observedVersion || !_observedObjects)
        return false;
    // The content may hold the object twice; it stays observed while it is still there.
    if (!current->contains(object) && _observedObjects->count(object)) {
        updateObservationWithRemovedObjects({object}, {});
        if (!_observedObjects)
            return false;
        _observedObjects->erase(object);
    }
    _observedContentVersion = contentVersion();
    return true;
}

// Starts the new objects before it stops the removed ones. It does not touch the observed set; the
// callers do that afterwards.
void HVArrayController::updateObservationWithRemovedObjects(const platform::ObjectList &removedObjects,
                                                            const platform::ObjectList &newObjects)
{
    if (!HVEnsureNotNil(_observedObjectsObservers))
        return;
    // Helpers may be removed by a callback while the list is walked; walk a copy.
    const auto helpers = *_observedObjectsObservers;
    if (!newObjects.isEmpty())
        for (const auto &helper : helpers)
            helper->startObservingOnObjects(newObjects);
    // A helper without a collection observer has nothing to stop.
    if (!removedObjects.isEmpty())
        for (const auto &helper : helpers)
            if (const auto &observer = helper->collectionObserver())
                observer->removeObjects(removedObjects);
}

void HVArrayController::disposeObservedObjectsObservers()
{
    if (!_observedObjectsObservers)
        return;
    const auto helpers = *_observedObjectsObservers;
    // Emptied before the helpers are disposed, so that a content change made meanwhile finds no
    // helper to start again.
    _observedObjectsObservers->clear();
    for (const auto &helper : helpers)
        helper->dispose();
}

void HVArrayController::validateObjectClassForObjects(const platform::ObjectList &objects)
{
    const platform::ClassInfo *checkObjectClass = objectClass();
    // With an entity name set, or without an object class, there is nothing to check against. Null
    // entries are passed over below.
    if (!entityName().isEmpty() || !checkObjectClass)
        return;
    for (const auto &object : objects)
        if (object && !object->isKindOfClass(*checkObjectClass))
            hvdebug::fail(HV_CHECK_SITE(false), "object is not of class checkObjectClass");
}

platform::ObjectList HVArrayController::observedObjects() const
{
    platform::ObjectList objects;
    if (_observedObjects)
        for (const auto &object : *_observedObjects)
            objects.append(object);
    return objects;
}

// ---- Delayed blocks ----

void HVArrayController::performDelayed(DelayedBlock block)
{
    // After dispose a block is dropped without being run.
    if (_disposed)
        return;
    // The first block of a batch makes the performer; later ones only join the list.
    if (!_delayedBlocks) {
        _delayedBlocks.emplace();
        // Weak, so that a waiting batch does not keep the controller alive. If the controller is
        // gone when the delay ends, nothing runs.
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        _delayedPerformer = TBDelayedPerformer::performerWithDelay(0.1, [weakSelf] {
            if (auto self = std::static_pointer_cast<HVArrayController>(weakSelf.lock()))
                self->performDelayedBlocks();
        });
    }
    _delayedBlocks->append(std::move(block));
}

void HVArrayController::performDelayedBlocks()
{
    if (!_delayedBlocks)
        return;
    // The batch is moved out and the state cleared before any block runs. If block A queues C
    // while A and B are being run, C does not join this round but starts a new batch with its own
    // performer.
    const QList<DelayedBlock> blocks = std::move(*_delayedBlocks);
    _delayedBlocks.reset();
    if (auto performer = std::exchange(_delayedPerformer, nullptr))
        performer->dispose();
    for (const auto &block : blocks)
        if (block)
            block();
}

void HVArrayController::dispose()
{
    // The order matters. The helpers go first, so that emptying the content calls none of them.
    // The observed set goes after the emptying, because setContent would make it again.
    disposeObservedObjectsObservers();
    removeAllObjects();
    _observedObjects.reset();
    // Blocks still waiting are discarded, not run.
    _delayedBlocks.reset();
    if (auto performer = std::exchange(_delayedPerformer, nullptr))
        performer->dispose();
    // From now on updateForContentChange returns early and performDelayed takes no more blocks.
    _disposed = true;
}
