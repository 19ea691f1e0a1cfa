#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

namespace platform {

// One block-based observation made by Object::observe(). Destroying the token, or
// invalidate(), removes the observation; after that the block is never called again.
class ObservationToken
{
public:
    ~ObservationToken();

    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;

    void invalidate();
    bool isValid() const { return _observer != nullptr; }
    const QString &keyPath() const { return _keyPath; }

private:
    friend class Object;
    ObservationToken(Object *object, QString keyPath, unsigned options, Object::ObservationBlock block);

    class BlockObserver;
    std::unique_ptr<BlockObserver> _observer;
    WeakObjectPtr _weakObject;
    Object *_object = nullptr;
    bool _shared = false;
    QString _keyPath;
};

} // namespace platform
