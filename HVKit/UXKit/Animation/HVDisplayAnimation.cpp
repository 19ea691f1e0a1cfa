/*
 * Moves a group of items through one shared timer. Configuration builds a proxy per item, the
 * start drops the proxies without changes, and the base class's ticks arrive in
 * updateForProgressChange(), which passes the remaining proxies to the item block between the
 * before and after blocks. The animation owns its proxies while they refer back weakly, so the two
 * don't keep each other alive. Blocks may change the animation while they run, hence the local
 * copies of lists and blocks.
 */
#include "HVDisplayAnimation.h"

#include "HVDebug.h"
#include "HVDisplayAnimationProxy.h"

HVDisplayAnimation::HVDisplayAnimation(double duration, std::uint64_t animationCurve)
    : HVAnimation(duration, animationCurve)
{
}

std::shared_ptr<HVDisplayAnimation> HVDisplayAnimation::initWithDuration(double duration, std::uint64_t animationCurve)
{
    return std::make_shared<HVDisplayAnimation>(duration, animationCurve);
}

void HVDisplayAnimation::setAnimationItems(const QList<QObject *> &items, const ProxyBlock &configurationBlock)
{
    if (!configurationBlock)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for configurationBlock");
    // The proxies refer to the animation weakly; one made outside a shared pointer has none.
    const auto self = std::static_pointer_cast<HVDisplayAnimation>(weak_from_this().lock());
    QList<std::shared_ptr<HVDisplayAnimationProxy>> proxies;
    proxies.reserve(items.size());
    for (QObject *item : items) {
        // Target and animation are set before the block runs, so the block can already rely on
        // them.
        auto proxy = std::make_shared<HVDisplayAnimationProxy>();
        proxy->setTarget(item);
        proxy->setAnimation(self);
        if (configurationBlock)
            configurationBlock(*proxy);
        proxies.append(std::move(proxy));
    }
    // Replaced only after the loop: until then a configuration block that reads proxies() sees the
    // previous list.
    _proxies = std::move(proxies);
}

void HVDisplayAnimation::updateAnimationItemsWithConfigurationBlock(const ProxyBlock &configurationBlock)
{
    if (!configurationBlock) {
        // Calling an empty std::function would throw, so this returns after the report.
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for configurationBlock");
        return;
    }
    // A copy: the block may set new items.
    const QList<std::shared_ptr<HVDisplayAnimationProxy>> proxies = _proxies;
    for (const auto &proxy : proxies)
        configurationBlock(*proxy);
}

void HVDisplayAnimation::startWithUpdateAnimationItemsBlock(ProxyBlock block)
{
    filterProxies();
    if (!_proxies.isEmpty()) {
        // Stored before the start, because the first tick runs inside it. The null update block
        // makes the base's own update step do nothing; the items are served by the override below.
        _updateAnimationItemsProgressBlock = std::move(block);
        startWithUpdateBlock(nullptr);
        return;
    }
    // Nothing would move: the caller hears the end at once, and no tick follows.
    if (const CompletionBlock completion = completionBlock())
        completion();
}

void HVDisplayAnimation::filterProxies()
{
    QList<std::shared_ptr<HVDisplayAnimationProxy>> remaining;
    remaining.reserve(_proxies.size());
    // std::as_const keeps the loop from detaching, and so copying, a shared list.
    for (const auto &proxy : std::as_const(_proxies)) {
        if (proxy->hasChanges())
            remaining.append(proxy);
    }
    if (remaining.size() != _proxies.size())
        _proxies = std::move(remaining);
}

void HVDisplayAnimation::updateForProgressChange()
{
    // A tick still queued when the animation was stopped carries the current run number and gets
    // this far; the check keeps it from moving the items.
    if (isDisposed() || !isAnimating())
        return;
    if (!_updateAnimationItemsProgressBlock)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _updateAnimationItemsProgressBlock");
    // Runs before the copies are taken, so what the base's update block changes, even a disposal,
    // counts in this same tick. A stop or disposal by a later block doesn't break off the loop.
    HVAnimation::updateForProgressChange();

    // Copies: a block may stop, reconfigure or dispose the animation while it runs.
    const Block before = _beforeUpdateAnimationItemsBlock;
    const ProxyBlock update = _updateAnimationItemsProgressBlock;
    const Block after = _afterUpdateAnimationItemsBlock;
    const QList<std::shared_ptr<HVDisplayAnimationProxy>> proxies = _proxies;
    if (before)
        before();
    if (update) {
        for (const auto &proxy : proxies)
            update(*proxy);
    }
    if (after)
        after();
}

void HVDisplayAnimation::updateForCompletion()
{
    // The completion block can still read the proxies, as they are cleared after it.
    HVAnimation::updateForCompletion();
    _proxies.clear();
}

void HVDisplayAnimation::dispose()
{
    HVAnimation::dispose();
    // Moved out first, so the member is already empty while the proxies are being disposed.
    const QList<std::shared_ptr<HVDisplayAnimationProxy>> proxies = std::move(_proxies);
    _proxies.clear();
    for (const auto &proxy : proxies)
        proxy->dispose();
    _updateAnimationItemsProgressBlock = nullptr;
    _beforeUpdateAnimationItemsBlock = nullptr;
    _afterUpdateAnimationItemsBlock = nullptr;
}
