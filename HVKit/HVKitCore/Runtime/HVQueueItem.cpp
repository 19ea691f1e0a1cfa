/*
 * Holds the error and the signature under one mutex and builds the life cycle from setters that
 * each lock or store on their own; reset() and dispose() as a whole are not atomic.
 */
#include "HVQueueItem.h"

HVQueueItem::HVQueueItem()
{
    flush();
}

platform::Error HVQueueItem::error() const
{
    std::lock_guard guard(_mutex);
    return _error;
}

void HVQueueItem::setError(const platform::Error &error)
{
    std::lock_guard guard(_mutex);
    _error = error;
}

QString HVQueueItem::signature() const
{
    std::lock_guard guard(_mutex);
    return _signature;
}

void HVQueueItem::setSignature(const QString &signature)
{
    std::lock_guard guard(_mutex);
    _signature = signature;
}

void HVQueueItem::reset()
{
    flush();
    setError(platform::Error());
    setState(HVQueueItemStateInitialized);
}

void HVQueueItem::dispose()
{
    reset();
    // Comes after reset(), which writes Initialized and would otherwise undo the disposed mark.
    setState(DisposedState);
    setError(platform::Error());
}

QString HVQueueItem::description() const
{
    QString text = platform::Object::description() + QStringLiteral(", ");
    if (isDisposed())
        text += QStringLiteral("disposed, ");
    return text + QStringLiteral("%1:%2").arg(QStringLiteral("signature"), signature());
}
