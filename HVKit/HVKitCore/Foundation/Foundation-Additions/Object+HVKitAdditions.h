#pragma once

#include <cstddef>
#include <functional>

namespace HVKitAdditions {

// Runs the block the given number of times, one after the other, on the calling thread.
inline void performTimes(std::size_t times, const std::function<void()> &block)
{
    for (std::size_t i = 0; i < times; ++i)
        block();
}

} // namespace HVKitAdditions
