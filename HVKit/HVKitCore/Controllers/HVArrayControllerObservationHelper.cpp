/*
 * Spreads one key-path observation over a growing set of objects. Each call to
 * startObservingOnObjects keeps only the objects not yet covered and passes them in one batch to a
 * collection observer that is made on first use.
 */
#include "HVArrayControllerObservationHelper.h"

#include "HVDebug.h"
#include "HVKeyValueCollectionObserver.h"

#include "Platform/Foundation/Null.h"

HVArrayControllerObservationHelper::HVArrayControllerObservationHelper(const void *observer, const QString &keyPath,
                                                                       quint64 trigger, Block callbackBlock)
    : _observer(observer)
    , _keyPath(keyPath)
    , _trigger(trigger)
    , _callbackBlock(std::move(callbackBlock))
{
}

HVArrayControllerObservationHelper::~HVArrayControllerObservationHelper()
{
    if (_collectionObserver)
        _collectionObserver->dispose();
}

void HVArrayControllerObservationHelper::startObservingOnObjects(const platform::ObjectList &objects)
{
    if (_keyPath.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for !((_keyPath == ((void*)0) || _keyPath == (NSString*)[NSNull null] || [_keyPath isEqualToString:@\"\"]))");
        return;
    }
    if (!HVEnsureNotNil(_callbackBlock))
        return;
    if (!_collectionObserver)
        _collectionObserver = std::make_shared<HVKeyValueCollectionObserver>();
    platform::ObjectList unobserved;
    // With A already observed for the key path, a list of A and B passes on only B. Null entries
    // are dropped here as well.
    for (const auto &object : objects)
        if (object && !_collectionObserver->hasObservationOnObject(object, _keyPath))
            unobserved.append(object);
    if (!unobserved.isEmpty())
        _collectionObserver->observeObjects(unobserved, _keyPath, _trigger, _callbackBlock);
}

void HVArrayControllerObservationHelper::dispose()
{
    // Dropping the block releases what it captured, and a later startObservingOnObjects then
    // returns before it makes a new collection observer.
    _observer = nullptr;
    _callbackBlock = nullptr;
    if (_collectionObserver) {
        _collectionObserver->dispose();
        _collectionObserver.reset();
    }
}
