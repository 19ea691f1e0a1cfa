/*
 * Keeps the operation queue and the import result for a panel whose subclasses do the importing.
 * Closing cancels the queue and hides the indicator before the base class closes. Destruction
 * expects each operation still queued to report cancelled, so close comes first unless the queue
 * is empty. One lock covers cancelling and replacing the queue, another the result dictionary.
 */
#include "AbstractHistoryImportController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/Operation.h"
#include "Platform/Dispatch/OperationQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <limits>

AbstractHistoryImportController::AbstractHistoryImportController(HVWindowControllerDelegate *delegate)
    : MRRouteItemBrowser(delegate)
    // No name and no limit of its own: the platform's default queue.
    , _importOperationQueue(platform::OperationQueue::create(QString(), std::numeric_limits<int>::max()))
{
}

AbstractHistoryImportController::~AbstractHistoryImportController()
{
    {
        const std::lock_guard<QRecursiveMutex> locked(_lock);
        if (_importOperationQueue) {
            for (const auto &operation : _importOperationQueue->operations())
                HVEnsure(operation->isCancelled());
        }
        _importOperationQueue.reset();
    }
    // Virtual calls in a destructor stop at this class, so the trace prints this class's name even
    // for a subclass.
    HVTrace(QString::asprintf("<%s %p>", metaObject()->className(), static_cast<const void *>(this)));
}

void AbstractHistoryImportController::import(QObject *)
{
}

void AbstractHistoryImportController::cancelImportOperations()
{
    const std::lock_guard<QRecursiveMutex> locked(_lock);
    if (!_importOperationQueue)
        return;
    _importOperationQueue->cancelAllOperations();
    // Cancelled operations may still be listed, so the check asks for their cancelled flag, not
    // for an empty queue.
    for (const auto &operation : _importOperationQueue->operations()) {
        if (!operation->isCancelled())
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("[op isCancelled]"));
    }
}

void AbstractHistoryImportController::close()
{
    cancelImportOperations();
    // The QPointer turns null once the widget is deleted, so an indicator already gone is skipped.
    if (_ibProgressIndicator)
        _ibProgressIndicator->hide();
    MRRouteItemBrowser::close();
}

void AbstractHistoryImportController::finalizeUpdateDataSources(QObject *)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("[NSThread isMainThread]"));
}

void AbstractHistoryImportController::setImportOperationQueue(const std::shared_ptr<platform::OperationQueue> &queue)
{
    const std::lock_guard<QRecursiveMutex> locked(_lock);
    // Operations of the replaced queue are not cancelled here, and a later close reaches only the
    // new one.
    _importOperationQueue = queue;
}

QVariantMap AbstractHistoryImportController::importDict() const
{
    const std::lock_guard<std::mutex> locked(_importDictMutex);
    // The copy is made under the lock, so a later setImportDict does not change the caller's map.
    return _importDict;
}

void AbstractHistoryImportController::setImportDict(const QVariantMap &importDict)
{
    const std::lock_guard<std::mutex> locked(_importDictMutex);
    _importDict = importDict;
}

QWidget *AbstractHistoryImportController::progressIndicator() const
{
    return _ibProgressIndicator.data();
}

void AbstractHistoryImportController::setProgressIndicator(QWidget *indicator)
{
    _ibProgressIndicator = indicator;
}
