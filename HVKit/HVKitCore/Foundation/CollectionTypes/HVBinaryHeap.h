#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The sifting of an array-backed binary min-heap, shared by the priority queues. `less` orders
// two entries; `place(position, entry)` stores an entry at a position and lets the queue record
// where it now sits, so that a queue can find an entry again when its value changes.
namespace HVBinaryHeap {

template<typename Entry, typename Less, typename Place>
void siftUp(std::vector<Entry> &heap, std::size_t position, const Less &less, const Place &place)
{
    Entry entry = std::move(heap[position]);
    while (position > 0) {
        const std::size_t parent = (position - 1) / 2;
        if (!less(entry, heap[parent]))
            break;
        place(position, std::move(heap[parent]));
        position = parent;
    }
    place(position, std::move(entry));
}

template<typename Entry, typename Less, typename Place>
void siftDown(std::vector<Entry> &heap, std::size_t position, const Less &less, const Place &place)
{
    Entry entry = std::move(heap[position]);
    const std::size_t size = heap.size();
    for (;;) {
        std::size_t child = 2 * position + 1;
        if (child >= size)
            break;
        if (child + 1 < size && less(heap[child + 1], heap[child]))
            ++child;
        if (!less(heap[child], entry))
            break;
        place(position, std::move(heap[child]));
        position = child;
    }
    place(position, std::move(entry));
}

} // namespace HVBinaryHeap
