#pragma once

#include "NSURLSessionTask_env.h"

#include "Platform/Net/URLSessionTask.h"

#include <memory>

// A download task of the platform session behind the kit's task interface. It has a priority,
// which counts when set before resume(); cancel() aborts the transfer and the handler hears
// -999 once.
class HVPlatformURLSessionTask : public NSURLSessionTask_env
{
public:
    explicit HVPlatformURLSessionTask(std::shared_ptr<platform::URLSessionTask> task);

    void resume() override { _task->resume(); }
    void cancel() override { _task->cancel(); }
    bool respondsToPriority() const override { return true; }
    float priority() const override { return _task->priority(); }
    void setPriority(float priority) override { _task->setPriority(priority); }

    const std::shared_ptr<platform::URLSessionTask> &platformTask() const { return _task; }

private:
    std::shared_ptr<platform::URLSessionTask> _task;
};
