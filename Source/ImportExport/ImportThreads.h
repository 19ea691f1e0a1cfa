#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

// What the import controllers share about threads: their windows and lists are touched on the
// main thread only.
namespace ImportThreads {

inline bool isMainThread()
{
    return platform::DispatchQueue::isMainThread();
}

} // namespace ImportThreads
