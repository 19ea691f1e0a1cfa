#include "Menu+HVKitAdditions.h"

#include "PlainComparison.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace MenuKeyEquivalentBench {

constexpr int itemsPerMenu = 30;

class AcceptingTarget : public HVMenuItemValidating
{
public:
    bool validateMenuItem(QAction *) override { return true; }
};

// A menu bar of menus of 30 items each; every tenth item has a key equivalent that can be hidden,
// so the tree needs validation on key events, and no item answers the key the benchmark sends.
struct MenuBarFixture
{
    explicit MenuBarFixture(int items)
    {
        for (int m = 0; m < items / itemsPerMenu; ++m) {
            QMenu *menu = bar.addMenu(QStringLiteral("Menu %1").arg(m));
            for (int i = 0; i < itemsPerMenu; ++i) {
                QAction *item = HVKitAdditions::addItemWithTitle(menu, QStringLiteral("Item %1").arg(i));
                if (i % 10 == 0) {
                    const QString key(QChar(u'a' + (m + i) % 20));
                    HVKitAdditions::setKeyEquivalent(item, key, [](QAction *, const QVariant &) { return false; });
                    plain.push_back({key, HVKitAdditions::CommandKeyMask});
                } else {
                    plain.push_back({QString(), 0});
                }
            }
        }
    }

    // The same look-up over plain records: what the walk costs without menus and item properties.
    bool plainLookUp(const HVKitAdditions::KeyEquivalentEvent &event) const
    {
        for (const PlainItem &item : plain)
            if (!item.reference.isEmpty() && item.reference == event.charactersIgnoringModifiers
                && (event.modifierFlags & item.mask) && !(event.modifierFlags & (item.mask ^ HVKitAdditions::AllModifierKeysMask)))
                return true;
        return false;
    }

    struct PlainItem
    {
        QString reference;
        quint64 mask;
    };
    QMenuBar bar;
    std::vector<PlainItem> plain;
    AcceptingTarget target;
};

// One key event that no item takes, walked through the whole tree (the worst case of every key
// typed into a window whose menus have hideable key equivalents).
void BM_MenuKeyEquivalentUnanswered(benchmark::State &state)
{
    MenuBarFixture fixture(int(state.range(0)));
    HVKitAdditions::KeyEquivalentEvent event;
    event.charactersIgnoringModifiers = QStringLiteral("z");
    event.modifierFlags = HVKitAdditions::CommandKeyMask;
    if (!HVKitAdditions::needsValidateMenuItemsOnKeyEvent(&fixture.bar))
        state.SkipWithError("the tree needs no validation");
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool consumed = HVKitAdditions::hv_performKeyEquivalent(&fixture.bar, event, &fixture.target);
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        const bool plainConsumed = fixture.plainLookUp(event);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        if (consumed || plainConsumed)
            state.SkipWithError("a key was taken");
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_MenuKeyEquivalentUnanswered)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace MenuKeyEquivalentBench
