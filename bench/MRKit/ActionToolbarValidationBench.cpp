/*
 * Times a toolbar's validation pass against a plain loop that works out the same enabled states
 * from a set lookup and a length test. The fixture builds one set of items, menus and entries
 * before timing starts, and both passes work on those shared objects, the toolbar first. After the
 * last iteration the two answers are compared item by item, and a difference marks the benchmark
 * as failed.
 */
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"

#include "PlainComparison.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/UserInterfaceValidations.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QSet>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace ActionToolbarValidationBench {

constexpr int entriesPerMenu = 5;

// The panel controller: performs half of the entries' actions and validates what it performs.
class PanelController : public QObject, public platform::Responder, public platform::UserInterfaceValidations
{
public:
    bool respondsToAction(const QString &action) const override { return performed.contains(action); }
    void performAction(const QString &, QObject *) override {}
    bool validateUserInterfaceItem(QObject *) override { return true; }

    QSet<QString> performed;
};

// Fills the bar and answers for the items whose action nobody performs.
class Delegate : public HVActionToolbarDelegate
{
public:
    void reloadActionToolbar(HVActionToolbar *) override {}
    // The length of the action's name decides, which gives a mix of answers: "command8:" has 9
    // characters and is refused, "command10:" has 10 and is accepted.
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override { return item->action().size() % 2 == 0; }
};

// A side panel's toolbar: half of the items plain buttons whose actions the responder chain or
// the delegate answers, half with menus of five entries aimed at the panel controller.
struct Fixture
{
    explicit Fixture(int items)
    {
        host.resize(2000, 49);
        toolbar = new HVActionToolbar(QRectF(), &host);
        toolbar->setFrame(QRectF(0, 0, 2000, 49));
        toolbar->setDelegate(std::make_shared<Delegate>());
        for (int i = 0; i < items; ++i) {
            auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(QStringLiteral("item%1").arg(i));
            if (i % 2 == 0) {
                item->setAction(QStringLiteral("command%1:").arg(i));
            } else {
                auto *menu = new QMenu;
                for (int e = 0; e < entriesPerMenu; ++e) {
                    const QString action = QStringLiteral("entry%1x%2:").arg(i).arg(e);
                    QAction *entry = menu->addAction(action);
                    platform::ResponderChain::setItemAction(entry, action);
                    platform::ResponderChain::setItemTarget(entry, static_cast<QObject *>(&controller));
                    // Entries 0, 2 and 4 go into the set, 1 and 3 do not, so every menu mixes both
                    // kinds and the plain loop finds its item enabled.
                    if (e % 2 == 0)
                        controller.performed.insert(action);
                    entries.push_back(entry);
                }
                item->setMenu(menu);
            }
            toolbar->addItem(item);
            this->items.push_back(item);
        }
    }

    // The same enabling and disabling with the answers looked up in a set: what validation costs
    // without the responder chain and the items' rules.
    void plainValidation()
    {
        for (QAction *entry : entries) {
            const bool enabled = controller.performed.contains(platform::ResponderChain::itemAction(entry));
            // The entries keep their state from the toolbar's pass and from earlier iterations, so
            // setEnabled is called only where that state differs from the set's answer.
            if (entry->isEnabled() != enabled)
                entry->setEnabled(enabled);
        }
        // Must follow the loop over the entries: a menu's item counts as enabled when at least one
        // of its entries is.
        for (HVActionToolbarItem *item : items) {
            bool enabled = false;
            if (QMenu *menu = item->menu()) {
                for (QAction *entry : menu->actions())
                    enabled = enabled || entry->isEnabled();
            } else {
                // Has to stay the same rule as the delegate's, or the final comparison fails; no
                // "command" action is ever put into the controller's set.
                enabled = item->action().size() % 2 == 0;
            }
            // Kept apart rather than set on the item, so that isEnabled still gives the toolbar's
            // own answer when the two are compared.
            plainStates[item] = enabled;
        }
    }

    QWidget host;
    HVActionToolbar *toolbar = nullptr;
    PanelController controller;
    std::vector<HVActionToolbarItem *> items;
    std::vector<QAction *> entries;
    QHash<HVActionToolbarItem *, bool> plainStates;
};

void BM_ActionToolbarValidation(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fixture.toolbar->validateToolbarItems();
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        fixture.plainValidation();
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    for (HVActionToolbarItem *item : fixture.items) {
        if (item->isEnabled() != fixture.plainStates.value(item)) {
            state.SkipWithError("validation and the plain loop disagree");
            break;
        }
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
// 20 items make 10 menus with 50 entries, 200 items make 100 menus with 500.
BENCHMARK(BM_ActionToolbarValidation)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace ActionToolbarValidationBench
