#pragma once

// What a queue needs of an object it may dispose: dispose() and isDisposed().
class HVObjectDisposing
{
public:
    virtual ~HVObjectDisposing() = default;
    virtual void dispose() = 0;
    virtual bool isDisposed() const = 0;
};
