#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Runs a named operation of a target later, on the serial deferred-update queue, and then tells
// the target on the main thread which key path was updated (when it answers
// "finalizeDeferredUpdateValueForKeyPath:"). Made by
// HVDeferredValueAdditions::deferredUpdateValueForKeyPath(); runs once.
class HVDeferredUpdateOperation
{
public:
    HVDeferredUpdateOperation(platform::ObjectPtr target, QString selector, QString keyPath);

    HVDeferredUpdateOperation(const HVDeferredUpdateOperation &) = delete;
    HVDeferredUpdateOperation &operator=(const HVDeferredUpdateOperation &) = delete;

    // The queue's entry point.
    void main();

    void cancel() { _cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire); }

    platform::ObjectPtr target() const;
    void setTarget(platform::ObjectPtr target);
    QString selector() const;
    void setSelector(const QString &selector);
    QString keyPath() const;
    void setKeyPath(const QString &keyPath);

private:
    std::atomic<std::int32_t> _runCount{0};
    std::atomic<bool> _cancelled{false};
    mutable std::mutex _mutex;
    platform::ObjectPtr _target;
    QString _selector;
    QString _keyPath;
};
