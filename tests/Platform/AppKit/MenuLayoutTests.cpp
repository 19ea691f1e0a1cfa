/*
 * Turns JSON menu layouts into QMenu trees and checks the result item by item, then feeds in
 * faulty layouts and checks the message. A layout that cannot be used yields a null menu and a
 * text in the error argument, never a partial tree in these cases. The message gives the place of
 * the mistake, so that it can be found in a long layout.
 */
#include "Platform/AppKit/MenuLayout.h"
#include "Platform/AppKit/ResponderChain.h"

#include "TestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using platform::MenuLayout;

namespace MenuLayoutTestsFile {

// The keys cover the different forms: the name of a standard key (New), a written sequence
// (Ctrl+Shift+E), a plain letter kept for the view (W), and an unknown name that is rescued by its
// fallbackKey.
const char *const Layout = R"({"title": "AMainMenu", "items": [
  {"title": "fileMenu", "items": [
    {"title": "newDocument", "action": "newDocument:", "key": "New"},
    {"separator": true},
    {"title": "exportMenu", "items": [
      {"title": "exportRouteAsGPX", "action": "exportRouteAsGPX:", "key": "Ctrl+Shift+E", "tag": 1}
    ]}
  ]},
  {"title": "routeMenu", "items": [
    {"title": "wayPointTool", "action": "takeSelectedToolFrom:", "key": "W", "keyForView": true, "tag": 3,
     "checkable": true, "identifier": "tools"},
    {"title": "showPreferencePanel", "action": "handleMenuItem:", "key": "NoSuchStandardKey",
     "fallbackKey": "Ctrl+,"}
  ]}
]})";

TEST(MenuLayoutTests, ALayoutBecomesTheMenuTreeWithActionsKeysAndTags)
{
    QString error;
    // The caller owns the returned tree, and the submenus are reached through it.
    std::unique_ptr<QMenu> menu(MenuLayout::menuFromJSON(Layout, &error));
    ASSERT_NE(menu, nullptr) << error.toStdString();
    EXPECT_EQ(menu->title(), QStringLiteral("AMainMenu"));
    ASSERT_EQ(menu->actions().size(), 2);

    QMenu *file = menu->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("fileMenu"));
    // The separator counts as an item, so exportMenu has index 2.
    ASSERT_EQ(file->actions().size(), 3);
    QAction *newItem = file->actions().at(0);
    EXPECT_EQ(newItem->text(), QStringLiteral("newDocument"));
    EXPECT_EQ(platform::ResponderChain::itemAction(newItem), QStringLiteral("newDocument:"));
    // A standard key can have several bindings on a platform, so the whole list is compared and
    // not just the first shortcut.
    EXPECT_EQ(newItem->shortcuts(), QKeySequence::keyBindings(QKeySequence::New));
    EXPECT_EQ(newItem->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(file->actions().at(1)->isSeparator());
    QMenu *exports = file->actions().at(2)->menu();
    ASSERT_NE(exports, nullptr);
    // value(0) gives null for an empty menu, where at(0) would be out of range; the assertion
    // below then reports it.
    QAction *gpx = exports->actions().value(0);
    ASSERT_NE(gpx, nullptr);
    EXPECT_EQ(gpx->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    EXPECT_EQ(gpx->property("tag").toInt(), 1);

    QMenu *route = menu->actions().at(1)->menu();
    ASSERT_NE(route, nullptr);
    QAction *tool = route->actions().at(0);
    EXPECT_EQ(tool->shortcut(), QKeySequence(Qt::Key_W));
    // The map keeps its key; the menu only shows it.
    EXPECT_EQ(tool->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_TRUE(tool->isCheckable());
    EXPECT_EQ(tool->property("tag").toInt(), 3);
    EXPECT_EQ(tool->property(MenuLayout::IdentifierProperty).toString(), QStringLiteral("tools"));
    // NoSuchStandardKey is no known key, so the fallback applies. Without a fallback an unknown
    // key makes the layout fail, as the "Coppy" case below shows.
    EXPECT_EQ(route->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

TEST(MenuLayoutTests, MistakesInALayoutAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char *layout;
        // Empty when the wording is not checked; it is then enough that some error is reported.
        const char *reason;
    };
    // The place is a path of item indexes with the titles passed on the way: "/0 edit/0" is item 0
    // of the menu edit, which is itself item 0 at the top.
    const Case cases[] = {
        {"not json", ""},
        {R"({"title": "AMainMenu"})", "not a menu layout"},
        {R"({"items": [{"action": "copy:"}]})", "/0: an item without title"},
        {R"({"items": [{"title": "edit", "items": [{"title": "copy", "acton": "copy:"}]}]})",
         "/0 edit/0: unknown field \"acton\""},
        {R"({"items": [{"title": "copy", "action": "copy:", "key": "Ctrl+Nonsense+Q"}]})",
         "/0: unknown key \"Ctrl+Nonsense+Q\""},
        {R"({"items": [{"title": "copy", "action": "copy:", "key": "Coppy"}]})", "/0: unknown key \"Coppy\""},
        {R"({"items": [7]})", "/0: an item is not an object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        QString error;
        EXPECT_EQ(MenuLayout::menuFromJSON(c.layout, &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
        if (*c.reason)
            EXPECT_EQ(error, QString::fromUtf8(c.reason));
    }
    // Nested beyond any menu a person uses.
    QByteArray deep = R"({"items": [)";
    for (int i = 0; i < 12; ++i)
        deep += R"({"title": "m", "items": [)";
    // Each of the 12 brackets becomes "]}" and closes one array and its item; the last "]}" closes
    // the outermost layout. The text is thus well-formed JSON, and the depth alone is the reason
    // for the refusal.
    deep += QByteArray(12, ']').replace("]", "]}") + "]}";
    QString error;
    EXPECT_EQ(MenuLayout::menuFromJSON(deep, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("nested too deeply"))) << error.toStdString();
}

TEST(MenuLayoutTests, AMissingFileIsReportedWithItsPath)
{
    QString error;
    EXPECT_EQ(MenuLayout::menuFromFile(QStringLiteral("/nonexistent/MainMenu.json"), &error), nullptr);
    // Only the start is compared, because the reason that follows may differ between systems.
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/MainMenu.json"))) << error.toStdString();
}

} // namespace MenuLayoutTestsFile
