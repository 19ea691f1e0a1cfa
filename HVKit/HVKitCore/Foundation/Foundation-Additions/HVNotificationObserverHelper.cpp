/*
 * Turns a registration with the default notification centre into calls of a block, either inside
 * the posting or once per burst on the main queue. Both factories build a shared helper and
 * register it at once; the centre's callback reaches it through a weak pointer and passes the
 * notification to updateForChange(), which picks the delivery by mode. Owners call dispose()
 * before letting go of the last reference.
 */
#include "HVNotificationObserverHelper.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

std::shared_ptr<HVNotificationObserverHelper> HVNotificationObserverHelper::observerWitName(const QString &name,
                                                                                           quint64 mode, Block block)
{
    auto helper = std::make_shared<HVNotificationObserverHelper>(name, nullptr, nullptr, mode, std::move(block));
    // Registration waits until make_shared has returned: inside the constructor weak_from_this()
    // is still empty, and the callback could never find the helper.
    helper->observe();
    return helper;
}

std::shared_ptr<HVNotificationObserverHelper>
HVNotificationObserverHelper::observerWithObject(const void *object, const QString &name, Block block,
                                                 std::shared_ptr<void> objectRef)
{
    auto helper = std::make_shared<HVNotificationObserverHelper>(name, object, std::move(objectRef),
                                                                 HVNotificationObserverModeImmediate, std::move(block));
    helper->observe();
    return helper;
}

HVNotificationObserverHelper::HVNotificationObserverHelper(const QString &name, const void *object,
                                                           std::shared_ptr<void> objectRef, quint64 mode, Block block)
    : _name(name)
    , _observedObject(object)
    , _observedObjectRef(std::move(objectRef))
    , _block(std::move(block))
    , _mode(mode)
{
}

HVNotificationObserverHelper::~HVNotificationObserverHelper()
{
    if (!HVEnsure(isDisposed()))
        unobserve(); // a registration must not outlive the helper it calls
}

void HVNotificationObserverHelper::observe()
{
    HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
    // A strong pointer in the stored closure would keep the helper alive for as long as it is
    // registered. With a weak one, a posting after the last reference has gone does nothing.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    _token = platform::NotificationCenter::defaultCenter().addObserver(
        this, _name, _observedObject, [weakSelf](const platform::Notification &note) {
            if (auto self = std::static_pointer_cast<HVNotificationObserverHelper>(weakSelf.lock()))
                self->updateForChange(&note);
        });
}

void HVNotificationObserverHelper::unobserve()
{
    if (_token)
        platform::NotificationCenter::defaultCenter().removeObserver(_token);
    // Zero means not registered, so a repeated call removes nothing.
    _token = 0;
}

void HVNotificationObserverHelper::updateForChange(const platform::Notification *note)
{
    HVEnsureParameterNotNil(note);
    HVEnsure(!(isDisposed()));
    HVEnsureNotNil(_block);
    HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
    if (!note || !_block)
        return;

    switch (_mode) {
    case HVNotificationObserverModeImmediate:
        _block(*note);
        break;
    case HVNotificationObserverModeCoalesced: {
        if (_needsUpdate)
            return; // a delivery is pending: it carries the first notification of the burst
        // Three postings before the queue gets its turn give one delivery: the first sets the flag
        // and is copied, the other two return above.
        _needsUpdate = true;
        auto self = std::static_pointer_cast<HVNotificationObserverHelper>(shared_from_this());
        // The pointer is good only during the posting, while the queued closure runs later, so it
        // needs its own copy.
        platform::Notification copy = *note;
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, copy] {
            if (self->isDisposed())
                return;
            // Cleared before the block runs, so that a notification posted from inside the block
            // queues a fresh delivery instead of being dropped.
            self->_needsUpdate = false;
            if (self->_block)
                self->_block(copy);
        });
        break;
    }
    default:
        break;
    }
}

void HVNotificationObserverHelper::dispose()
{
    // Unregistering comes first, so no new posting arrives once the block is gone; a delivery
    // already queued sees the disposed state and returns.
    unobserve();
    _block = nullptr;
    HVObject::dispose();
}
