#pragma once

#include <memory>

// One download of a URL session, as the HTTP download queue drives it. The priority is
// optional: a task that has none answers respondsToPriority() with false and ignores it.
class NSURLSessionTask_env
{
public:
    virtual ~NSURLSessionTask_env() = default;

    virtual void resume() = 0;
    virtual void cancel() = 0;

    virtual bool respondsToPriority() const { return false; }
    // 0.0 (least urgent) to 1.0.
    virtual float priority() const { return 0.5f; }
    virtual void setPriority(float /*priority*/) {}
};

using NSURLSessionTask_envPtr = std::shared_ptr<NSURLSessionTask_env>;
