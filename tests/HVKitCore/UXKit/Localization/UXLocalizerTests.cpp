/*
 * Checks how keys become localised text: the order in which tables are asked, the splitting of
 * suffixes, line break markers and ##tokens##, and the walks over menus and widgets that apply a
 * lookup to each text. The fixture makes the test bundle the main bundle for each test and puts
 * the earlier name back afterwards. Lookups go through the one shared localizer, so tokens that a
 * test registers or that were read once outlast that test. The French and English texts expected
 * here are entries of the test bundle's tables, so table and test must change together.
 */
#include "HVMainMenuLocalizer.h"
#include "Menu+Localization.h"
#include "UXLocalizer.h"
#include "View+Localization.h"

#include "Bundle+HVKitAdditions.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The single character U+2026, not three dots. It is what keys ending in either form are expected
// to end with after localisation.
const QString ellipsis = QStringLiteral("\u2026");

// The tests' bundle "UXLocalizerTests" stands in for the application's main bundle.
class UXLocalizerTest : public ::testing::Test
{
protected:
    // The main bundle's name is process-wide state, so it is read before it is replaced; in the
    // other order TearDown would restore the test's own name.
    void SetUp() override
    {
        _previousMain = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("UXLocalizerTests"));
    }
    void TearDown() override { platform::Bundle::setMainBundleName(_previousMain); }

    static UXLocalizer &localizer() { return UXLocalizer::sharedInstance(); }
    static const platform::Bundle *bundle() { return &platform::Bundle::named(QStringLiteral("UXLocalizerTests")); }
    // The three-argument lookup, with the table "Window" of the test bundle asked first. Unlike
    // the one-argument form it splits suffixes such as the colon off the key.
    static QString inWindow(const QString &key)
    {
        return localizer().localizedStringForKey(key, QStringLiteral("Window"), bundle());
    }
    // The expected name is asked from the localizer rather than written out, because the token
    // table may hold a name read under another main bundle.
    static QString applicationName() { return localizer().localizedStringForGlobalToken(QStringLiteral("applicationName")); }

private:
    QString _previousMain;
};

// Each key is known at a different depth of the search, so a wrong order shows up as the wrong
// text. A key that no table knows comes back as it is, which callers can't tell from an entry
// equal to its key.
TEST_F(UXLocalizerTest, LooksUpTheGivenTableThenTheApplicationsThenTheKits)
{
    const struct
    {
        const char *key;
        QString expected;
    } cases[] = {
        {"OnlyInWindow", QStringLiteral("From the window")},
        {"Save", QStringLiteral("Enregistrer")}, // found in the window's table: the application's is not asked
        {"OnlyInApp", QStringLiteral("From the application")},
        {"suffix.ellipsis", ellipsis}, // only the kit's table knows it
        {"Unknown key", QStringLiteral("Unknown key")},
        {"Same", QStringLiteral("Same")}, // an entry equal to its key counts as not found
    };
    for (const auto &c : cases)
        EXPECT_EQ(inWindow(QString::fromUtf8(c.key)), c.expected) << c.key;
}

// "Save..." is looked up as "Save", giving "Enregistrer", and then gets the ellipsis character.
// The suffix is localised even when the rest is unknown: "Unknown..." keeps its word but its three
// dots become one character.
TEST_F(UXLocalizerTest, SplitsSuffixesOffBeforeTheLookupAndAppendsTheirLocalisedForm)
{
    const struct
    {
        QString key;
        QString expected;
    } cases[] = {
        {QStringLiteral("Name:"), QStringLiteral("Nom:")}, // the table's "Name:" is never asked
        {QStringLiteral("Save..."), QStringLiteral("Enregistrer") + ellipsis},
        {QStringLiteral("Save") + ellipsis, QStringLiteral("Enregistrer") + ellipsis},
        {QStringLiteral("Unknown:"), QStringLiteral("Unknown:")},
        {QStringLiteral("Unknown..."), QStringLiteral("Unknown") + ellipsis},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inWindow(c.key), c.expected) << qPrintable(c.key);

    // The one-argument lookup keeps the colon as part of the key.
    EXPECT_EQ(localizer().localizedStringForKey(QStringLiteral("Name:")), QStringLiteral("Name with colon"));
}

// The key is passed by pointer and shortened in place, while the suffix is returned in its
// localised form: "Open..." leaves "Open" and returns the one-character ellipsis. Two dots are no
// suffix, so ".." stays whole and the result is empty.
TEST_F(UXLocalizerTest, SuffixSplitChangesTheKeyOnlyWhenItHasASuffix)
{
    const struct
    {
        QString key;
        QString suffix;
        QString rest;
    } cases[] = {
        {QStringLiteral("Open") + ellipsis, ellipsis, QStringLiteral("Open")},
        {QStringLiteral("Open..."), ellipsis, QStringLiteral("Open")},
        {QStringLiteral("Name:"), QStringLiteral(":"), QStringLiteral("Name")},
        {QStringLiteral("Name"), QString(), QStringLiteral("Name")},
        {QStringLiteral(".."), QString(), QStringLiteral("..")},
    };
    for (const auto &c : cases) {
        // A copy is needed because the call writes to the key, and the case itself is const and
        // still names the failure.
        QString key = c.key;
        EXPECT_EQ(localizer().suffixForKey(&key), c.suffix) << qPrintable(c.key);
        EXPECT_EQ(key, c.rest);
    }
}

// A marker counts only with a blank before it, and the blanks around it go with it; "no//break"
// therefore stays. At the end of the text no blank need follow, so "Ends //" gives "Ends" and a
// line break. The name "appStore" is replaced when it is the whole text, with no-break spaces
// between its words.
TEST_F(UXLocalizerTest, ReplacesLineBreakMarkersAndTheTwoWholeTextNames)
{
    // Returning the token itself means that it has no text, so this block adds nothing of its own
    // to the results.
    const auto identity = [](const QString &text) { return text; };
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Line one // line two"), QStringLiteral("Line one\nline two")},
        {QStringLiteral("First /// Second"), QStringLiteral("First\n\nSecond")},
        {QStringLiteral("Ends //"), QStringLiteral("Ends\n")},
        {QStringLiteral("appStore"), QStringLiteral("Mac\u00A0App\u00A0Store")},
        {QStringLiteral("no//break"), QStringLiteral("no//break")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(localizer().stringByReplacingTokensInString(c.text, identity), c.expected) << qPrintable(c.text);

    EXPECT_FALSE(applicationName().isEmpty());
    // The window asks for the name each time; the token table keeps the one it first read,
    // which an earlier test's bundle may have given.
    EXPECT_EQ(inWindow(QStringLiteral("applicationName")), HVKitAdditions::applicationBundleName());
    // The same replacement is reached through a normal lookup, not just through a direct call with
    // a block.
    EXPECT_EQ(inWindow(QStringLiteral("appStore")), QStringLiteral("Mac\u00A0App\u00A0Store"));
}

// The block knows a single token, "known". "applicationName" is replaced although the block
// returns it unchanged, so the global tokens are consulted as well. One pass replaces both
// occurrences of a token, as the first case shows.
TEST_F(UXLocalizerTest, ReplacesTokensPassByPassUntilOneHasNoText)
{
    // Read once up front, so that the expected texts use the same stored name as the replacement.
    // A single arg call fills both %1 places.
    const QString name = applicationName();
    int asked = 0;
    const auto table = [&asked](const QString &token) {
        ++asked;
        return token == QStringLiteral("known") ? QStringLiteral("KNOWN") : token;
    };
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Welcome to ##applicationName##, ##applicationName##"),
         QStringLiteral("Welcome to %1, %1").arg(name)},
        {QStringLiteral("##known## and ##applicationName##"), QStringLiteral("KNOWN and %1").arg(name)},
        // A token without text stops the replacement: later tokens stay.
        {QStringLiteral("##nothingKnown## and ##applicationName##"), QStringLiteral("##nothingKnown## and ##applicationName##")},
        // Blanks inside the markers: found and trimmed, but only "##known##" without blanks is
        // replaced; the next pass finds the same token, changes nothing and stops.
        {QStringLiteral("## known ## and ##known##"), QStringLiteral("## known ## and KNOWN")},
        {QStringLiteral("only one ## marker"), QStringLiteral("only one ## marker")},
        {QStringLiteral("empty ####"), QStringLiteral("empty ####")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(localizer().stringByReplacingTokensInString(c.text, table), c.expected) << qPrintable(c.text);

    // Tokens found in the tables, each with its own tokens and suffixes.
    EXPECT_EQ(inWindow(QStringLiteral("Nested")), QStringLiteral("Say Hello world to the window:"));
    // The one-argument lookup resolves tokens too. The same "Hello world" stands inside the text
    // of "Nested" above.
    EXPECT_EQ(localizer().localizedStringForKey(QStringLiteral("Greeting")), QStringLiteral("Hello world"));
}

// The text of "Cycle" contains its own token, so replacement alone would go on for ever. A limit
// of 50 ends it: the 51st round fails the check, is reported, and the token is left standing at
// the end of the text.
TEST_F(UXLocalizerTest, TokensThatBringThemselvesBackEnd)
{
    // Must exist before the lookups, since the report goes to standard error while they run.
    OutputCapture capture;
    const QString cycle = inWindow(QStringLiteral("Cycle"));
    const QString pingPong = localizer().localizedStringForKey(QStringLiteral("Ping"));
    const QByteArray log = capture.standardError();

    EXPECT_TRUE(cycle.startsWith(QStringLiteral("x x x ")));
    EXPECT_TRUE(cycle.endsWith(QStringLiteral("##Cycle##")));
    // The text grows by a short piece per round, so fifty rounds stay far below 1000 characters;
    // growth that multiplied per round would not.
    EXPECT_LT(cycle.size(), 1000);
    EXPECT_TRUE(log.contains("assertCount <= 50 (51 <= 50)")) << log.constData();
    EXPECT_TRUE(pingPong.startsWith(QStringLiteral("ping pong ")));
}

// The results must be null, not merely empty, which isNull tells apart in a QString. The log is
// read once after all four calls, so the checks show that each message was written but not by
// which call.
TEST_F(UXLocalizerTest, MissingKeysTextsAndBlocksAreReportedAndGiveNull)
{
    OutputCapture capture;
    EXPECT_TRUE(inWindow(QString()).isNull());
    EXPECT_TRUE(localizer().localizedStringForKey(QString()).isNull());
    // The text is present here and the block is empty, so this call exercises the check for the
    // block.
    EXPECT_TRUE(localizer().stringByReplacingTokensInString(QStringLiteral("##x##"), {}).isNull());
    EXPECT_TRUE(localizer().suffixForKey(nullptr).isNull());
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for string != nil"));
    EXPECT_TRUE(log.contains("#ensure failed for block != nil"));
    EXPECT_TRUE(log.contains("#ensure failed for parameter key != nil"));
}

// A global token stands for a localisation key, and its text is whatever that key's lookup gives.
// A token without a registered key comes back as its own name.
TEST_F(UXLocalizerTest, GlobalTokensTakeTheLookupOfTheirKey)
{
    EXPECT_EQ(localizer().localizedStringForGlobalToken(QStringLiteral("noSuchToken")), QStringLiteral("noSuchToken"));
    // The key comes first and the token's name second. The registration goes into the shared
    // localizer and is not taken back, so later tests in the same process still see "sourceToken".
    localizer().setLocalizationKey(QStringLiteral("OnlyInApp"), QStringLiteral("sourceToken"));
    EXPECT_EQ(localizer().localizedStringForGlobalToken(QStringLiteral("sourceToken")), QStringLiteral("From the application"));
    EXPECT_EQ(inWindow(QStringLiteral("Text ##sourceToken##")), QStringLiteral("Text From the application"));
    // Returns the text untouched, although the window's table has "Enregistrer" for "Save".
    EXPECT_EQ(UXLocalizedStringNotNeeded(QStringLiteral("Save")), QStringLiteral("Save"));
}

// The key exists without its dots in the application's table, so this covers the suffix split as
// well as the fallback: "OnlyInApp" is found and the ellipsis is appended.
TEST_F(UXLocalizerTest, MainMenuTextsComeFromTheKitsTablesThenTheApplications)
{
    EXPECT_EQ(HVMainMenuLocalizer::localizationForKey(QStringLiteral("OnlyInApp...")),
              QStringLiteral("From the application") + ellipsis);
}

// An action without a tool tip gets one from the key made of its title and "ToolTip", provided
// that the lookup finds a text. A tool tip set beforehand is itself used as the key, as
// "Explanation" shows.
TEST_F(UXLocalizerTest, MenuWalkLocalisesTitlesToolTipsAndSubmenus)
{
    QMenu menu(QStringLiteral("Close"));
    QAction *open = menu.addAction(QStringLiteral("Open"));
    QAction *edit = menu.addAction(QStringLiteral("Edit"));
    QAction *explained = menu.addAction(QStringLiteral("Explained"));
    explained->setToolTip(QStringLiteral("Explanation"));
    QAction *separator = menu.addSeparator();
    QMenu *submenu = menu.addMenu(QStringLiteral("Save"));
    submenu->addAction(QStringLiteral("Name"));
    // An action without a title but with a submenu: the walk has to leave its text empty and still
    // go down into the submenu.
    QAction *untitled = menu.addAction(QString());
    // Setting a menu on an action does not pass ownership, so this one lives on the stack. Being
    // declared after the outer menu, it is destroyed first.
    QMenu hiddenSubmenu(QStringLiteral("Close"));
    hiddenSubmenu.addAction(QStringLiteral("Open"));
    untitled->setMenu(&hiddenSubmenu);

    Localization::localizeWithLocalizationBlock(&menu, [](const QString &key) { return inWindow(key); });

    EXPECT_EQ(menu.title(), QStringLiteral("Fermer"));
    EXPECT_EQ(open->text(), QStringLiteral("Ouvrir"));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Opens a file"));
    // With no tool tip set, QAction::toolTip falls back to the action's text, hence "Edit" and not
    // an empty string.
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Edit")); // "EditToolTip" came back unchanged: none set
    EXPECT_EQ(explained->toolTip(), QStringLiteral("Why it is so"));
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(submenu->title(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(submenu->actions().first()->text(), QStringLiteral("Nom"));
    EXPECT_TRUE(untitled->text().isEmpty());
    EXPECT_EQ(hiddenSubmenu.actions().first()->text(), QStringLiteral("Ouvrir"));
    EXPECT_TRUE(menu.updatesEnabled());
}

// The window's own tool tip is localised along with its direct children. The button inside the
// group box is a grandchild and keeps "Save", which the table would have turned into
// "Enregistrer"; reaching it takes a walk of its own.
TEST_F(UXLocalizerTest, ViewWalkLocalisesTheViewAndItsDirectChildrenOnly)
{
    QWidget window;
    window.setToolTip(QStringLiteral("Open"));
    // The children belong to the window on the stack and are deleted with it.
    auto *button = new QPushButton(QStringLiteral("Save..."), &window);
    auto *field = new QLineEdit(QStringLiteral("Name"), &window);
    field->setPlaceholderText(QStringLiteral("Name:"));
    auto *label = new QLabel(QStringLiteral("Name:"), &window);
    auto *popUp = new QComboBox(&window);
    popUp->addItems({QStringLiteral("Open"), QStringLiteral("Close")});
    auto *box = new QGroupBox(&window);
    auto *nested = new QPushButton(QStringLiteral("Save"), box);

    Localization::localizeWithLocalizationBlock(&window, [](const QString &key) { return inWindow(key); });

    EXPECT_EQ(window.toolTip(), QStringLiteral("Ouvrir"));
    EXPECT_EQ(button->text(), QStringLiteral("Enregistrer") + ellipsis);
    EXPECT_EQ(field->text(), QStringLiteral("Nom"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Nom:"));
    EXPECT_EQ(label->text(), QStringLiteral("Nom:"));
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Ouvrir"));
    // Tool tips of pop-up items are stored per item under Qt::ToolTipRole and follow the same rule
    // as menu actions, so "Open" gets "Opens a file".
    EXPECT_EQ(popUp->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("Opens a file"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Fermer"));
    EXPECT_EQ(nested->text(), QStringLiteral("Save"));
}

} // namespace
