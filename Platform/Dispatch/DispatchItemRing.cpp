#include "Platform/Dispatch/DispatchItemRing.h"

#include <utility>

namespace platform {

void DispatchItemRing::grow()
{
    const std::size_t capacity = _capacity ? _capacity * 2 : 64;
    auto storage = std::make_unique<DispatchItem[]>(capacity);
    for (std::size_t i = 0; i < _count; ++i)
        storage[i] = std::move(_slots[slot(i)]);
    _slots = std::move(storage);
    _capacity = capacity;
    _head = 0;
}

void DispatchItemRing::pushBack(DispatchItem &&item)
{
    if (_count == _capacity)
        grow();
    _slots[slot(_count)] = std::move(item);
    ++_count;
}

void DispatchItemRing::pushFront(DispatchItem &&item)
{
    if (_count == _capacity)
        grow();
    _head = (_head + _capacity - 1) & (_capacity - 1);
    _slots[_head] = std::move(item);
    ++_count;
}

void DispatchItemRing::popFront()
{
    _slots[_head] = DispatchItem();
    _head = (_head + 1) & (_capacity - 1);
    --_count;
}

DispatchItem DispatchItemRing::takeFront()
{
    DispatchItem item = std::move(_slots[_head]);
    popFront();
    return item;
}

void DispatchItemRing::prependAll(DispatchItemRing &other)
{
    if (empty()) {
        swap(other);
        return;
    }
    while (!other.empty()) {
        DispatchItem &last = other._slots[other.slot(other._count - 1)];
        pushFront(std::move(last));
        last = DispatchItem();
        --other._count;
    }
}

void DispatchItemRing::swap(DispatchItemRing &other) noexcept
{
    std::swap(_slots, other._slots);
    std::swap(_capacity, other._capacity);
    std::swap(_head, other._head);
    std::swap(_count, other._count);
}

} // namespace platform
