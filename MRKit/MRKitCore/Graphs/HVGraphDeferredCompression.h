#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <functional>
#include <memory>

class HVCGPointPath;
class HVTaskQueueItem;

// The deferred half of a chart row's path building: the full view points of a long series and
// their compression run as one task of the main task queue, while the row draws a thinned
// preview. The task's signature names the row, so a row has at most one pending compression: a
// new request replaces the waiting one.
class HVGraphDeferredCompression
{
public:
    using PathBlock = std::function<std::shared_ptr<HVCGPointPath>()>;
    using CompletionBlock = std::function<void(const std::shared_ptr<HVCGPointPath> &path)>;

    // The signature "%p_%@" of the target's address and the operation's name.
    static QString signatureFor(const void *target, const QString &operation);

    // Runs the path block and then the completion with its result, at once.
    static void runNow(const PathBlock &pathBlock, const CompletionBlock &completion);
    // Hands both to the shared main task queue; the completion runs after the path block, on the
    // main thread, unless the target is disposed or the task is cancelled first.
    void schedule(const std::shared_ptr<platform::Object> &target, const QString &signature, PathBlock pathBlock,
                  CompletionBlock completion);
    // Drops the pending task, if any.
    void cancel();
    bool isPending() const;

private:
    std::weak_ptr<HVTaskQueueItem> _task;
    QString _signature;
};
