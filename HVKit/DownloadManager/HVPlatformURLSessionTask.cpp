/*
 * Wraps a platform task and shares its ownership while the wrapper lives.
 */
#include "HVPlatformURLSessionTask.h"

HVPlatformURLSessionTask::HVPlatformURLSessionTask(std::shared_ptr<platform::URLSessionTask> task)
    : _task(std::move(task))
{
}
