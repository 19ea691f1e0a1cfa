#pragma once

#include "Platform/Dispatch/DispatchItem.h"

#include <cstddef>
#include <memory>

namespace platform {

// A first-in first-out ring of dispatch items that keeps its storage when emptied, so a queue
// in steady use allocates nothing but its blocks. Not thread-safe: its owner locks.
class DispatchItemRing
{
public:
    DispatchItemRing() = default;
    DispatchItemRing(const DispatchItemRing &) = delete;
    DispatchItemRing &operator=(const DispatchItemRing &) = delete;

    bool empty() const { return _count == 0; }
    std::size_t size() const { return _count; }

    DispatchItem &front() { return _slots[_head]; }
    void pushBack(DispatchItem &&item);
    void pushFront(DispatchItem &&item);
    // Drops the front item (its block is destroyed now).
    void popFront();
    DispatchItem takeFront();

    // Puts every item of `other` before this ring's items, in their order; `other` ends empty.
    void prependAll(DispatchItemRing &other);
    void swap(DispatchItemRing &other) noexcept;

private:
    void grow();
    std::size_t slot(std::size_t index) const { return (_head + index) & (_capacity - 1); }

    std::unique_ptr<DispatchItem[]> _slots;
    std::size_t _capacity = 0; // a power of two, or 0
    std::size_t _head = 0;
    std::size_t _count = 0;
};

} // namespace platform
