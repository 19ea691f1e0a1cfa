#include "HVAppController.h"

#include "PlainComparison.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace MainMenuValidationBench {

constexpr int itemsPerMenu = 30;
constexpr int delegateActions = 40;

// The application controller with actions of its own, as the application's is.
class BenchAppController : public HVAppController
{
};

platform::ClassRegistration<BenchAppController, HVAppController> &registration()
{
    static auto registration = [] {
        auto reg = platform::ClassRegistration<BenchAppController, HVAppController>(
            QStringLiteral("MainMenuValidationBenchController"));
        for (int i = 0; i < delegateActions; ++i)
            reg.operation(QStringLiteral("command%1:").arg(i), [](BenchAppController &) {});
        return reg;
    }();
    return registration;
}

// The focus widget: performs and validates the editing actions.
class Editor : public QWidget, public platform::Responder, public platform::MenuItemValidation
{
public:
    bool respondsToAction(const QString &action) const override { return action.startsWith(QLatin1String("edit")); }
    void performAction(const QString &, QObject *) override {}
    bool validateMenuItem(QAction *) override { return true; }
};

// A document window (focus widget three widgets deep, a document) and a main menu of menus of
// 30 items: a third dispatched by title to the controller, a third with actions of the
// controller, a sixth answered by the focus widget, a sixth that nothing answers.
struct Fixture
{
    explicit Fixture(int items)
    {
        registration();
        controller = std::make_shared<BenchAppController>();
        platform::Application::setDelegate(controller);
        document = std::make_shared<platform::Document>();
        window.setDocument(document);
        auto *central = new QWidget;
        auto *panel = new QWidget(central);
        editor = new Editor;
        editor->setFocusPolicy(Qt::StrongFocus);
        (new QVBoxLayout(panel))->addWidget(editor);
        (new QVBoxLayout(central))->addWidget(panel);
        window.setCentralWidget(central);
        window.show();
        window.activateWindow();
        for (int i = 0; i < 200 && !window.isActiveWindow(); ++i)
            QApplication::processEvents();
        editor->setFocus();
        QApplication::processEvents();

        auto *root = new QMenu;
        for (int m = 0; m < items / itemsPerMenu; ++m) {
            QMenu *menu = root->addMenu(QStringLiteral("Menu%1").arg(m));
            menus.push_back(menu);
            for (int i = 0; i < itemsPerMenu; ++i) {
                QAction *item = menu->addAction(QStringLiteral("Item%1x%2").arg(m).arg(i));
                QString action;
                switch (i % 6) {
                case 0:
                case 1:
                    action = HVAppController::HandleMenuItemAction;
                    break;
                case 2:
                case 3:
                    action = QStringLiteral("command%1:").arg((m * itemsPerMenu + i) % delegateActions);
                    break;
                case 4:
                    action = QStringLiteral("edit%1:").arg(i);
                    break;
                default:
                    action = QStringLiteral("nobody%1:").arg(i);
                    break;
                }
                platform::ResponderChain::setItemAction(item, action);
                items_.push_back(item);
                if (!action.startsWith(QLatin1String("nobody")))
                    known.insert(action);
            }
        }
        platform::Application::setMainMenu(root);
        controller->awakeFromNib();
    }
    ~Fixture() { platform::Application::setDelegate({}); }

    // The same pass over the same items with the answers looked up in a set: what validation
    // costs without the responder chain.
    void plainValidation() const
    {
        for (QAction *item : items_) {
            const bool enabled = known.contains(platform::ResponderChain::itemAction(item));
            if (item->isEnabled() != enabled)
                item->setEnabled(enabled);
        }
    }

    platform::WindowController window;
    Editor *editor = nullptr;
    std::shared_ptr<BenchAppController> controller;
    std::shared_ptr<platform::Document> document;
    std::vector<QMenu *> menus;
    std::vector<QAction *> items_;
    QSet<QString> known;
};

// Every menu of the main menu validated once, as opening each of them does.
void BM_MainMenuValidation(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    if (!fixture.window.isActiveWindow())
        state.SkipWithError("the window did not become active");
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (QMenu *menu : fixture.menus)
            platform::ResponderChain::validateMenu(menu);
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        fixture.plainValidation();
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    for (QAction *item : fixture.items_)
        item->setEnabled(false);
    for (QMenu *menu : fixture.menus)
        platform::ResponderChain::validateMenu(menu);
    int enabled = 0;
    for (QAction *item : fixture.items_)
        enabled += item->isEnabled();
    // Everything but the sixth that nothing answers.
    if (enabled != int(fixture.items_.size()) - int(fixture.items_.size()) / 6)
        state.SkipWithError("unexpected validation result");
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_MainMenuValidation)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace MainMenuValidationBench
