#pragma once

#include "HVAnimation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class HVDisplayAnimationProxy;

// Animates a group of display items (views or any other objects the caller moves) together
// from a start to an end geometry and opacity. Each item gets a proxy, which the caller's
// configuration block fills with the start and end values; items that would not change are
// dropped before the start. At every tick the item block is called once for every proxy, which
// answers the item's current origin, size, frame and opacity for the progress shaped by the
// curve. The items themselves are moved only by the caller's block.
//
// Ticks as its base does: the first inside the start, the later ones on the main queue. After
// the completion block the proxies are dropped and the animation disposes itself.
class HVDisplayAnimation : public HVAnimation
{
public:
    using ProxyBlock = std::function<void(HVDisplayAnimationProxy &proxy)>;
    using Block = std::function<void()>;

    HVDisplayAnimation(double duration, std::uint64_t animationCurve);
    static std::shared_ptr<HVDisplayAnimation> initWithDuration(double duration, std::uint64_t animationCurve);

    // A new proxy for every item, in the items' order, handed to the block to fill; they replace
    // the previous proxies.
    void setAnimationItems(const QList<QObject *> &items, const ProxyBlock &configurationBlock);
    // Hands every proxy, in the current order, to the block again.
    void updateAnimationItemsWithConfigurationBlock(const ProxyBlock &configurationBlock);
    // Drops the unchanged proxies and starts with the block as the item block; with none left
    // the completion block runs at once, and the animation neither ticks nor disposes itself.
    void startWithUpdateAnimationItemsBlock(ProxyBlock block);
    // Drops the proxies without changes; the others keep their order.
    void filterProxies();

    void updateForProgressChange() override;
    void updateForCompletion() override;
    void dispose() override;

    const QList<std::shared_ptr<HVDisplayAnimationProxy>> &proxies() const { return _proxies; }
    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    const Block &beforeUpdateAnimationItemsBlock() const { return _beforeUpdateAnimationItemsBlock; }
    void setBeforeUpdateAnimationItemsBlock(Block block) { _beforeUpdateAnimationItemsBlock = std::move(block); }
    const Block &afterUpdateAnimationItemsBlock() const { return _afterUpdateAnimationItemsBlock; }
    void setAfterUpdateAnimationItemsBlock(Block block) { _afterUpdateAnimationItemsBlock = std::move(block); }

private:
    QList<std::shared_ptr<HVDisplayAnimationProxy>> _proxies;
    ProxyBlock _updateAnimationItemsProgressBlock;
    Block _beforeUpdateAnimationItemsBlock;
    Block _afterUpdateAnimationItemsBlock;
    QString _identifier;
};
