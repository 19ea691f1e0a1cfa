#include "Platform/Foundation/LargeMemory.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::uintptr_t PageSize = 4096;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + LargeMemory::HugePageSize - 1) & ~(LargeMemory::HugePageSize - 1);
}

} // namespace

void LargeMemory::adviseHugePages(void *data, std::size_t bytes)
{
    if (bytes < HugePageSize)
        return;
    // The advice takes whole pages; the kernel uses huge pages for the aligned 2 MiB blocks
    // within and ordinary ones at the ends. It is only advice: failing it changes nothing.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + PageSize - 1) & ~(PageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(PageSize - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

QByteArray LargeMemory::uninitializedByteArray(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(size));
    return bytes;
}

void *LargeMemory::allocate(std::size_t bytes)
{
    if (bytes < HugePageSize) {
        if (void *data = std::malloc(bytes ? bytes : 1))
            return data;
        throw std::bad_alloc();
    }
    // Mapped with a huge page to spare, and cut to start on a huge-page boundary, so that no
    // part of the block falls to ordinary pages.
    const std::size_t size = roundedUp(bytes);
    void *mapped = mmap(nullptr, size + HugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + HugePageSize - 1) & ~std::uintptr_t(HugePageSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + HugePageSize - aligned)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

void LargeMemory::release(void *data, std::size_t bytes) noexcept
{
    if (bytes < HugePageSize)
        std::free(data);
    else if (data)
        munmap(data, roundedUp(bytes));
}

} // namespace platform
