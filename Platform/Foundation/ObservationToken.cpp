/*
 * Lets a block observe a key path for as long as its token stands. The constructor registers a
 * private adapter on the object, the adapter passes each change to the block, and invalidate(),
 * which the destructor also runs, takes the registration out again.
 */
#include "Platform/Foundation/ObservationToken.h"

#include "Platform/Foundation/KeyValueObserver.h"

namespace platform {

class ObservationToken::BlockObserver final : public KeyValueObserver
{
public:
    explicit BlockObserver(Object::ObservationBlock block)
        : _block(std::make_shared<Object::ObservationBlock>(std::move(block)))
    {
    }

    void observeValueForKeyPath(const QString &, Object *object, const KeyValueChange &change, void *) override
    {
        // The block may destroy its own token; it runs on a reference of its own.
        const std::shared_ptr<Object::ObservationBlock> block = _block;
        if (*block)
            (*block)(object, change);
    }

private:
    std::shared_ptr<Object::ObservationBlock> _block;
};

ObservationToken::ObservationToken(Object *object, QString keyPath, unsigned options, Object::ObservationBlock block)
    : _observer(std::make_unique<BlockObserver>(std::move(block)))
    , _weakObject(object->weak_from_this())
    , _object(object)
    , _shared(!_weakObject.expired())
    , _keyPath(std::move(keyPath))
{
    object->addObserver(_observer.get(), _keyPath, options, nullptr);
}

ObservationToken::~ObservationToken()
{
    invalidate();
}

void ObservationToken::invalidate()
{
    if (!_observer)
        return;
    // Without a shared owner at construction the weak pointer is expired from the start, so the
    // raw pointer serves and the object must outlive the token. A shared object that has already
    // gone is skipped.
    if (!_shared) {
        _object->removeObserver(_observer.get(), _keyPath);
    } else if (const ObjectPtr object = _weakObject.lock()) {
        object->removeObserver(_observer.get(), _keyPath);
    }
    _observer.reset();
    _object = nullptr;
}

} // namespace platform
