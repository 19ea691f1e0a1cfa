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

// Watches the windows that have pending blocks for the passes in which those run. A widget's
// layout handles a layout request before the widget's own event filters see it, so the watch
// is an application event filter, which sees the request first. Windows are marked with a
// property; events of other kinds and of unmarked widgets pass at the cost of a type test.
class WindowPassFilter : public QObject
{
public:
    static void watch(QWidget *window)
    {
        static QPointer<WindowPassFilter> shared;
        if (!shared && QCoreApplication::instance()) {
            shared = new WindowPassFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(shared);
        }
        window->setProperty(FilterKey, true);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The receiver is tested before the event: events posted from other threads (the main
        // queue's) reach this filter before their receiver, and only widgets matter here.
        if (watched == _forwarding || !watched->isWidgetType())
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::LayoutRequest && type != QEvent::UpdateRequest)
            return false;
        if (!watched->property(FilterKey).toBool())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!HVAssociatedBlocks::hasBlocks(window, BeforeLayoutBlocksKey)
            && !HVAssociatedBlocks::hasBlocks(window, BeforeDisplayBlocksKey))
            return false;
        if (type == QEvent::UpdateRequest) {
            // No layout request came since the blocks were added: this paint is the pass.
            layoutIfNeeded(window);
            return false;
        }
        performPendingBlocksBeforeLayout(window);
        QPointer<QWidget> alive(window);
        if (!alive)
            return true;
        QObject *outer = _forwarding;
        _forwarding = window;
        QCoreApplication::sendEvent(window, event);
        _forwarding = outer;
        if (alive)
            performPendingBlocksBeforeDisplay(window);
        return true;
    }

private:
    using QObject::QObject;

    // The window whose request is being handed on to its layout, which this filter lets pass.
    QObject *_forwarding = nullptr;
};

void ensureFilter(QWidget *window)
{
    WindowPassFilter::watch(window);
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
