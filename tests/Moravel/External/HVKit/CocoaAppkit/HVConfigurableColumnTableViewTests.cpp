/*
 * Tests a table view whose columns the user can hide and show from a menu, with the hidden ones
 * kept in the user defaults by column identifier. The fixture clears those defaults, fills a
 * four-column model and builds tables through start(), so a test can drop one table and start
 * another on the same model and defaults, as a restart would. Tests then compare several views of
 * one state: the visible and hidden column lists, the menu's check marks and the stored list.
 * Others cover cell delegates, header images, localized titles and the highlight colour of a grid
 * table.
 */
#include "HVApplicationLocalizer.h"
#include "HVConfigurableColumnTableView.h"
#include "HVConfigurableColumnTableViewDelegate.h"
#include "HVGridTableView.h"
#include "HVStringLocalizerDelegate.h"
#include "TableView+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The diary's columns: title and identifier of each.
const QList<std::pair<QString, QString>> diaryColumns = {
    {QStringLiteral("Date"), QStringLiteral("date")},
    {QStringLiteral("Distance"), QStringLiteral("distance")},
    {QStringLiteral("Duration"), QStringLiteral("duration")},
    {QStringLiteral("Notes"), QStringLiteral("notes")},
};
// Model column indexes in the order of diaryColumns; the table numbers its columns the same way.
constexpr int Date = 0, Distance = 1, Duration = 2, Notes = 3;

// Decides which columns a first start hides, here duration and notes.
class OptionalColumns : public HVConfigurableColumnTableViewDelegate
{
public:
    std::optional<QStringList> tableViewOptionalColumnIdentifiers(HVConfigurableColumnTableView *) override
    {
        ++asked;
        return optional;
    }
    QStringList optional{QStringLiteral("duration"), QStringLiteral("notes")};
    // Still zero after a start from a stored list, which is how a test tells that the list alone
    // decided.
    int asked = 0;
};

// A window controller that knows the German titles of the diary's columns.
class GermanTitles : public HVStringLocalizerDelegate
{
public:
    QString localizedStringForKey(const QString &key) override
    {
        static const QHash<QString, QString> titles{{QStringLiteral("Date"), QStringLiteral("Datum")},
                                                    {QStringLiteral("Distance"), QStringLiteral("Strecke")},
                                                    {QStringLiteral("Duration"), QStringLiteral("Dauer")},
                                                    {QStringLiteral("Notes"), QStringLiteral("Notizen")}};
        // A key without a German title gives a null string.
        return titles.value(key);
    }
};

// Doubles the number so that formatted text cannot be mistaken for the raw value: 2.5 becomes "5".
// Parsing text back always reports failure.
class DoubledFormatter : public platform::Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) override { return QString::number(value.toDouble() * 2); }
    bool getObjectValue(QVariant *, const QString &, QString *) override { return false; }
};

class HVConfigurableColumnTableViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults outlive a single table, so anything an earlier test stored about hidden columns
        // or under the autosave name would change what start() shows.
        platform::UserDefaults::standard().removeObjectForKey(key());
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("NSTableView Columns Diary"));
        // The columns must exist before their headers are set, since QStandardItemModel refuses
        // header data for a section it does not have.
        model.setColumnCount(int(diaryColumns.size()));
        model.setRowCount(2);
        for (int column = 0; column < diaryColumns.size(); ++column) {
            model.setHeaderData(column, Qt::Horizontal, diaryColumns[column].first, Qt::DisplayRole);
            // The identifier has a role of its own, so a title can be translated or cleared
            // without touching what lookups and stored lists go by.
            model.setHeaderData(column, Qt::Horizontal, diaryColumns[column].second, platform::TableColumnIdentifierRole);
            // Row 0 holds 1.5, 2.5, 3.5 and 4.5; row 1 stays empty.
            model.setData(model.index(0, column), column + 1.5);
        }
    }

    static QString key() { return HVConfigurableColumnTableView::hiddenColumnsDefaultsKey(QStringLiteral("Diary")); }

    // A table set up the way a window sets it up at each start of the program.
    std::unique_ptr<HVConfigurableColumnTableView> start()
    {
        // The model and the delegate belong to the fixture, so they outlive each table and carry
        // over to the next start. awakeFromNib() comes last, when identifier, model, delegate and
        // autosave name are all in place.
        auto table = std::make_unique<HVConfigurableColumnTableView>();
        table->setIdentifier(QStringLiteral("Diary"));
        table->setModel(&model);
        table->setDelegate(&delegate);
        table->setAutosaveName(QStringLiteral("Diary"));
        table->awakeFromNib();
        return table;
    }

    // The order counts in comparisons: an identifier hidden later stands behind those already
    // stored.
    static QStringList stored() { return platform::UserDefaults::standard().stringArrayForKey(key()); }

    // Gives one mark per menu item, in menu order, so a column without a title has no place in the
    // list.
    static QList<bool> checkMarks(const HVConfigurableColumnTableView &table)
    {
        QList<bool> marks;
        for (const QAction *item : table.columnsMenu()->actions())
            marks.append(item->isChecked());
        return marks;
    }

    QStandardItemModel model;
    OptionalColumns delegate;
};

} // namespace

TEST_F(HVConfigurableColumnTableViewTest, FirstStartHidesTheOptionalColumnsAndListsEveryColumn)
{
    const auto table = start();
    // False although a list is stored by the time of this check: what counts is that none was
    // there before the start.
    EXPECT_FALSE(table->userColumns());
    EXPECT_TRUE(table->didInitiallyReadHiddenColumns());
    EXPECT_EQ(table->tableColumns(), (QList<int>{Date, Distance}));
    EXPECT_EQ(table->hiddenColumns(), (QList<int>{Duration, Notes}));
    EXPECT_EQ(table->allTableColumns(), (QList<int>{Date, Distance, Duration, Notes}));

    QMenu *menu = table->columnsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("configureColumns"));
    QStringList titles;
    for (const QAction *item : menu->actions())
        titles.append(item->text());
    EXPECT_EQ(titles, (QStringList{"Date", "Distance", "Duration", "Notes"}));
    EXPECT_EQ(checkMarks(*table), (QList<bool>{true, true, false, false}));
    // Written by the start itself, without any use of the menu.
    EXPECT_EQ(stored(), (QStringList{"duration", "notes"}));
}

TEST_F(HVConfigurableColumnTableViewTest, AStoredListRestoresExactlyItsColumnsAndIgnoresTheOptionalOnes)
{
    // "gone" matches no column and is passed over. "distance" alone is hidden, and duration and
    // notes stay visible although the delegate calls them optional.
    platform::UserDefaults::standard().setObject(QVariantList{QStringLiteral("distance"), QStringLiteral("gone")},
                                                 key());
    const auto table = start();
    EXPECT_TRUE(table->userColumns());
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_EQ(table->tableColumns(), (QList<int>{Date, Duration, Notes}));
    EXPECT_EQ(table->hiddenColumns(), (QList<int>{Distance}));
    EXPECT_EQ(checkMarks(*table), (QList<bool>{true, false, true, true}));
}

TEST_F(HVConfigurableColumnTableViewTest, MenuTogglesWriteAtOnceAndShowingEverythingRemovesTheKey)
{
    {
        // The scope ends the first table's life, so the later start() has only the defaults to go
        // by.
        const auto table = start();
        // Triggering the item takes the path of a user's click. From duration and notes hidden,
        // showing notes leaves duration; hiding date then appends it, giving duration, date.
        table->menuItemForTableColumn(Notes)->trigger();
        EXPECT_EQ(table->hiddenColumns(), (QList<int>{Duration}));
        EXPECT_EQ(stored(), (QStringList{"duration"}));
        table->menuItemForTableColumn(Date)->trigger();
        EXPECT_EQ(stored(), (QStringList{"duration", "date"}));
        EXPECT_EQ(checkMarks(*table), (QList<bool>{false, true, false, true}));
        // Toggling directly, without the menu item, keeps the same books. Once both columns are
        // back the hidden list is empty, and the key goes away instead of holding an empty list.
        table->toggleTableColumn(Date);
        table->toggleTableColumn(Duration);
        EXPECT_TRUE(table->hiddenColumns().isEmpty());
        EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(key()).isValid());
    }
    // Without a stored list the next start hides the optional columns again.
    const auto table = start();
    EXPECT_EQ(table->hiddenColumns(), (QList<int>{Duration, Notes}));
}

TEST_F(HVConfigurableColumnTableViewTest, HiddenColumnsAreFoundByIdentifier)
{
    const auto table = start();
    EXPECT_EQ(table->tableColumnWithIdentifier(QStringLiteral("notes")), Notes);
    // The free function sees only visible columns and gives -1 for notes, while the table's own
    // lookup above finds it.
    EXPECT_EQ(platform::tableColumnWithIdentifier(table.get(), QStringLiteral("notes")), -1);
    EXPECT_EQ(table->tableColumnWithIdentifier(QStringLiteral("date")), Date);
    EXPECT_EQ(table->tableColumnWithIdentifier(QStringLiteral("unknown")), -1);
    // The item carries its column number as data, which ties it back to the column it toggles.
    EXPECT_EQ(table->menuItemForTableColumn(Notes)->data().toInt(), Notes);
    EXPECT_EQ(table->menuItemForTableColumn(17), nullptr);
}

TEST_F(HVConfigurableColumnTableViewTest, ControlSizeReachesHiddenColumns)
{
    const auto table = start();
    HVKitAdditions::setControlSize(table.get(), platform::ControlSize::Small);
    // One visible and one hidden column. A freshly started table has no TableColumnCell on notes,
    // so finding one there shows that the call went past the visible columns.
    for (int column : {Date, Notes}) {
        SCOPED_TRACE(column);
        const auto *cell = qobject_cast<platform::TableColumnCell *>(table->itemDelegateForColumn(column));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->controlSize(), platform::ControlSize::Small);
        ASSERT_TRUE(cell->font());
        EXPECT_EQ(cell->font()->pixelSize(), 11);
    }
    // A column taken in later gets the size of the first column.
    model.insertColumn(4);
    model.setHeaderData(4, Qt::Horizontal, QStringLiteral("Pace"));
    model.setHeaderData(4, Qt::Horizontal, QStringLiteral("pace"), platform::TableColumnIdentifierRole);
    // The header data must be in place by now: the menu item takes its text from the title, and a
    // column without a title gets no item.
    table->addTableColumn(4);
    const auto *cell = qobject_cast<platform::TableColumnCell *>(table->itemDelegateForColumn(4));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->controlSize(), platform::ControlSize::Small);
    EXPECT_EQ(table->allTableColumns().last(), 4);
    EXPECT_EQ(table->columnsMenu()->actions().last()->text(), QStringLiteral("Pace"));
}

TEST_F(HVConfigurableColumnTableViewTest, AddedColumnsFollowTheOptionalFlagAndTheStoredList)
{
    const auto table = start();
    model.insertColumn(4);
    model.setHeaderData(4, Qt::Horizontal, QStringLiteral("Pace"));
    model.setHeaderData(4, Qt::Horizontal, QStringLiteral("pace"), platform::TableColumnIdentifierRole);
    // The flag alone hides the column; the delegate does not name "pace" as optional.
    table->addTableColumn(4, true);
    EXPECT_FALSE(table->isTableColumnActive(4));

    // Taken in as not optional, the stored layout is restored again; the columns hidden so far
    // stay hidden and stored.
    model.insertColumn(5);
    model.setHeaderData(5, Qt::Horizontal, QStringLiteral("Heart rate"));
    model.setHeaderData(5, Qt::Horizontal, QStringLiteral("heartRate"), platform::TableColumnIdentifierRole);
    table->addTableColumn(5, false);
    EXPECT_TRUE(table->isTableColumnActive(5));
    EXPECT_EQ(table->tableColumns(), (QList<int>{Date, Distance, 5}));
    EXPECT_EQ(stored(), (QStringList{"duration", "notes", "pace"}));
    table->toggleTableColumn(Date);
    // Date is appended behind "pace", so the earlier entries survived both the taking in of column
    // 5 and this toggle.
    EXPECT_EQ(stored(), (QStringList{"duration", "notes", "pace", "date"}));
}

TEST_F(HVConfigurableColumnTableViewTest, ReloadRepairsCheckMarks)
{
    const auto table = start();
    // These calls go round toggleTableColumn() and the menu, so reloadData() has to bring the
    // marks in line with the header. Starting from true, true, false, false, hiding date and
    // showing notes gives false, true, false, true.
    table->setColumnHidden(Date, true);
    table->setColumnHidden(Notes, false);
    table->reloadData();
    EXPECT_EQ(checkMarks(*table), (QList<bool>{false, true, false, true}));
}

TEST_F(HVConfigurableColumnTableViewTest, AColumnWithoutTitleGetsNoMenuItem)
{
    // Cleared before the start, so the menu is built without this title: three items for four
    // columns.
    model.setHeaderData(Distance, Qt::Horizontal, QString(), Qt::DisplayRole);
    const auto table = start();
    EXPECT_EQ(table->columnsMenu()->actions().size(), 3);
    EXPECT_EQ(table->menuItemForTableColumn(Distance), nullptr);
}

TEST_F(HVConfigurableColumnTableViewTest, RefusesActionsFromAnythingButMenuItemsAndWritesWithoutIdentifier)
{
    const auto table = start();
    // The action finds its column through the sending menu item, so any other sender is refused
    // with an exception.
    QObject notAnItem;
    EXPECT_THROW(table->toggleColumnAction(&notAnItem), platform::InternalInconsistencyException);

    // Has a model but no identifier to store a list under, so writing throws.
    HVConfigurableColumnTableView anonymous;
    anonymous.setModel(&model);
    EXPECT_THROW(anonymous.writePersistentTableColumns(), platform::InternalInconsistencyException);
}

TEST_F(HVConfigurableColumnTableViewTest, ColumnWidthsAndOrderSurviveAStart)
{
    {
        const auto table = start();
        table->horizontalHeader()->resizeSection(Distance, 137);
        // moveSection() takes visual positions, not column numbers, hence the lookup. Moving date
        // from position 0 to 1 puts distance first.
        table->horizontalHeader()->moveSection(table->horizontalHeader()->visualIndex(Date), 1);
        table->writePersistentTableColumns();
    }
    const auto table = start();
    EXPECT_EQ(table->horizontalHeader()->sectionSize(Distance), 137);
    // The list follows the visual order, so the move shows as 1, 0 and not in model order.
    EXPECT_EQ(table->tableColumns(), (QList<int>{Distance, Date}));
    EXPECT_EQ(table->hiddenColumns(), (QList<int>{Duration, Notes}));
}

TEST_F(HVConfigurableColumnTableViewTest, FormattersAndHeaderImagesByIdentifier)
{
    const auto table = start();
    HVKitAdditions::setFormatter(table.get(), std::make_shared<DoubledFormatter>(), QStringLiteral("distance"));
    const auto *cell = qobject_cast<platform::TableColumnCell *>(table->itemDelegateForColumn(Distance));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->displayText(2.5, QLocale::c()), QStringLiteral("5"));
    // A hidden column has no formatter set through the plain lookup ...
    HVKitAdditions::setFormatter(table.get(), std::make_shared<DoubledFormatter>(), QStringLiteral("notes"));
    EXPECT_EQ(qobject_cast<platform::TableColumnCell *>(table->itemDelegateForColumn(Notes)), nullptr);
    // ... but gets its header image through the table's own lookup.
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    HVKitAdditions::setImage(table.get(), QIcon(pixmap), QStringLiteral("notes"));
    // The image is kept in the model's header data, so it is there even while the column is
    // hidden.
    EXPECT_FALSE(model.headerData(Notes, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    // An unknown identifier only has to pass without failing; nothing is checked afterwards.
    HVKitAdditions::setImage(table.get(), QIcon(pixmap), QStringLiteral("unknown"));
}

TEST(HVGridTableViewTests, SelectedCellsAreHighlightedInWhite)
{
    // initViewItemOption() is protected, so a subclass is needed to get at the option that cells
    // are painted with.
    class Probe : public HVGridTableView
    {
    public:
        QStyleOptionViewItem option() const
        {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            return option;
        }
    };
    Probe table;
    EXPECT_EQ(table.highlightColorForCell(QModelIndex()), QColor(Qt::white));
    const QStyleOptionViewItem option = table.option();
    EXPECT_EQ(option.palette.color(QPalette::Active, QPalette::Highlight), QColor(Qt::white));
    // Highlighted text takes the ordinary text colour, because the light colour often used on a
    // dark highlight would vanish on white.
    EXPECT_EQ(option.palette.color(QPalette::HighlightedText), option.palette.color(QPalette::Text));
}

TEST_F(HVConfigurableColumnTableViewTest, LocalizingTheTableTranslatesHiddenColumnsToo)
{
    const auto table = start();
    // The test proves something about hidden columns only if these two are hidden before the table
    // is localized.
    ASSERT_EQ(table->hiddenColumns(), (QList<int>{Duration, Notes}));
    // Declared before the localizer that points to it, so it is destroyed after it.
    GermanTitles controller;
    HVApplicationLocalizer localizer(QStringLiteral("NoSuchTable"), nullptr);
    localizer.setViewController(&controller);

    table->localize(localizer);

    QStringList titles;
    // Titles are read from the model, which covers hidden columns as well as visible ones.
    for (int column = 0; column < model.columnCount(); ++column)
        titles.append(model.headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList{"Datum", "Strecke", "Dauer", "Notizen"}));
    localizer.dispose();
}
