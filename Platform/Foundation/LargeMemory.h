#pragma once

#include <QByteArray>

#include <cstddef>
#include <new>

namespace platform {

// Memory for large buffers that a writer fills once from start to end: the output of a
// property list or a keyed archive and the tables it is made from. The first use of every
// 4 KiB page costs a fault, which on a virtual machine can take tens of microseconds, more
// than writing the page; asked for in huge pages, a 100 MiB buffer takes 50 faults instead of
// 25,000. Where the system has no huge pages to give, the buffer is made of ordinary pages.
class LargeMemory
{
public:
    // The size of a huge page, and the least a buffer must take to be given huge pages.
    static constexpr std::size_t HugePageSize = std::size_t(2) << 20;

    // Asks for huge pages for the part of a buffer not used yet. Small buffers stay as they are.
    static void adviseHugePages(void *data, std::size_t bytes);

    // An uninitialised QByteArray of that size, in huge pages when it is large.
    static QByteArray uninitializedByteArray(qsizetype size);

    // Memory for `bytes`, aligned for any type, in huge pages when it is large; freed with
    // release() and the same size. Large blocks are mapped on their own and go back to the
    // system when released, so that a large save leaves no memory behind. Throws
    // std::bad_alloc when there is none.
    static void *allocate(std::size_t bytes);
    static void release(void *data, std::size_t bytes) noexcept;

    // Makes the whole heap of this program ask for huge pages, so that reading a long track,
    // which makes hundreds of thousands of small objects, takes a fault per 2 MiB rather than
    // per 4 KiB. The C library takes this choice only when a program starts, so the first call
    // starts the program again in place (same process, same arguments) with it made; it returns
    // when the choice is already made, made otherwise by the user, or cannot be made (under a
    // memory checker or a sanitizer, which bring their own heap). Call it first in main().
    static void useHugePagesForHeap(char **argv);
};

// An allocator for std::vector that takes its memory from LargeMemory.
template<typename T>
struct LargeMemoryAllocator
{
    using value_type = T;

    LargeMemoryAllocator() = default;
    template<typename U>
    LargeMemoryAllocator(const LargeMemoryAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n) { return static_cast<T *>(LargeMemory::allocate(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { LargeMemory::release(p, n * sizeof(T)); }

    template<typename U>
    friend bool operator==(const LargeMemoryAllocator &, const LargeMemoryAllocator<U> &)
    {
        return true;
    }
};

} // namespace platform
