#pragma once

#include <QImage>

#include "Platform/Foundation/Error.h"

#include <functional>
#include <vector>

// A list of snapshot completion blocks. Kept for callers that gather the waiters of one
// snapshot themselves; the snapshotter and the roads overlay keep their own lists.
class OSMMapSnapshotterCompletions
{
public:
    using Completion = std::function<void(const QImage &image, const platform::Error &error)>;

    std::vector<Completion> &callbacks() { return _callbacks; }
    const std::vector<Completion> &callbacks() const { return _callbacks; }

private:
    std::vector<Completion> _callbacks;
};
