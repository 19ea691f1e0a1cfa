#include "HVDeferredUpdateOperation.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

namespace {

const QString finalizeSelector = QStringLiteral("finalizeDeferredUpdateValueForKeyPath:");

} // namespace

HVDeferredUpdateOperation::HVDeferredUpdateOperation(platform::ObjectPtr target, QString selector, QString keyPath)
    : _target(std::move(target))
    , _selector(std::move(selector))
    , _keyPath(std::move(keyPath))
{
}

void HVDeferredUpdateOperation::main()
{
    if (_runCount.fetch_add(1, std::memory_order_acq_rel) + 1 != 1)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for OSAtomicIncrement32(&runCount) == 1");
    if (isCancelled())
        return;
    const platform::ObjectPtr target = this->target();
    const QString keyPath = this->keyPath();
    try {
        if (target) {
            target->performOperation(selector());
            if (target->respondsToOperation(finalizeSelector) && !isCancelled())
                platform::DispatchQueue::main()->async(
                    [target, keyPath] { target->performOperation(finalizeSelector, {keyPath}); });
        }
    } catch (...) {
        _TraceLog(QStringLiteral("HVDeferredUpdateOperation"), QStringLiteral("main"), __FILE__, __LINE__,
                  platform::describeException(std::current_exception()));
    }
}

platform::ObjectPtr HVDeferredUpdateOperation::target() const
{
    std::lock_guard lock(_mutex);
    return _target;
}

void HVDeferredUpdateOperation::setTarget(platform::ObjectPtr target)
{
    std::lock_guard lock(_mutex);
    _target = std::move(target);
}

QString HVDeferredUpdateOperation::selector() const
{
    std::lock_guard lock(_mutex);
    return _selector;
}

void HVDeferredUpdateOperation::setSelector(const QString &selector)
{
    std::lock_guard lock(_mutex);
    _selector = selector;
}

QString HVDeferredUpdateOperation::keyPath() const
{
    std::lock_guard lock(_mutex);
    return _keyPath;
}

void HVDeferredUpdateOperation::setKeyPath(const QString &keyPath)
{
    std::lock_guard lock(_mutex);
    _keyPath = keyPath;
}
