/*
 * Checks how the app controller turns menu item titles into actions, collects the items in a table
 * and performs an item's action when it is chosen. A fixture builds a main menu and installs a
 * recording controller as the application's delegate. The table is filled only by a walk of the
 * menu, so the tests that choose items run awakeFromNib first. A triggered item then reaches the
 * controller along the responder chain, and the tests compare the recorded calls and the text
 * written to stderr.
 */
#include "HVAppController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using platform::Application;
using platform::ResponderChain;

namespace HVAppControllerTests {

// The application's controller as a subclass writes it: its actions are operations of its class.
class TestAppController : public HVAppController
{
public:
    QStringList performed;
    QList<QObject *> senders;

    // Both lists grow together, so entry i of senders belongs to entry i of performed. A sender
    // that holds no QObject is recorded as a null pointer.
    void record(const QString &action, const QVariant &sender)
    {
        performed.append(action);
        senders.append(sender.value<QObject *>());
    }
};

// Initialised at namespace scope, so the operations are registered before a test runs. The names
// must equal what actionForMenuItemTitle returns, colon included: "Save__" needs "save_:". Neither
// "missing:" nor "terminate:" is registered, and the tests of absent actions rely on that.
const auto registration =
    platform::ClassRegistration<TestAppController, HVAppController>(QStringLiteral("HVAppControllerTestsController"))
        .operation(QStringLiteral("export:"), [](TestAppController &self, const QVariant &sender) { self.record("export:", sender); })
        .operation(QStringLiteral("save_:"), [](TestAppController &self, const QVariant &sender) { self.record("save_:", sender); })
        .operation(QStringLiteral("showDiaryWindow:"),
                   [](TestAppController &self, const QVariant &sender) { self.record("showDiaryWindow:", sender); })
        .operation(QStringLiteral("importTracks:"),
                   [](TestAppController &self, const QVariant &sender) { self.record("importTracks:", sender); })
        .operation(QStringLiteral("about:"), [](TestAppController &self, const QVariant &sender) { self.record("about:", sender); });

// Gives the item the shared generic action instead of one of its own, so that its title at the
// time of the walk decides what it performs. The menu owns the returned item.
QAction *genericItem(QMenu *menu, const QString &title)
{
    QAction *item = menu->addAction(title);
    ResponderChain::setItemAction(item, HVAppController::HandleMenuItemAction);
    return item;
}

// Also used just to keep expected log lines out of the test output. GoogleTest allows one stderr
// capture at a time, so these calls must not be nested.
QString capturedLog(const std::function<void()> &call)
{
    testing::internal::CaptureStderr();
    call();
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

// A main menu three menus deep:
//   File: Export_, Save__, _, (untitled), Quit (terminate:), About (about:)
//   Tools (generic itself): Import: Tracks: ImportTracks
//   Window: ShowDiaryWindow, Missing
struct MenuFixture
{
    // Builds and installs the menu but does not walk it, which lets a test look at the controller
    // before awakeFromNib. The controller's member initialiser has run by the time the body hands
    // it over as delegate.
    MenuFixture()
    {
        auto *root = new QMenu;
        QMenu *file = root->addMenu(QStringLiteral("File"));
        exportItem = genericItem(file, QStringLiteral("Export_"));
        save = genericItem(file, QStringLiteral("Save__"));
        underscore = genericItem(file, QStringLiteral("_"));
        untitled = genericItem(file, QString());
        quit = file->addAction(QStringLiteral("Quit"));
        ResponderChain::setItemAction(quit, QStringLiteral("terminate:"));
        about = file->addAction(QStringLiteral("About"));
        ResponderChain::setItemAction(about, QStringLiteral("about:"));
        QMenu *tools = root->addMenu(QStringLiteral("Tools"));
        // The item that opens the submenu is generic too, so the walk must both enter it and
        // descend below it. Import and Tracks get no action and are only passed through.
        ResponderChain::setItemAction(tools->menuAction(), HVAppController::HandleMenuItemAction);
        QMenu *import = tools->addMenu(QStringLiteral("Import"));
        QMenu *tracks = import->addMenu(QStringLiteral("Tracks"));
        importTracks = genericItem(tracks, QStringLiteral("ImportTracks"));
        QMenu *window = root->addMenu(QStringLiteral("Window"));
        diary = genericItem(window, QStringLiteral("ShowDiaryWindow"));
        missing = genericItem(window, QStringLiteral("Missing"));
        toolsItem = tools->menuAction();
        windowMenu = window;
        Application::setMainMenu(root);
        Application::setDelegate(controller);
    }
    // The delegate is shared by the whole process, so it is cleared before the next test. The main
    // menu stays set until another fixture replaces it.
    ~MenuFixture() { Application::setDelegate({}); }

    // Pairs each item's present title with the action stored for it, in table order. A walk must
    // have run, because the table is null before the first one.
    QStringList tableActions() const
    {
        QStringList actions;
        controller->menuItemActions()->enumerateObjectsUsingBlock(
            [&](const std::shared_ptr<MenuItemElement> &element, std::size_t, bool *) {
                actions.append(element->menuItem()->text() + " " + element->action());
            });
        return actions;
    }

    std::shared_ptr<TestAppController> controller = std::make_shared<TestAppController>();
    QAction *exportItem, *save, *underscore, *untitled, *quit, *about, *importTracks, *diary, *missing, *toolsItem;
    QMenu *windowMenu;
};

} // namespace HVAppControllerTests

using namespace HVAppControllerTests;

// One trailing underscore is dropped, the first letter is lowercased and a colon is added.
// "Save__" thus becomes "Save_" and then "save_:". If nothing is left, as with "_", the result is
// empty and gets no colon.
TEST(HVAppControllerTests, TitlesNameTheirActions)
{
    const struct
    {
        const char *title;
        const char *action;
    } cases[] = {
        {"ShowDiaryWindow", "showDiaryWindow:"},
        {"Export_", "export:"},
        {"Save__", "save_:"},
        {"lowercase", "lowercase:"},
        {"3DView", "3DView:"},
        {"Ärger", "ärger:"},
        {"X", "x:"},
        {"_", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HVAppController::actionForMenuItemTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.action)) << c.title;
}

TEST(HVAppControllerTests, WalkEntersEveryGenericItemOfTheTreeInOrder)
{
    MenuFixture f;
    EXPECT_EQ(f.controller->menuItemActions(), nullptr);
    const QString log = capturedLog([&] { f.controller->awakeFromNib(); });

    // Menu order, with Tools ahead of the item nested below it. Quit and About are absent because
    // they carry actions of their own.
    EXPECT_EQ(f.tableActions(), (QStringList{"Export_ export:", "Save__ save_:", "Tools tools:",
                                             "ImportTracks importTracks:", "ShowDiaryWindow showDiaryWindow:",
                                             "Missing missing:"}));
    // Titles that name no action are left out, each with a line of its own.
    EXPECT_EQ(log.count("# menu item without a title for an action skipped"), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("\"_\" in menu \"File\"")) << log.toStdString();

    // Each walk starts from a new table.
    const auto first = f.controller->menuItemActions();
    capturedLog([&] { f.controller->setupMenuItemActions(); });
    EXPECT_NE(f.controller->menuItemActions(), first);
    // Six again rather than twelve, so the second walk did not add to the entries of the first.
    EXPECT_EQ(f.controller->menuItemActions()->count(), 6u);
}

TEST(HVAppControllerTests, ChoosingAnItemPerformsItsActionOnTheController)
{
    MenuFixture f;
    capturedLog([&] { f.controller->awakeFromNib(); });

    // Through the main menu: the item sends handleMenuItem: along the chain to the delegate.
    QString log = capturedLog([&] { f.exportItem->trigger(); });
    EXPECT_EQ(f.controller->performed, QStringList{"export:"});
    // The sender handed to the operation is the chosen item itself.
    EXPECT_EQ(f.controller->senders, QList<QObject *>{f.exportItem});
    EXPECT_TRUE(log.contains("menuItem: Export_")) << log.toStdString();
    EXPECT_TRUE(log.contains("# will perform menu item selector")) << log.toStdString();

    capturedLog([&] {
        f.save->trigger();
        f.importTracks->trigger(); // three menus deep
        f.diary->trigger();
    });
    EXPECT_EQ(f.controller->performed, (QStringList{"export:", "save_:", "importTracks:", "showDiaryWindow:"}));

    // Localising the titles after the walk changes no action.
    f.exportItem->setText(QStringLiteral("Exportieren…"));
    // The stored action is used, not the new title, which would name an action the controller does
    // not have.
    capturedLog([&] { f.exportItem->trigger(); });
    EXPECT_EQ(f.controller->performed.last(), QStringLiteral("export:"));
}

TEST(HVAppControllerTests, MissingActionsAreLoggedReadyToPasteAndStayEnabled)
{
    MenuFixture f;
    capturedLog([&] { f.controller->awakeFromNib(); });

    const QString log = capturedLog([&] { f.missing->trigger(); });
    EXPECT_TRUE(f.controller->performed.isEmpty());
    EXPECT_TRUE(log.contains("menuItem: Missing")) << log.toStdString();
    // The log offers a method stub built from the action: "missing:" is followed directly by its
    // sender parameter.
    EXPECT_TRUE(log.contains("# appController does not respond to selector: \n- (IBAction)missing:(id)sender"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("# will perform")) << log.toStdString();

    // Generic items are enabled whether or not their action exists; other items only when the
    // controller has their action.
    f.missing->setEnabled(false);
    // Emitted by hand, since Qt sends this signal just before a menu opens. The item was disabled
    // first so that the validation has a visible effect.
    Q_EMIT f.windowMenu->aboutToShow();
    EXPECT_TRUE(f.missing->isEnabled());
    EXPECT_TRUE(f.controller->validateMenuItem(f.missing));
    EXPECT_TRUE(f.controller->validateMenuItem(f.about));
    EXPECT_FALSE(f.controller->validateMenuItem(f.quit));
    EXPECT_TRUE(ResponderChain::validateMenuItem(f.about));
    EXPECT_FALSE(ResponderChain::validateMenuItem(f.quit)) << "nobody in the chain terminates";
    // About is not in the table; its own action reaches the controller directly and is recorded
    // once.
    capturedLog([&] { f.about->trigger(); });
    EXPECT_EQ(f.controller->performed, QStringList{"about:"});
}

TEST(HVAppControllerTests, ItemsAddedAfterTheWalkOnlyLogTheirTitle)
{
    MenuFixture f;
    capturedLog([&] { f.controller->awakeFromNib(); });
    // The first title names an action the controller has, yet nothing is performed below, because
    // the item is not in the table.
    QAction *later = genericItem(f.windowMenu, QStringLiteral("ShowDiaryWindow"));
    later->setText(QStringLiteral("Later"));

    const QString log = capturedLog([&] { later->trigger(); });
    EXPECT_TRUE(log.contains("menuItem: Later")) << log.toStdString();
    EXPECT_FALSE(log.contains("# will perform")) << log.toStdString();
    EXPECT_FALSE(log.contains("does not respond")) << log.toStdString();
    EXPECT_TRUE(f.controller->performed.isEmpty());

    // The next walk takes it in, under the title it has then.
    capturedLog([&] { f.controller->setupMenuItemActions(); });
    const QString again = capturedLog([&] { later->trigger(); });
    EXPECT_TRUE(again.contains("- (IBAction)later:(id)sender")) << again.toStdString();
}

TEST(HVAppControllerTests, AnItemEnteredTwiceRunsTwice)
{
    MenuFixture f;
    capturedLog([&] { f.controller->awakeFromNib(); });
    // A subclass that replaces the walk fills the same table.
    auto element = std::make_shared<MenuItemElement>();
    element->setMenuItem(f.exportItem);
    element->setAction(QStringLiteral("export:"));
    // Storing at the index equal to the count appends: six entries from the walk, so the new one
    // goes to index 6.
    f.controller->menuItemActions()->setObject(element, f.controller->menuItemActions()->count());

    // Called directly, without the responder chain. Every entry for the item is performed; the
    // search does not stop at the first match.
    capturedLog([&] { f.controller->handleMenuItem(f.exportItem); });
    EXPECT_EQ(f.controller->performed, (QStringList{"export:", "export:"}));
    EXPECT_EQ(f.controller->localizedStringForKey(QStringLiteral("Key")), QStringLiteral("Key"));
}
