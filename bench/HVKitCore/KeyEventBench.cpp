// A key event matched against every item of a menu bar, the way a window looks for the item
// whose key equivalent was typed: each item's character and modifier mask (kept as properties
// of its action) are asked of the event through the event additions. The plain comparison
// matches the same event against each action's QKeySequence, Qt's own way.

#include "Event+HVKitAdditions.h"

#include "PlainComparison.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace KeyEventBench {

using namespace HVKitAdditions;

constexpr std::uint64_t kMasks[] = {HVEventModifierFlagCommand, HVEventModifierFlagCommand | HVEventModifierFlagOption,
                                    HVEventModifierFlagControl, HVEventModifierFlagOption};

Qt::KeyboardModifiers qtModifiers(std::uint64_t mask)
{
    Qt::KeyboardModifiers modifiers;
    if (mask & HVEventModifierFlagCommand)
        modifiers |= Qt::ControlModifier;
    if (mask & HVEventModifierFlagOption)
        modifiers |= Qt::AltModifier;
    if (mask & HVEventModifierFlagControl)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// A menu bar of menus with 30 items each; item i has a distinct character and mask, so the
// last item is the one typed and every item is asked.
struct MenuBar
{
    explicit MenuBar(int items)
    {
        for (int i = 0; i < items; ++i) {
            if (i % 30 == 0)
                menus.push_back(bar.addMenu(QStringLiteral("Menu %1").arg(i / 30)));
            QAction *action = menus.back()->addAction(QStringLiteral("Item %1").arg(i));
            const quint16 character = quint16(0x4E00 + i / 4); // distinct CJK characters
            const std::uint64_t mask = kMasks[i % 4];
            action->setProperty("keyEquivalent", character);
            action->setProperty("keyEquivalentModifierMask", qulonglong(mask));
            action->setShortcut(QKeySequence(QKeyCombination(qtModifiers(mask), Qt::Key(character))));
            last = action;
        }
        const quint16 character = last->property("keyEquivalent").value<quint16>();
        const std::uint64_t mask = last->property("keyEquivalentModifierMask").toULongLong();
        event = std::make_unique<QKeyEvent>(QEvent::KeyPress, int(character), qtModifiers(mask), QString(QChar(character)));
    }

    // The item whose key equivalent the event typed, asking the event additions.
    QAction *findWithAdditions() const
    {
        QAction *found = nullptr;
        for (QAction *menuAction : bar.actions()) {
            for (QAction *action : menuAction->menu()->actions()) {
                const quint16 character = action->property("keyEquivalent").value<quint16>();
                const std::uint64_t mask = action->property("keyEquivalentModifierMask").toULongLong();
                if (keyDown(event.get(), character, mask))
                    found = action;
            }
        }
        return found;
    }

    QAction *findPlain() const
    {
        QAction *found = nullptr;
        const QKeySequence typed(event->keyCombination());
        for (QAction *menuAction : bar.actions()) {
            for (QAction *action : menuAction->menu()->actions()) {
                if (action->shortcut().matches(typed) == QKeySequence::ExactMatch)
                    found = action;
            }
        }
        return found;
    }

    QMenuBar bar;
    std::vector<QMenu *> menus;
    QAction *last = nullptr;
    std::unique_ptr<QKeyEvent> event;
};

void BM_KeyEventInMenuBar(benchmark::State &state)
{
    MenuBar menuBar(int(state.range(0)));
    if (menuBar.findWithAdditions() != menuBar.last || menuBar.findPlain() != menuBar.last) {
        state.SkipWithError("the typed item was not found");
        return;
    }
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(menuBar.findWithAdditions());
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(menuBar.findPlain());
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_KeyEventInMenuBar)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace KeyEventBench
