/*
 * Gives each observer a shared anchor and clears the anchor's pointer on destruction.
 */
#include "Platform/Foundation/KeyValueObserver.h"

namespace platform {

KeyValueObserver::KeyValueObserver()
    : _anchor(std::make_shared<Anchor>(this))
{
}

KeyValueObserver::~KeyValueObserver()
{
    _anchor->observer.store(nullptr, std::memory_order_release);
}

} // namespace platform
