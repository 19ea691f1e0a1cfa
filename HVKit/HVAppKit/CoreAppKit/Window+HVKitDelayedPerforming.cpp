#include "Window+HVKitDelayedPerforming.h"

#include "HVAssociatedBlocks.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>

namespace HVKitDelayedPerforming {

namespace {

constexpr const char *FilterKey = "HVKitDelayedPerformingFilter";

void activateLayouts(QWidget *window)
{
    // Children first would re-invalidate the parents; Qt's own pass goes top down, and so do we.
    if (QLayout *layout = window->layout())
        layout->activate();
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (QLayout *layout = child->layout())
            layout->activate();
    }
}

// Watches one window for the passes in which its pending blocks run. It stays installed for
// the window's lifetime once made; a window without pending blocks passes its events on.
class WindowPassFilter : public QObject
{
public:
    explicit WindowPassFilter(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (_forwarding || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::LayoutRequest: {
            if (!HVAssociatedBlocks::hasBlocks(window, BeforeLayoutBlocksKey)
                && !HVAssociatedBlocks::hasBlocks(window, BeforeDisplayBlocksKey))
                return false;
            performPendingBlocksBeforeLayout(window);
            QPointer<QWidget> alive(window);
            _forwarding = true;
            QCoreApplication::sendEvent(window, event);
            _forwarding = false;
            if (alive)
                performPendingBlocksBeforeDisplay(window);
            return true;
        }
        case QEvent::UpdateRequest:
            // No layout request came since the blocks were added: this paint is the pass.
            if (HVAssociatedBlocks::hasBlocks(window, BeforeLayoutBlocksKey)
                || HVAssociatedBlocks::hasBlocks(window, BeforeDisplayBlocksKey))
                layoutIfNeeded(window);
            return false;
        default:
            return false;
        }
    }

private:
    bool _forwarding = false;
};

void ensureFilter(QWidget *window)
{
    if (window->property(FilterKey).value<QObject *>())
        return;
    window->setProperty(FilterKey, QVariant::fromValue<QObject *>(new WindowPassFilter(window)));
}

void append(QWidget *window, const char *key, Block block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("block")));
        return;
    }
    if (!window)
        return;
    ensureFilter(window);
    HVAssociatedBlocks::append(window, key, std::move(block));
}

} // namespace

void performBeforeLayoutUsingBlock(QWidget *window, Block block)
{
    append(window, BeforeLayoutBlocksKey, std::move(block));
}

void performBeforeDisplayUsingBlock(QWidget *window, Block block)
{
    append(window, BeforeDisplayBlocksKey, std::move(block));
}

void performPendingBlocksBeforeLayout(QWidget *window)
{
    if (!window)
        return;
    const QList<HVAssociatedBlocks::Block> blocks = HVAssociatedBlocks::take(window, BeforeLayoutBlocksKey);
    if (blocks.isEmpty())
        return;
    const QString address = QStringLiteral("0x%1").arg(quintptr(window), 0, 16);
    const QString description = QStringLiteral("<%1: %2>").arg(QString::fromLatin1(window->metaObject()->className()),
                                                               address);
    _TraceLog(QString::fromLatin1(window->metaObject()->className()),
              QStringLiteral("performPendingBlocksBeforeLayout"), "HVKit/HVAppKit/CoreAppKit/HVKitView-Common", 238,
              QStringLiteral("%1 %2 %3").arg(QStringLiteral("self"), address, description));
    for (const auto &block : blocks)
        block();
}

void performPendingBlocksBeforeDisplay(QWidget *window)
{
    if (window)
        HVAssociatedBlocks::run(window, BeforeDisplayBlocksKey);
}

void layoutIfNeeded(QWidget *window)
{
    if (!window)
        return;
    QPointer<QWidget> alive(window);
    performPendingBlocksBeforeLayout(window);
    if (!alive)
        return;
    activateLayouts(window);
    performPendingBlocksBeforeDisplay(window);
}

} // namespace HVKitDelayedPerforming
