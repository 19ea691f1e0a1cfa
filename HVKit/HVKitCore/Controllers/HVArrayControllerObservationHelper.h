#pragma once

#include "HVKeyValueObserver.h"

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

class HVKeyValueCollectionObserver;

// One observation of one key path on all content objects of an HVArrayController, on behalf
// of one observer. The observer is an identity only: the helper never calls it, and its owner
// removes the observation before it goes away.
class HVArrayControllerObservationHelper : public platform::Object
{
public:
    using Block = HVKeyValueObserver::Block;

    HVArrayControllerObservationHelper(const void *observer, const QString &keyPath, quint64 trigger, Block callbackBlock);
    ~HVArrayControllerObservationHelper() override;

    const void *observer() const { return _observer; }
    const QString &keyPath() const { return _keyPath; }
    quint64 trigger() const { return _trigger; }
    const Block &callbackBlock() const { return _callbackBlock; }
    const std::shared_ptr<HVKeyValueCollectionObserver> &collectionObserver() const { return _collectionObserver; }

    // Observes the key path on each distinct object that the collection observer does not
    // observe for it yet, with the helper's trigger and block.
    void startObservingOnObjects(const platform::ObjectList &objects);
    // Clears the observer, drops the block and disposes the collection observer.
    void dispose();

private:
    const void *_observer;
    QString _keyPath;
    quint64 _trigger;
    Block _callbackBlock;
    std::shared_ptr<HVKeyValueCollectionObserver> _collectionObserver;
};
