/*
 * Checks the lookup chain for a single text: the key as given, the key without its trailing mark,
 * then the kit's, the framework's and the bundle's default tables, with token replacement on texts
 * that are found. Small delegates stand for controllers, and three of them also derive from a
 * platform controller or document so that the lookup can take the table from their layout's name.
 * The fixture's two helpers ask the "Window" table of the tests' bundle and the framework's own
 * table. Some tests change process-wide settings such as the application's name.
 */
#include "HVStringLocalizer.h"
#include "HVStringLocalizerDelegate.h"
#include "MRKitCore/Localization/LocalizerTestBundle.h"
#include "MRKitLocalizer.h"
#include "UXLocalizer.h"

#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/WindowController.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

namespace {

using localizertest::ellipsis;
using localizertest::window;

// Answers the keys of its table and every other key unchanged.
class TableDelegate : public HVStringLocalizerDelegate
{
public:
    // An empty table makes the delegate answer each key unchanged, which counts as no answer and
    // sends the lookup on to the layout's table.
    explicit TableDelegate(QHash<QString, QString> texts = {})
        : _texts(std::move(texts))
    {
    }
    QString localizedStringForKey(const QString &key) override { return _texts.value(key, key); }

private:
    QHash<QString, QString> _texts;
};

// Its layout is called "Window", the same name as the tests' table, which is how a lookup through
// this controller finds its texts.
class WindowControllerWithTable : public platform::WindowController, public TableDelegate
{
public:
    WindowControllerWithTable()
        : platform::WindowController(QStringLiteral("Window"))
    {
    }
};

class ViewControllerWithTable : public platform::ViewController, public TableDelegate
{
public:
    // The bundle is handed on with the layout's name, so the test decides which bundle the table
    // is taken from.
    explicit ViewControllerWithTable(platform::Bundle *nibBundle)
        : platform::ViewController(QStringLiteral("Window"), nibBundle)
    {
    }
};

class DocumentWithTable : public platform::Document, public TableDelegate
{
public:
    // A document gives its layout's name through this override and not through a constructor
    // argument as the two controllers do.
    QString windowNibName() const override { return QStringLiteral("Window"); }
};

class HVStringLocalizerTest : public LocalizerTestBundle
{
protected:
    // Runs the full lookup with all its fallbacks, starting at the "Window" table of the tests'
    // bundle.
    static QString inWindow(const QString &key) { return HVStringLocalizer::localize(key, window, bundle()); }
    // Reads the framework's table directly, without retries or fallbacks, to have an independent
    // value to compare the lookup with.
    static QString inFramework(const QString &key)
    {
        return HVStringLocalizer::frameworkBundle().localizedStringForKey(key, QString(), QStringLiteral("HVStringLocalizer"));
    }
};

TEST_F(HVStringLocalizerTest, RetriesKeysWithoutTheirTrailingColonUnderscoreOrEllipsis)
{
    // "Name:" has no entry of its own, so "Name" is looked up and the colon put back: "Nom:". An
    // underscore comes back as an ellipsis, but only when the shorter key is found; "Unknown_"
    // keeps its underscore.
    const struct
    {
        QString key;
        QString expected;
    } cases[] = {
        {QStringLiteral("Name:"), QStringLiteral("Nom:")},
        {QStringLiteral("Named:"), QStringLiteral("Entry with colon")}, // the full key wins in the table
        {QStringLiteral("Remove_"), QStringLiteral("Supprimer") + ellipsis},
        {QStringLiteral("Remove") + ellipsis, QStringLiteral("Supprimer") + ellipsis},
        {QStringLiteral("Unknown_"), QStringLiteral("Unknown_")},
        {QStringLiteral("Unknown") + ellipsis, QStringLiteral("Unknown") + ellipsis},
        {QStringLiteral("Unknown:"), QStringLiteral("Unknown:")},
        {QString(), QString()},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inWindow(c.key), c.expected) << qPrintable(c.key);
    // The table above cannot tell null from empty, because QString treats them as equal.
    EXPECT_TRUE(inWindow(QString()).isNull());
}

TEST_F(HVStringLocalizerTest, FallsBackToTheKitTheFrameworkAndTheBundlesDefaultTable)
{
    // Only the kit's tables know it.
    const QString kitKey = QStringLiteral("errorOccured");
    // Makes sure the kit really has an entry. For an unknown key both sides of the next comparison
    // would be the key itself and prove nothing.
    EXPECT_NE(UXLocalizer::sharedInstance().localizedStringForKey(kitKey), kitKey);
    EXPECT_EQ(inWindow(kitKey), UXLocalizer::sharedInstance().localizedStringForKey(kitKey));

    // Only the framework's own table knows it; looked up in a table of that name elsewhere, that
    // table is not asked a second time.
    const QString frameworkKey = QStringLiteral("noSelection");
    // Guards the next comparison in the same way: the framework must give something other than the
    // key.
    EXPECT_NE(inFramework(frameworkKey), frameworkKey);
    EXPECT_EQ(inWindow(frameworkKey), inFramework(frameworkKey));
    EXPECT_EQ(HVStringLocalizer::localize(frameworkKey, QStringLiteral("HVStringLocalizer"), bundle()), frameworkKey);

    EXPECT_EQ(inWindow(QStringLiteral("OnlyInLocalizable")), QStringLiteral("From Localizable"));
    // Without table and bundle: "Localizable" of the main bundle.
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("OnlyInLocalizable"), QString(), nullptr),
              QStringLiteral("From Localizable"));
    EXPECT_EQ(inWindow(QStringLiteral("Known nowhere")), QStringLiteral("Known nowhere"));
}

TEST_F(HVStringLocalizerTest, AnswersTheApplicationNameWithoutAskingATable)
{
    // The name belongs to the whole process, so it is kept here and put back at the end for the
    // tests that follow.
    const QString previous = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Example"));
    EXPECT_EQ(inWindow(QStringLiteral("applicationName")), QStringLiteral("Example"));
    // The text for "Help" contains the application's name as it is at the time of the lookup.
    EXPECT_EQ(inWindow(QStringLiteral("Help")), QStringLiteral("Example Help"));
    QCoreApplication::setApplicationName(previous);
}

TEST_F(HVStringLocalizerTest, ReplacesEveryTokenAndTheLineBreakMarkers)
{
    const struct
    {
        const char *key;
        QString expected;
    } cases[] = {
        {"Greeting", QStringLiteral("Hello world")},
        // Tokens are looked up with the table and bundle of the lookup, and their fallbacks.
        {"Hello", QStringLiteral("Hello world!")},
        {"Read", QStringLiteral("Read missingKey first")},
        {"Lines", QStringLiteral("one\ntwo\n\nthree")},
        // A key found nowhere keeps its markers: only found texts are replaced.
        {"##missingKey## is unknown", QStringLiteral("##missingKey## is unknown")},
        // Markers that do not close, or an empty pair, stay as they are.
        {"Unclosed", QStringLiteral("a ## b")},
        {"EmptyPair", QStringLiteral("a #### b")},
        // A token whose text brings the token back ends instead of recursing.
        {"Cycle", QStringLiteral("x x Cycle")},
        {"Ping", QStringLiteral("ping pong ping Pong")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inWindow(QString::fromUtf8(c.key)), c.expected) << c.key;

    // Called without a table or bundle, so "who" is found through the defaults. The space before
    // the line break marker goes with it: "world //" ends as "world" and a line break.
    EXPECT_EQ(HVStringLocalizer::stringWithReplacedTokensforString(QStringLiteral("Say ##who## //")),
              QStringLiteral("Say world\n"));
    EXPECT_TRUE(HVStringLocalizer::stringWithReplacedTokensforString(QString()).isNull());
}

TEST_F(HVStringLocalizerTest, TriesAlternateTokensFirst)
{
    HVStringLocalizer::addAlternateToken(QStringLiteral(".variant"));
    // "Save" is first tried as "Save.variant", and the text of that entry wins.
    EXPECT_EQ(inWindow(QStringLiteral("Save")), QStringLiteral("Save the variant"));
    // A key without a variant goes on as usual.
    EXPECT_EQ(inWindow(QStringLiteral("Name")), QStringLiteral("Nom"));
    // A key that already ends in the token is still found under its own name.
    EXPECT_EQ(inWindow(QStringLiteral("Save.variant")), QStringLiteral("Save the variant"));
}

TEST_F(HVStringLocalizerTest, AsksTheControllerThenTheTableOfItsLayout)
{
    // The controller's answer contains a token, which shows that its texts go through the same
    // replacement as those of the tables.
    TableDelegate knowing({{QStringLiteral("Name"), QStringLiteral("Controller's ##who##")}});
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Name"), &knowing), QStringLiteral("Controller's world"));
    // Without a layout: "Localizable" of the main bundle.
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Name"), static_cast<HVStringLocalizerDelegate *>(nullptr)),
              QStringLiteral("Name"));
    // This delegate has no layout, so unanswered keys go to "Localizable". "Plain" is found there,
    // but "Name" is not, since its entry is in the "Window" table.
    TableDelegate unknowing;
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Plain"), &unknowing), QStringLiteral("Plain text"));
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Name"), &unknowing), QStringLiteral("Name"));

    // A controller that answers the key unchanged is passed over for its layout's table.
    WindowControllerWithTable windowController;
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Name"), &windowController), QStringLiteral("Nom"));
    DocumentWithTable document;
    // The retry without the colon also applies once the lookup has moved on from the document to
    // its layout's table.
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Name:"), &document), QStringLiteral("Nom:"));
    ViewControllerWithTable viewController(&platform::Bundle::named(QStringLiteral("LocalizerTests")));
    EXPECT_EQ(HVStringLocalizer::localize(QStringLiteral("Remove_"), &viewController), QStringLiteral("Supprimer") + ellipsis);
    EXPECT_EQ(HVStringLocalizer::localize(QString(), &viewController), QString());
}

TEST_F(HVStringLocalizerTest, LocalizesButtonsAndFieldsAtAnyDepth)
{
    WindowControllerWithTable controller;
    // The texts sit three levels down, inside a splitter in a box, so the walk must pass through
    // containers it does not localise itself. The root is on the stack and deletes them all.
    QWidget root;
    auto *box = new QGroupBox(QStringLiteral("Boxed"), &root);
    auto *splitter = new QSplitter(box);
    auto *field = new QLineEdit(QStringLiteral("Field"), splitter);
    // The field has both a text and a placeholder, and each is looked up as a key of its own.
    field->setPlaceholderText(QStringLiteral("Tip"));
    auto *button = new QPushButton(QStringLiteral("Remove_"), splitter);
    auto *label = new QLabel(QStringLiteral("Name:"), splitter);

    HVStringLocalizer::localizeView(&root, &controller);
    EXPECT_EQ(field->text(), QStringLiteral("Champ"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Astuce"));
    EXPECT_EQ(button->text(), QStringLiteral("Supprimer") + ellipsis);
    EXPECT_EQ(label->text(), QStringLiteral("Nom:"));
    // Boxes are not among the kinds this walk localises.
    EXPECT_EQ(box->title(), QStringLiteral("Boxed"));
}

TEST_F(HVStringLocalizerTest, FrameworkLookupAsksTheFrameworksTables)
{
    // The same answer as the direct read of the framework's table, and the key itself when nothing
    // is found.
    EXPECT_EQ(MRKitLocalizer::localizedStringForKey(QStringLiteral("noSelection")), inFramework(QStringLiteral("noSelection")));
    EXPECT_EQ(MRKitLocalizer::localizedStringForKey(QStringLiteral("Known nowhere")), QStringLiteral("Known nowhere"));
}

} // namespace
