#include "Platform/Foundation/LargeMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uintptr_t PageSize = 4096;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + LargeMemory::HugePageSize - 1) & ~(LargeMemory::HugePageSize - 1);
}

constexpr const char *TunablesVariable = "GLIBC_TUNABLES";
constexpr const char *HugePageHeapTunable = "glibc.malloc.hugetlb";

// Sanitizers replace the heap, and so does valgrind, which preloads its own: the choice would
// do nothing there, and starting again would leave valgrind behind.
bool heapIsReplaced()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload");
#endif
}

} // namespace

void LargeMemory::useHugePagesForHeap(char **argv)
{
    const char *tunables = std::getenv(TunablesVariable);
    // Whatever the user chose for it stands, and the program started again finds it made.
    if ((tunables && std::strstr(tunables, HugePageHeapTunable)) || heapIsReplaced() || !argv || !argv[0])
        return;
    std::string value = tunables && *tunables ? std::string(tunables) + ':' : std::string();
    value += HugePageHeapTunable;
    value += "=1";
    if (setenv(TunablesVariable, value.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not started again: the program runs on as it is, without the variable, so that programs
    // it starts are not changed either.
    if (tunables)
        setenv(TunablesVariable, tunables, 1);
    else
        unsetenv(TunablesVariable);
}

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
