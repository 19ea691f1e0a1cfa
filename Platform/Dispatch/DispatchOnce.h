#pragma once

#include <mutex>
#include <utility>

namespace platform {

// Runs a block once per guard, however many threads ask at the same time; the others wait
// until it has run. A block that throws counts as not run, and the next caller runs it again.
class DispatchOnce
{
public:
    template<typename Block>
    void run(Block &&block)
    {
        std::call_once(_flag, std::forward<Block>(block));
    }

private:
    std::once_flag _flag;
};

} // namespace platform
