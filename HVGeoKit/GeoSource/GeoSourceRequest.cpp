/*
 * Carries one tile's key, result and callback from the asker to the loader and back. The
 * constructor derives signature and priority from the key; whoever loads the tile fills in the
 * result and calls callbackAndCleanup(), which delivers the request on the callback queue and lets
 * go of block, queue and target. A mutex guards these fields and is released before the block
 * runs, while two atomic flags stop late or repeated deliveries. Target and queue must be set
 * before the callback is asked for.
 */
#include "GeoSourceRequest.h"

#include "AbstractGeoSource.h"

#include "HVDebug.h"

GeoSourceRequestPtr GeoSourceRequest::requestWithReference(const GeoTreeReference &reference)
{
    return std::make_shared<GeoSourceRequest>(reference);
}

GeoSourceRequest::GeoSourceRequest(const GeoTreeReference &reference)
    : _reference(reference)
{
    setSignature(GeoTreeReferenceGetDescription(reference));
    // A null source or one of another class fails the cast, and the request keeps normal priority.
    if (const auto *source = dynamic_cast<const AbstractGeoSource *>(reference.type_uu))
        _queuePriority = queuePriorityForFeatureSet(source->featureSet());
}

std::int64_t GeoSourceRequest::queuePriorityForFeatureSet(std::uint64_t featureSet)
{
    // Later tests overwrite earlier ones, so the most important feature a source shows decides.
    static constexpr std::pair<std::uint64_t, std::int64_t> order[] = {
        {GeoSourceFeatureSymbols, PriorityVeryLow}, {GeoSourceFeatureGradients, PriorityVeryLow},
        {GeoSourceFeatureContours, PriorityVeryLow}, {GeoSourceFeatureHillShading, PriorityLow},
        {GeoSourceFeatureRoads, PriorityNormal},     {GeoSourceFeatureTrails, PriorityNormal},
        {GeoSourceFeatureImagery, PriorityHigh},
    };
    // A source without any listed feature stays at 0. Symbols with roads give -8, then 0; contours
    // with hill shading give -8, then -4; anything with imagery ends at 4, because imagery is
    // tested last.
    std::int64_t priority = PriorityNormal;
    for (const auto &[bit, value] : order) {
        if (featureSet & bit)
            priority = value;
    }
    return priority;
}

GeoTreeReference GeoSourceRequest::reference() const
{
    std::lock_guard lock(_fieldsMutex);
    return _reference;
}

void GeoSourceRequest::setReference(const GeoTreeReference &reference)
{
    // Only the key changes here; signature and priority stay as the constructor derived them.
    std::lock_guard lock(_fieldsMutex);
    _reference = reference;
}

GeoTreeReferenceSource *GeoSourceRequest::source() const
{
    return reference().type_uu;
}

QString GeoSourceRequest::diskPath() const
{
    std::lock_guard lock(_fieldsMutex);
    return _diskPath;
}

void GeoSourceRequest::setDiskPath(const QString &diskPath)
{
    std::lock_guard lock(_fieldsMutex);
    _diskPath = diskPath;
}

QUrl GeoSourceRequest::diskPathURL() const
{
    const QString path = diskPath();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QByteArray GeoSourceRequest::data() const
{
    std::lock_guard lock(_fieldsMutex);
    return _data;
}

void GeoSourceRequest::setData(const QByteArray &data)
{
    std::lock_guard lock(_fieldsMutex);
    _data = data;
}

std::shared_ptr<platform::Object> GeoSourceRequest::callbackTarget() const
{
    std::lock_guard lock(_fieldsMutex);
    return _callbackTarget;
}

void GeoSourceRequest::setCallbackTarget(const std::shared_ptr<platform::Object> &target)
{
    std::lock_guard lock(_fieldsMutex);
    _callbackTarget = target;
}

TBDispatchQueuePtr GeoSourceRequest::callbackQueue() const
{
    std::lock_guard lock(_fieldsMutex);
    return _callbackQueue;
}

void GeoSourceRequest::setCallbackQueue(const TBDispatchQueuePtr &queue)
{
    std::lock_guard lock(_fieldsMutex);
    _callbackQueue = queue;
}

GeoSourceRequest::CallbackBlock GeoSourceRequest::callbackBlock() const
{
    std::lock_guard lock(_fieldsMutex);
    return _callbackBlock;
}

void GeoSourceRequest::setCallbackBlock(CallbackBlock block)
{
    std::lock_guard lock(_fieldsMutex);
    _callbackBlock = std::move(block);
}

void GeoSourceRequest::callbackAndCleanup()
{
    if (_callbackCleanup)
        return;
    HVEnsure(!(this->isDisposed()));
    TBDispatchQueuePtr queue = callbackQueue();
    if (callbackBlock() && !queue)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.callbackQueue != nil");
    // Leaving here does not set the cleanup flag, so a later call can still deliver once a target
    // has been set.
    if (!callbackTarget())
        return;
    if (!queue) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.callbackQueue != nil");
        return;
    }
    // The task holds the request, so it outlives whoever handed it over.
    GeoSourceRequestPtr self = std::static_pointer_cast<GeoSourceRequest>(shared_from_this());
    queue->performDispatchBlock([self] {
        // Tested again on the queue, because the request may have been disposed, or an earlier
        // task may have delivered it, since this task was handed over.
        if (self->isDisposed() || self->_callbackCleanup)
            return;
        CallbackBlock block;
        {
            // Clearing queue, block and target breaks the cycle between request, block and target.
            std::lock_guard lock(self->_fieldsMutex);
            block = std::move(self->_callbackBlock);
            self->_callbackBlock = nullptr;
            self->_callbackQueue.reset();
            self->_callbackTarget.reset();
        }
        // The block runs without the mutex, since it will usually read data() or diskPath(), which
        // lock the same non-recursive mutex and would deadlock. If it calls callbackAndCleanup()
        // again, the target is already gone and nothing is delivered twice.
        if (block)
            block(self);
        self->_callbackCleanup = true;
    });
}

void GeoSourceRequest::cloneResultDataInto(GeoSourceRequest *other) const
{
    if (!other || other == this)
        return;
    // Each getter returns a copy and releases its lock before the setter locks the other request,
    // so the two mutexes are never held together and two requests cloning into each other cannot
    // deadlock.
    other->setData(data());
    other->setDiskPath(diskPath());
    other->setLastAccessTime(lastAccessTime());
    other->setState(state());
    other->setError(error());
}

void GeoSourceRequest::dispose()
{
    // The flag goes up before the fields are cleared, so a task still waiting on the queue gives
    // up; one already past its test finds no block if this clearing gets the mutex first.
    _callbackCleanup = true;
    {
        std::lock_guard lock(_fieldsMutex);
        _callbackTarget.reset();
        _callbackBlock = nullptr;
        _callbackQueue.reset();
    }
    HVQueueItem::dispose();
    _disposed = true;
}
