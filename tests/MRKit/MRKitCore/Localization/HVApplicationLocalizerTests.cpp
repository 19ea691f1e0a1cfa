/*
 * Checks how the localiser replaces texts in windows, single views, menus, toolbar items,
 * dictionaries and binding placeholders. Three helper classes feed it: a controller that records
 * the keys it is asked, a label that localises itself and a field with its own binding records.
 * Most tests build a small widget tree whose texts are the lookup keys, run a static entry point
 * over it and read the texts back. The fixture makes the tests' bundle the main bundle first, and
 * the lookups that name no bundle depend on that.
 */
#include "HVApplicationLocalizer.h"
#include "HVKeyValueBindingAdditions.h"
#include "HVMainMenuLocalizer.h"
#include "HVStringLocalizerDelegate.h"
#include "Localizable.h"
#include "MRKitCore/Localization/LocalizerTestBundle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "Platform/Foundation/KeyValueBinding.h"

namespace {

using localizertest::ellipsis;
using localizertest::window;

// Answers the keys of its table, every other key unchanged, and records every key it is asked.
class RecordingController : public HVStringLocalizerDelegate
{
public:
    // Without texts the controller hands back each key as it came, which the localiser takes as
    // not knowing the key, so it goes on to its tables.
    explicit RecordingController(QHash<QString, QString> texts = {})
        : _texts(std::move(texts))
    {
    }
    QString localizedStringForKey(const QString &key) override
    {
        // Recorded before the lookup, so hits and misses are both listed, repeats included, in the
        // order of asking. The tests compare counts, positions and the whole list.
        asked.append(key);
        return _texts.value(key, key);
    }
    QStringList asked;

private:
    QHash<QString, QString> _texts;
};

// A view that localises its own texts through the localiser it is handed.
class SelfLocalizingLabel : public QLabel, public Localizable
{
public:
    using QLabel::QLabel;
    // Looks up a key that differs from the label's own text, so a test can tell this call from the
    // ordinary step that replaces the text.
    void localize(HVApplicationLocalizer &localizer) override
    {
        ownText = localizer.localizedString(QStringLiteral("Remove_"));
    }
    QString ownText;
};

// A field that keeps binding records of its own, as the kit's bound controls do.
class BoundField : public QLineEdit, public HVKeyValueBindingAdditions
{
public:
    // Hands out the member itself, not a copy, so placeholders the localiser replaces are seen
    // when the test reads the records back.
    HVBindingInfoContainer *bindingInfoContainer() override { return &records; }
    HVBindingInfoContainer records;
};

// Takes the switch of the main bundle from its base and gives these tests a suite name of their
// own.
class HVApplicationLocalizerTest : public LocalizerTestBundle
{
};

TEST_F(HVApplicationLocalizerTest, LocalizesThePlaceholdersOfTheValueAndContentBindings)
{
    // Four placeholder markers and one unrelated option. "Unknown" has no translation and must
    // come back as it is, while "other" carries the translatable "Name" to show that the option's
    // key decides, not its text.
    const QVariantMap placeholders{{platform::MultipleValuesPlaceholderBindingOption, QStringLiteral("Name")},
                                   {platform::NullPlaceholderBindingOption, QStringLiteral("Remove_")},
                                   {platform::NoSelectionPlaceholderBindingOption, QStringLiteral("Unknown")},
                                   {platform::NotApplicablePlaceholderBindingOption, QStringLiteral("Field")},
                                   {QStringLiteral("other"), QStringLiteral("Name")}};
    BoundField field;
    // All three bindings get the same options, so a difference afterwards can come from the
    // binding's name alone.
    for (const QString &binding : {QStringLiteral("value"), QStringLiteral("contentValues"), QStringLiteral("enabled")})
        field.records.insert(binding, {{platform::OptionsKey, placeholders}});

    HVApplicationLocalizer::localizeView(&field, window, bundle());

    for (const QString &binding : {QStringLiteral("value"), QStringLiteral("contentValues")}) {
        // The options are read back from the field's own records, since localizeView returns
        // nothing the test could look at.
        const QVariantMap options = field.infoForBinding(binding)->value(platform::OptionsKey).toMap();
        EXPECT_EQ(options.value(platform::MultipleValuesPlaceholderBindingOption), QStringLiteral("Nom")) << qPrintable(binding);
        EXPECT_EQ(options.value(platform::NullPlaceholderBindingOption), QStringLiteral("Supprimer") + ellipsis);
        EXPECT_EQ(options.value(platform::NoSelectionPlaceholderBindingOption), QStringLiteral("Unknown"));
        EXPECT_EQ(options.value(platform::NotApplicablePlaceholderBindingOption), QStringLiteral("Champ"));
        EXPECT_EQ(options.value(QStringLiteral("other")), QStringLiteral("Name")) << "only the four markers";
    }
    // "enabled" is compared as a whole map: not one of its placeholders may change, although three
    // of them have translations.
    EXPECT_EQ(field.infoForBinding(QStringLiteral("enabled"))->value(platform::OptionsKey), placeholders)
        << "other bindings keep their placeholders";
}

TEST_F(HVApplicationLocalizerTest, LooksUpTrimmedKeysAndLeavesMissingTextsMissing)
{
    // No bundle is passed, so the table is sought in the main bundle, which the fixture has
    // switched to the tests' bundle.
    HVApplicationLocalizer localizer(window, nullptr);
    // The first key is trimmed to "Name:" before the lookup, so "  Name: \n" gives "Nom:" without
    // the outer white space. An unknown key comes back unchanged.
    const struct
    {
        QString key;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Name: \n"), QStringLiteral("Nom:")},
        {QStringLiteral("Remove_"), QStringLiteral("Supprimer") + ellipsis},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Unknown"), QStringLiteral("Unknown")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(localizer.localizedString(c.key), c.expected) << qPrintable(c.key);
    // Qt compares a null string equal to an empty one, so isNull is what separates the two
    // methods: localizedString keeps a null key null, while _localizedString turns it into an
    // empty string that is not null.
    EXPECT_TRUE(localizer.localizedString(QString()).isNull());
    EXPECT_EQ(localizer._localizedString(QString()), QStringLiteral(""));
    EXPECT_FALSE(localizer._localizedString(QString()).isNull());
}

TEST_F(HVApplicationLocalizerTest, ControllerThatKnowsTheKeyWinsOverTheTable)
{
    HVApplicationLocalizer localizer(window, nullptr);
    RecordingController controller({{QStringLiteral("Name"), QStringLiteral("From the controller")}});
    localizer.setViewController(&controller);
    // The controller's table holds "Name" without spaces, so this succeeds only if the key is
    // trimmed before the controller is asked.
    EXPECT_EQ(localizer.localizedString(QStringLiteral(" Name ")), QStringLiteral("From the controller"));
    EXPECT_EQ(localizer.localizedString(QStringLiteral("Remove_")), QStringLiteral("Supprimer") + ellipsis);
    // One question per lookup, with the trimmed key. "Remove_" reaches the controller with its
    // underscore, and no second question for "Remove" follows.
    EXPECT_EQ(controller.asked, (QStringList{QStringLiteral("Name"), QStringLiteral("Remove_")}));
    // Disposing must let go of the controller. It is declared after the localiser and so is
    // destroyed before it.
    localizer.dispose();
    EXPECT_EQ(localizer.viewController(), nullptr);
}

TEST_F(HVApplicationLocalizerTest, LocalizesAWindowByTheKindsOfItsViews)
{
    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Title"));
    auto *content = new QWidget;
    mainWindow.setCentralWidget(content);
    // The layout belongs to content, so each widget added to it becomes a child of content. That
    // puts it in the tree the localiser walks and has it deleted with the window.
    auto *layout = new QVBoxLayout(content);

    auto *label = new QLabel(QStringLiteral(" Name: "));
    label->setToolTip(QStringLiteral("Tip"));
    auto *push = new QPushButton(QStringLiteral("Push"));
    push->setGeometry(0, 0, 40, 20);
    auto *check = new QCheckBox(QStringLiteral("Check"));
    check->adjustSize();
    // The width that fits the short title, kept to prove later that the check box grew with its
    // longer text.
    const int checkWidth = check->width();
    auto *field = new QLineEdit(QStringLiteral("Field"));
    auto *box = new QGroupBox(QStringLiteral("Boxed"));
    // The label is a child of the box and not in the layout, so it is reached only by going down
    // into the group box.
    auto *boxed = new QLabel(QStringLiteral("Inner"), box);
    auto *popUp = new QComboBox;
    popUp->addItems({QStringLiteral("Choice"), QStringLiteral("Red")});
    auto *table = new QTableView;
    auto *model = new QStandardItemModel(1, 2, table);
    model->setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Column")));
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    // The second header has an icon beside its text. Such a header is expected to keep its text,
    // while the plain one is translated.
    model->setHorizontalHeaderItem(1, new QStandardItem(QIcon(picture), QStringLiteral("Pictured")));
    table->setModel(model);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (QWidget *view : {static_cast<QWidget *>(label), static_cast<QWidget *>(push), static_cast<QWidget *>(check),
                          static_cast<QWidget *>(field), static_cast<QWidget *>(box), static_cast<QWidget *>(popUp),
                          static_cast<QWidget *>(table)})
        layout->addWidget(view);
    // Set again after the button has joined the layout, so the size checked below is the one it
    // had just before localising.
    push->setGeometry(0, 0, 40, 20);

    HVApplicationLocalizer::localizeWindow(&mainWindow, window, bundle());

    EXPECT_EQ(mainWindow.windowTitle(), QStringLiteral("Fenêtre"));
    EXPECT_EQ(label->text(), QStringLiteral("Nom:"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Astuce"));
    EXPECT_EQ(push->text(), QStringLiteral("A much longer title of the push button"));
    // A push button keeps its size however long the new title is, whereas the check box below must
    // become wider.
    EXPECT_EQ(push->size(), QSize(40, 20));
    EXPECT_EQ(check->text(), QStringLiteral("A much longer title of the check box"));
    EXPECT_GT(check->width(), checkWidth);
    EXPECT_EQ(field->text(), QStringLiteral("Champ"));
    // The field had no placeholder and no tool tip, and localising must not put a text where there
    // was none.
    EXPECT_TRUE(field->placeholderText().isEmpty());
    EXPECT_TRUE(field->toolTip().isEmpty());
    EXPECT_EQ(box->title(), QStringLiteral("En boîte"));
    EXPECT_EQ(boxed->text(), QStringLiteral("Intérieur"));
    // A pop-up button's items come from the main-menu tables, not from the window's table.
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("From the main menu"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Rouge"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Colonne"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Pictured"));
}

TEST_F(HVApplicationLocalizerTest, AnEmptyTitleStaysEmpty)
{
    // A plain top-level widget without a title, so an empty key has to pass through the window
    // step without bringing back some text.
    QWidget plain;
    HVApplicationLocalizer::localizeWindow(&plain, window, bundle());
    EXPECT_TRUE(plain.windowTitle().isEmpty());
}

TEST_F(HVApplicationLocalizerTest, WalksEveryViewOnceTabPagesThroughTheirTabView)
{
    // The controller sees each key once per view that asks for it.
    RecordingController controller;
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *box = new QGroupBox(QStringLiteral("Boxed"));
    // Parented to the box directly, so this label can be met once through the box and must not be
    // met again from the root.
    new QLabel(QStringLiteral("Inner"), box);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *pageLabel = new QLabel(QStringLiteral("Name"));
    pageLayout->addWidget(pageLabel);
    // The tab widget takes the page over as a descendant. It can therefore be reached both as a
    // tab and as a child, and the counts of 1 below show that just one way is taken.
    tabs->addTab(page, QStringLiteral("Tab one"));
    layout->addWidget(box);
    layout->addWidget(tabs);

    // The controller answers nothing, so the keys go on to the table of its layout: none here.
    HVApplicationLocalizer::localizeView(&root, &controller);

    EXPECT_EQ(controller.asked.count(QStringLiteral("Inner")), 1);
    EXPECT_EQ(controller.asked.count(QStringLiteral("Name")), 1);
    EXPECT_EQ(controller.asked.count(QStringLiteral("Tab one")), 1);
    // The box before the view inside it.
    EXPECT_LT(controller.asked.indexOf(QStringLiteral("Boxed")), controller.asked.indexOf(QStringLiteral("Inner")));

    // The first pass found no translations and left the source texts in place, and this second
    // pass needs them as its keys.
    HVApplicationLocalizer::localizeView(&root, window, bundle());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Onglet un"));
    EXPECT_EQ(pageLabel->text(), QStringLiteral("Nom"));
}

TEST_F(HVApplicationLocalizerTest, HandsItselfToViewsThatLocalizeThemselves)
{
    QWidget root;
    auto *custom = new SelfLocalizingLabel(QStringLiteral("Name"), &root);
    HVApplicationLocalizer::localizeView(&root, window, bundle());
    // "Remove_" was looked up by the label's own localize, through the localiser it was handed, so
    // the table and bundle of this call applied there too.
    EXPECT_EQ(custom->ownText, QStringLiteral("Supprimer") + ellipsis);
    // The steps of its kind still follow.
    EXPECT_EQ(custom->text(), QStringLiteral("Nom"));
}

TEST_F(HVApplicationLocalizerTest, MenusUseTheMainMenuTablesWhateverTheController)
{
    // The controller knows "Red", so getting "Rouge" below shows that menu titles pass it by.
    RecordingController controller({{QStringLiteral("Red"), QStringLiteral("From the controller")}});
    QMenu menu;
    QAction *choice = menu.addAction(QStringLiteral("Choice"));
    QAction *red = menu.addAction(QStringLiteral("Red"));
    QAction *unknown = menu.addAction(QStringLiteral("Unknown item"));
    HVApplicationLocalizer::localizeMenu(&menu, &controller);
    EXPECT_EQ(choice->text(), QStringLiteral("From the main menu"));
    EXPECT_EQ(red->text(), QStringLiteral("Rouge"));
    EXPECT_EQ(unknown->text(), QStringLiteral("Unknown item"));
    // An empty record is the stronger check: the controller was not even asked about the item that
    // no table knows.
    EXPECT_TRUE(controller.asked.isEmpty());
}

TEST_F(HVApplicationLocalizerTest, ToolbarItemLocalizesItsViewButNotTheViewsChildren)
{
    // Both texts are known to the controller, so an unchanged inner label can only mean that it
    // was not visited.
    RecordingController controller({{QStringLiteral("Boxed"), QStringLiteral("Box text")},
                                    {QStringLiteral("Inner"), QStringLiteral("Inner text")}});
    QToolBar toolbar;
    auto *box = new QGroupBox(QStringLiteral("Boxed"));
    auto *inner = new QLabel(QStringLiteral("Inner"), box);
    // The toolbar wraps the box in an action and takes ownership of it. That action is the item
    // the localiser is given.
    QAction *item = toolbar.addWidget(box);
    HVApplicationLocalizer::localizeToolbarItem(item, &controller);
    EXPECT_EQ(box->title(), QStringLiteral("Box text"));
    EXPECT_EQ(inner->text(), QStringLiteral("Inner"));
}

TEST_F(HVApplicationLocalizerTest, LocalizesTheValuesOfADictionary)
{
    // The map is changed in place through the pointer. Its keys stay as they are, and just the
    // values serve as lookup keys.
    QVariantMap strings{{QStringLiteral("a"), QStringLiteral("Name:")}, {QStringLiteral("b"), QStringLiteral("Unknown")}};
    HVApplicationLocalizer::localizeStrings(&strings, window, bundle());
    EXPECT_EQ(strings.value(QStringLiteral("a")).toString(), QStringLiteral("Nom:"));
    EXPECT_EQ(strings.value(QStringLiteral("b")).toString(), QStringLiteral("Unknown"));

    // With a table but no bundle the text comes from that table of the main bundle. With neither,
    // as in the next line, it comes from "Localizable".
    EXPECT_EQ(HVApplicationLocalizer::localize(QStringLiteral("Name"), window), QStringLiteral("Nom"));
    EXPECT_EQ(HVApplicationLocalizer::localize(QStringLiteral("OnlyInLocalizable")), QStringLiteral("From Localizable"));
}

} // namespace
