#include "Platform/Foundation/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstddef>
#include <vector>

using platform::LargeMemory;
using platform::LargeMemoryAllocator;

namespace {

constexpr std::size_t Huge = LargeMemory::HugePageSize;

// Blocks on both sides of the size from which memory is mapped on its own: each is aligned,
// can be written from its first byte to its last, keeps what was written while its
// neighbours are written and released, and releases without harm to the others.
TEST(LargeMemory, BlocksOfEverySizeHoldTheirBytes)
{
    const std::vector<std::size_t> sizes{0, 1, 4096, Huge - 1, Huge, Huge + 1, 3 * Huge + 4097};
    std::vector<unsigned char *> blocks;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto *block = static_cast<unsigned char *>(LargeMemory::allocate(sizes[i]));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << sizes[i];
        if (sizes[i] >= Huge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Huge, 0u) << sizes[i];
        }
        std::memset(block, int(i + 1), sizes[i]);
        blocks.push_back(block);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        EXPECT_EQ(blocks[i][0], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] / 2], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
    }
    // Every other one first, then the rest: a release must give back only its own block.
    for (std::size_t i = 0; i < sizes.size(); i += 2)
        LargeMemory::release(blocks[i], sizes[i]);
    for (std::size_t i = 1; i < sizes.size(); i += 2) {
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
        LargeMemory::release(blocks[i], sizes[i]);
    }
}

TEST(LargeMemory, VectorGrowingPastHugePagesKeepsItsElements)
{
    std::vector<quint32, LargeMemoryAllocator<quint32>> numbers;
    const std::size_t count = 3 * Huge / sizeof(quint32) + 17;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(quint32(i * 2654435761u));
    ASSERT_EQ(numbers.size(), count);
    for (std::size_t i = 0; i < count; i += 4093)
        ASSERT_EQ(numbers[i], quint32(i * 2654435761u)) << i;
    EXPECT_EQ(numbers.back(), quint32((count - 1) * 2654435761u));
}

TEST(LargeMemory, UninitializedByteArrayHasItsSize)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(5 * Huge + 3)}) {
        QByteArray bytes = LargeMemory::uninitializedByteArray(size);
        ASSERT_EQ(bytes.size(), size);
        if (size > 0) {
            bytes[0] = 'a';
            bytes[size - 1] = 'z';
            EXPECT_EQ(bytes.at(0), 'a');
            EXPECT_EQ(bytes.at(size - 1), 'z');
        }
    }
}

} // namespace
