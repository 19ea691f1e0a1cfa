#pragma once

#include "Platform/Foundation/LargeMemory.h"

#include <bit>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// A growing array in chunks that double in size: archives and property lists of millions of
// objects append to it without copying what is there (as a vector does when it grows, which
// also takes twice the memory on the way) and without an allocation for every few elements
// (as a deque does), while a small one stays small. Chunk 0 and 1 hold FirstChunk elements
// each, every further chunk twice as many as the one before; large chunks are in huge pages
// (LargeMemory). A chunk is only allocated, not filled: the part of the last one not used
// yet (up to half of all) is never touched.
template<typename T>
class ChunkedArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    static constexpr unsigned FirstChunkBits = 8;
    static constexpr std::size_t FirstChunk = std::size_t(1) << FirstChunkBits;

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray &) = delete;
    ChunkedArray &operator=(const ChunkedArray &) = delete;
    ~ChunkedArray()
    {
        for (std::size_t chunk = 0; chunk < _chunks.size(); ++chunk)
            LargeMemory::release(_chunks[chunk], chunkCapacity(chunk) * sizeof(T));
    }

    std::size_t size() const { return _size; }
    void push_back(const T &value)
    {
        const auto [chunk, offset] = locate(_size);
        if (chunk == _chunks.size())
            _chunks.push_back(static_cast<T *>(LargeMemory::allocate(chunkCapacity(chunk) * sizeof(T))));
        new (_chunks[chunk] + offset) T(value);
        ++_size;
    }
    // Room for up to `most` elements one after the other at the end, where the answer points;
    // size() is then their index. What is used of it counts once commit() says how much. The
    // rest of a chunk too short for them is left unused.
    T *reserveRun(std::size_t most)
    {
        for (;;) {
            const auto [chunk, offset] = locate(_size);
            const std::size_t capacity = chunkCapacity(chunk);
            if (chunk == _chunks.size())
                _chunks.push_back(static_cast<T *>(LargeMemory::allocate(capacity * sizeof(T))));
            if (capacity - offset >= most)
                return _chunks[chunk] + offset;
            _size += capacity - offset;
        }
    }
    void commit(std::size_t used) { _size += used; }
    T &operator[](std::size_t i)
    {
        const auto [chunk, offset] = locate(i);
        return _chunks[chunk][offset];
    }
    const T &operator[](std::size_t i) const
    {
        const auto [chunk, offset] = locate(i);
        return _chunks[chunk][offset];
    }

    class const_iterator
    {
    public:
        const_iterator(const ChunkedArray *array, std::size_t i) : _array(array), _i(i) {}
        const T &operator*() const { return (*_array)[_i]; }
        const_iterator &operator++()
        {
            ++_i;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return _i != other._i; }

    private:
        const ChunkedArray *_array;
        std::size_t _i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }

private:
    static std::size_t chunkCapacity(std::size_t chunk) { return chunk == 0 ? FirstChunk : FirstChunk << (chunk - 1); }
    static std::pair<std::size_t, std::size_t> locate(std::size_t i)
    {
        const std::size_t q = i >> FirstChunkBits;
        if (q == 0)
            return {0, i};
        const std::size_t chunk = std::size_t(std::bit_width(q)); // q in [2^(chunk-1), 2^chunk)
        return {chunk, i - (FirstChunk << (chunk - 1))};
    }

    std::vector<T *> _chunks;
    std::size_t _size = 0;
};


} // namespace platform
