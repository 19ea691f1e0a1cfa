#include "HVTraceLog.h"
#include "OutputCapture.h"
#include "TBDebugActionBlockOption.h"
#include "TBDebugActionWithNamedTargetOption.h"
#include "TBDebugEnumOption.h"
#include "TBDebugNamedObservables.h"
#include "TBDebugOptionGroup.h"
#include "TBDebugOptionSubGroup.h"
#include "TBDebugSwitchOption.h"
#include "TBDebugTextOption.h"
#include "TBFoundationDebugGroup.h"
#include "TBRootDebugOptionGroup.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <atomic>

using moraveltest::runMainLoopUntil;

namespace {

std::atomic<bool> alphaFlag{false};
std::atomic<bool> betaFlag{false};
std::atomic<bool> nestedFlag{false};
int inheritedCalls = 0;
int otherCalls = 0;

// Groups made the way modules make theirs: options come from "createOption" operations.
class TestBaseGroup : public TBDebugOptionGroup
{
public:
    static platform::ClassRegistration<TestBaseGroup, TBDebugOptionGroup> &classRegistration()
    {
        TBDebugOptionGroup::classRegistration();
        static auto *registration =
            new platform::ClassRegistration<TestBaseGroup, TBDebugOptionGroup>(QStringLiteral("TestBaseGroup"));
        return *registration;
    }
};

class TestNestedGroup : public TBDebugOptionGroup
{
public:
    static platform::ClassRegistration<TestNestedGroup, TBDebugOptionGroup> &classRegistration()
    {
        TBDebugOptionGroup::classRegistration();
        static auto *registration =
            new platform::ClassRegistration<TestNestedGroup, TBDebugOptionGroup>(QStringLiteral("TestNestedGroup"));
        return *registration;
    }
};

class TestDebugGroup : public TestBaseGroup
{
public:
    static platform::ClassRegistration<TestDebugGroup, TestBaseGroup> &classRegistration()
    {
        TestBaseGroup::classRegistration();
        static auto *registration =
            new platform::ClassRegistration<TestDebugGroup, TestBaseGroup>(QStringLiteral("TestDebugGroup"));
        return *registration;
    }
};

const bool registered = [] {
    TestBaseGroup::classRegistration().operation(QStringLiteral("createOptionInherited"),
                                                 [](TestBaseGroup &) { ++inheritedCalls; });
    TestNestedGroup::classRegistration().operation(QStringLiteral("createOptionNested"), [](TestNestedGroup &group) {
        group.addOption(std::make_shared<TBDebugSwitchOption>("Nested", "", &nestedFlag, false, QString()));
    });
    // Registered in an order other than the menu's.
    TestDebugGroup::classRegistration()
        .operation(QStringLiteral("createOptionBeta"),
                   [](TestDebugGroup &group) {
                       group.addOption(std::make_shared<TBDebugSwitchOption>("Beta", "", &betaFlag, false, QString()));
                   })
        .operation(QStringLiteral("createOptionZeta"),
                   [](TestDebugGroup &group) {
                       group.addOption(std::make_shared<TBDebugOptionSubGroup>(
                           "Zeta", "nested options", *platform::ClassRegistry::classNamed("TestNestedGroup")));
                   })
        .operation(QStringLiteral("createOptionAlpha"),
                   [](TestDebugGroup &group) {
                       group.addOption(
                           std::make_shared<TBDebugSwitchOption>("Alpha", "the first", &alphaFlag, true, "Alpha"));
                   })
        .operation(QStringLiteral("makeOther"), [](TestDebugGroup &) { ++otherCalls; });
    return true;
}();

QStringList titlesOf(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->text());
    return titles;
}

QAction *itemTitled(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// Answers the next modal text dialog with the text (or cancels it).
void answerNextTextDialog(const QString &text, bool accept = true)
{
    QTimer::singleShot(0, [text, accept] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->setTextValue(text);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace

TEST(TBDebugOptionGroup, GathersTheCreateOptionOperationsOfItsOwnClass)
{
    ASSERT_TRUE(registered);
    inheritedCalls = otherCalls = 0;
    const auto group = TBDebugOptionGroup::create<TestDebugGroup>();
    ASSERT_TRUE(group);
    QStringList titles;
    for (const auto &option : group->options())
        titles.append(option->title());
    EXPECT_EQ(titles, QStringList({"Beta", "Zeta", "Alpha"}));
    EXPECT_EQ(inheritedCalls, 0);
    EXPECT_EQ(otherCalls, 0);
    auto sub = std::dynamic_pointer_cast<TBDebugOptionSubGroup>(group->optionWithTitle("Zeta"));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->subGroup()->options().size(), 1);
    EXPECT_EQ(sub->subGroup()->options()[0]->title(), QStringLiteral("Nested"));

    // The menu shows sub-groups first, then by title; the nested group is a submenu.
    std::unique_ptr<QMenu> menu(group->createMenu());
    EXPECT_EQ(menu->title(), QStringLiteral("Debug"));
    EXPECT_EQ(titlesOf(menu.get()), QStringList({"Zeta", "Alpha", "Alpha (save state)", "Beta"}));
    QAction *zeta = itemTitled(menu.get(), "Zeta");
    ASSERT_TRUE(zeta && zeta->menu());
    EXPECT_EQ(titlesOf(zeta->menu()), QStringList{"Nested"});
    EXPECT_EQ(zeta->toolTip(), QStringLiteral("nested options"));
    EXPECT_EQ(itemTitled(menu.get(), "Alpha")->toolTip(), QStringLiteral("the first"));
}

TEST(TBDebugOptionGroup, FindsAndSortsOptions)
{
    TBDebugOptionGroup group;
    auto first = std::make_shared<TBDebugActionBlockOption>("Same", "", [] {});
    auto second = std::make_shared<TBDebugActionBlockOption>("Same", "", [] {});
    group.addOption(first);
    group.addOption(second);
    group.addOption(std::make_shared<TBDebugActionBlockOption>("Another", "", [] {}));
    EXPECT_EQ(group.optionWithTitle("Same"), first);
    EXPECT_EQ(group.optionWithTitle("None"), nullptr);
    group.sortOptionsUsingComparator([](const TBDebugOptionPtr &a, const TBDebugOptionPtr &b) { return a->title() < b->title(); });
    EXPECT_EQ(group.options()[0]->title(), QStringLiteral("Another"));
    EXPECT_EQ(group.options()[1], first);

    // An option class that adds no items fails when the menu is built.
    group.addOption(std::make_shared<TBDebugOption>("Abstract", ""));
    EXPECT_THROW(std::unique_ptr<QMenu>(group.createMenu()), platform::InvalidArgumentException);
}

TEST(TBDebugSwitchOption, LoadsAndSavesItsStateUnderTheKey)
{
    defaults().setBool(true, "DebugOption X");
    std::atomic<bool> flag{true};
    auto option = std::make_shared<TBDebugSwitchOption>("Switch", "", &flag, false, "X");
    EXPECT_EQ(option->defaultsKey(), QStringLiteral("DebugOption X"));
    EXPECT_TRUE(flag.load());

    TBDebugOptionGroup group;
    group.addOption(option);
    std::unique_ptr<QMenu> menu(group.createMenu());
    QAction *plain = itemTitled(menu.get(), "Switch");
    QAction *saving = itemTitled(menu.get(), "Switch (save state)");
    ASSERT_TRUE(plain && saving);
    EXPECT_TRUE(plain->isChecked());

    // The plain item changes the variable only; the alternate also saves it.
    plain->trigger();
    EXPECT_FALSE(flag.load());
    EXPECT_TRUE(defaults().boolForKey("DebugOption X"));
    saving->trigger();
    EXPECT_TRUE(flag.load());
    option->setCurrentValue(false);
    option->saveState();
    EXPECT_FALSE(defaults().boolForKey("DebugOption X"));
    EXPECT_TRUE(defaults().objectForKey("DebugOption X").isValid());

    // The alternate replaces the plain item while Alt is held.
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(saving->isVisible());
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(menu.get(), &altDown);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_TRUE(saving->isVisible());
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(menu.get(), &altUp);
    EXPECT_TRUE(plain->isVisible());

    // Without a suffix: no key, no alternate, nothing saved.
    std::atomic<bool> unsaved{false};
    auto plainOption = std::make_shared<TBDebugSwitchOption>("Unsaved", "", &unsaved, true, QString());
    EXPECT_TRUE(unsaved.load());
    EXPECT_TRUE(plainOption->defaultsKey().isNull());
    TBDebugOptionGroup other;
    other.addOption(plainOption);
    std::unique_ptr<QMenu> otherMenu(other.createMenu());
    EXPECT_EQ(titlesOf(otherMenu.get()), QStringList{"Unsaved"});
    plainOption->saveState();
    EXPECT_FALSE(defaults().objectForKey("DebugOption ").isValid());
}

TEST(TBDebugEnumOption, SelectsValuesAndSavesThroughTheAlternate)
{
    defaults().removeObjectForKey("DebugOption Speed");
    std::atomic<std::int64_t> speed{0};
    auto option = std::make_shared<TBDebugEnumOption>("Speed", "how fast", false, &speed, 2, "Speed",
                                                      QList<std::pair<QString, int>>{{"Fast", 1}, {"Slow", 2}});
    EXPECT_EQ(speed.load(), 2);
    EXPECT_EQ(option->titles(), QStringList({"Fast", "Slow"}));
    EXPECT_EQ(option->values(), QList<qint64>({1, 2}));

    TBDebugOptionGroup group;
    group.addOption(option);
    std::unique_ptr<QMenu> menu(group.createMenu());
    EXPECT_EQ(titlesOf(menu.get()), QStringList({"Fast", "Fast (save state)", "Slow", "Slow (save state)"}));
    emit menu->aboutToShow();
    EXPECT_TRUE(itemTitled(menu.get(), "Slow")->isChecked());
    EXPECT_FALSE(itemTitled(menu.get(), "Fast")->isChecked());
    EXPECT_EQ(itemTitled(menu.get(), "Fast")->toolTip(), QStringLiteral("how fast"));

    itemTitled(menu.get(), "Fast")->trigger();
    EXPECT_EQ(speed.load(), 1);
    EXPECT_FALSE(defaults().objectForKey("DebugOption Speed").isValid());
    speed = 2;
    itemTitled(menu.get(), "Fast (save state)")->trigger();
    EXPECT_EQ(speed.load(), 1);
    EXPECT_EQ(defaults().objectForKey("DebugOption Speed").toLongLong(), 1);
    emit menu->aboutToShow();
    EXPECT_TRUE(itemTitled(menu.get(), "Fast")->isChecked());

    // A saved value is loaded by the next option; as a submenu the values carry no tool tips.
    auto again = std::make_shared<TBDebugEnumOption>("Speed", "how fast", true, &speed, 2, "Speed",
                                                     QList<std::pair<QString, int>>{{"Fast", 1}, {"Slow", 2}});
    EXPECT_EQ(speed.load(), 1);
    TBDebugOptionGroup other;
    other.addOption(again);
    std::unique_ptr<QMenu> otherMenu(other.createMenu());
    QAction *submenu = itemTitled(otherMenu.get(), "Speed");
    ASSERT_TRUE(submenu && submenu->menu());
    // An item without a tool tip of its own answers its text.
    EXPECT_EQ(itemTitled(submenu->menu(), "Slow")->toolTip(), QStringLiteral("Slow"));
}

TEST(TBDebugTextOption, AsksForATextAndSavesOrRemovesIt)
{
    defaults().setString("saved text", "DebugOption Name");
    QString name = "initial";
    auto option = std::make_shared<TBDebugTextOption>("Name", "", &name, "Name");
    EXPECT_EQ(name, QStringLiteral("saved text"));

    answerNextTextDialog("typed");
    option->requestText(nullptr);
    EXPECT_EQ(name, QStringLiteral("typed"));
    answerNextTextDialog("ignored", false);
    option->requestText(nullptr);
    EXPECT_EQ(name, QStringLiteral("typed"));

    answerNextTextDialog("");
    option->requestTextAndSaveState(nullptr);
    EXPECT_TRUE(name.isNull());
    EXPECT_FALSE(defaults().objectForKey("DebugOption Name").isValid());

    // A saved value that is not a text is ignored.
    defaults().setInteger(5, "DebugOption Name");
    auto other = std::make_shared<TBDebugTextOption>("Name", "", &name, "Name");
    EXPECT_TRUE(name.isNull());
}

TEST(TBRootDebugOptionGroup, InsertsTheDebugMenuAndHoldsTheFoundationGroup)
{
    const auto root = TBRootDebugOptionGroup::createRootGroup();
    ASSERT_TRUE(root);
    auto foundation = std::dynamic_pointer_cast<TBDebugOptionSubGroup>(root->optionWithTitle("Foundation"));
    ASSERT_TRUE(foundation);
    EXPECT_TRUE(foundation->toolTip().isEmpty());
    QStringList titles;
    for (const auto &option : foundation->subGroup()->options()) {
        titles.append(option->title());
        EXPECT_EQ(option->toolTip(), QString(""));
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Create Crash", "Create Crash with information", "Raise Exception",
                                   "Raise Exception On Non-Main Thread", "Slow Animations"}));

    QMenuBar bar;
    QAction *file = bar.addAction("File");
    QAction *help = bar.addAction("Help");
    help->setData(7);
    QAction stranger("Elsewhere");
    defaults().removeObjectForKey(TBDebugMenuEnabledKey);
    root->insertDebugMenuInMainMenu(&bar, &stranger);
    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_EQ(bar.actions()[2]->text(), QStringLiteral("Debug"));
    ASSERT_TRUE(bar.actions()[2]->menu());
    EXPECT_EQ(titlesOf(bar.actions()[2]->menu()), QStringList{"Foundation"});
    EXPECT_TRUE(defaults().boolForKey("DebugMenuEnabled"));
    root->insertDebugMenuInMainMenu(&bar, 7);
    EXPECT_EQ(bar.actions()[0], file);
    EXPECT_EQ(bar.actions()[1]->text(), QStringLiteral("Debug"));
    EXPECT_EQ(bar.actions()[2], help);
    EXPECT_TRUE(TBRootDebugOptionGroup::isDebugMenuEnabled());
}

TEST(TBFoundationDebugGroup, ProvokesTheFailuresItNames)
{
    const auto group = TBDebugOptionGroup::create<TBFoundationDebugGroup>();
    auto action = [&](const char *title) {
        return std::dynamic_pointer_cast<TBDebugActionBlockOption>(group->optionWithTitle(title));
    };
    try {
        action("Raise Exception")->execute(nullptr);
        ADD_FAILURE() << "nothing raised";
    } catch (const platform::InternalInconsistencyException &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Test Exception"));
    }
    try {
        action("Create Crash with information")->execute(nullptr);
        ADD_FAILURE() << "nothing raised";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSRangeException"));
    }
    EXPECT_TRUE(TBCurrentNoteForCrashReports().isNull());

    // From the menu, and on another thread, what is raised reaches the uncaught-exception handler.
    std::mutex mutex;
    QStringList handled;
    platform::setUncaughtExceptionHandler([&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        handled.append(platform::describeException(e));
    });
    std::unique_ptr<QMenu> menu(group->createMenu());
    itemTitled(menu.get(), "Raise Exception")->trigger();
    itemTitled(menu.get(), "Raise Exception On Non-Main Thread")->trigger();
    EXPECT_TRUE(runMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        return handled.size() == 2;
    }));
    platform::setUncaughtExceptionHandler(nullptr);
    for (const QString &text : handled)
        EXPECT_TRUE(text.contains("Test Exception")) << text.toStdString();
}

namespace {

class PingTarget : public platform::Object
{
public:
    int pings = 0;
};
const auto pingRegistration =
    platform::ClassRegistration<PingTarget>(QStringLiteral("PingTarget")).operation("ping", [](PingTarget &t) { ++t.pings; });
std::shared_ptr<PingTarget> pingTarget = std::make_shared<PingTarget>();
const bool namedTarget = (TBDebugNamedObservables::classRegistration()
                              .operation("observableForPinger", [](TBDebugNamedObservables &) { return pingTarget; })
                              .operation("keyPathForPinger", [](TBDebugNamedObservables &) { return QString(); }),
                          true);

} // namespace

TEST(TBDebugNamedObservables, ItemsActOnTheNamedObject)
{
    ASSERT_TRUE(namedTarget);
    TBDebugOptionGroup group;
    group.addOption(std::make_shared<TBDebugActionWithNamedTargetOption>("Ping", "", "Pinger", QString(), "ping", QVariantMap()));
    group.addOption(std::make_shared<TBDebugActionWithNamedTargetOption>("Lost", "", "Nobody", QString(), "ping", QVariantMap()));
    OutputCapture capture;
    std::unique_ptr<QMenu> menu(group.createMenu());
    const QByteArray logged = capture.standardError();
    EXPECT_TRUE(logged.contains("TBDebugNamedObservables: Unknown observable name \"Nobody\".")) << logged.constData();
    itemTitled(menu.get(), "Ping")->trigger();
    itemTitled(menu.get(), "Lost")->trigger();
    EXPECT_EQ(pingTarget->pings, 1);
}
