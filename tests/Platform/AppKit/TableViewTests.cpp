/*
 * Checks a table that asks a delegate for its cell views, with group rows that span all columns
 * and refuse selection. The delegate reads the row's text, picks a prototype name and has the
 * table make the view; the fixture registers those prototypes and attaches model and delegate
 * before showing the table. The tests then look at the views and spans, insert a row, and send
 * mouse events to the viewport. Take care with argument order: viewAtColumnRow() takes the column
 * first, columnSpan() the row first.
 */
#include "Platform/AppKit/TableView.h"

#include "Platform/AppKit/TableColumnCell.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace TableViewTestsFile {

// Rows whose text starts with "#" are group rows; the delegate makes a label per cell from the
// table's prototypes and counts what it is asked.
class GroupingDelegate : public platform::TableViewDelegate
{
public:
    // Returns null when the table has no prototype for the identifier, as for the column "kind". A
    // group row asks for "group" whatever the column, and its text is taken from column 0.
    QWidget *viewForTableColumn(platform::TableView *tableView, const QString &columnIdentifier, int row) override
    {
        ++asked;
        const QString text = tableView->model()->index(row, 0).data().toString();
        auto *label = qobject_cast<QLabel *>(
            tableView->makeViewWithIdentifier(isGroupRow(tableView, row) ? QStringLiteral("group") : columnIdentifier));
        if (label)
            label->setText(text);
        return label;
    }
    // Follows directly from isGroupRow(), so a row cannot be both a group and selectable.
    bool shouldSelectRow(platform::TableView *tableView, int row) override { return !isGroupRow(tableView, row); }
    bool isGroupRow(platform::TableView *tableView, int row) override
    {
        return tableView->model()->index(row, 0).data().toString().startsWith(QLatin1Char('#'));
    }
    int asked = 0;
};

struct TableFixture
{
    TableFixture()
    {
        model.setColumnCount(2);
        // The identifier passed to the delegate comes from this header role, not from the visible
        // header text, so it must match a registered factory name.
        model.setHeaderData(0, Qt::Horizontal, QStringLiteral("name"), platform::TableColumnIdentifierRole);
        model.setHeaderData(1, Qt::Horizontal, QStringLiteral("kind"), platform::TableColumnIdentifierRole);
        // Rows 0 and 3 are groups, rows 1, 2 and 4 are data; the tests rely on these positions.
        for (const char *text : {"#Bern", "Thun", "Spiez", "#Valais", "Sion"})
            model.appendRow({new QStandardItem(QString::fromLatin1(text)), new QStandardItem(QStringLiteral("x"))});
        // The object name is the mark by which a test tells a group label from a plain one.
        table.registerViewFactory(QStringLiteral("group"), [] {
            auto *label = new QLabel;
            label->setObjectName(QStringLiteral("group"));
            return label;
        });
        table.registerViewFactory(QStringLiteral("name"), [] { return new QLabel; });
        table.resize(300, 300);
        table.setModel(&model);
        table.setTableDelegate(&delegate);
        table.show();
    }

    // Model and delegate are declared before the table, so the table that points to them is
    // destroyed first.
    QStandardItemModel model;
    GroupingDelegate delegate;
    platform::TableView table;
};

} // namespace TableViewTestsFile

using namespace TableViewTestsFile;

TEST(TableView, GroupRowsSpanTheRowAndDataRowsGetAViewPerKnownColumn)
{
    TableFixture f;
    auto *group = qobject_cast<QLabel *>(f.table.viewAtColumnRow(0, 0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->objectName(), QStringLiteral("group"));
    EXPECT_EQ(group->text(), QStringLiteral("#Bern"));
    // Row 0, column 0: the group covers both columns, while an ordinary row keeps a span of 1.
    EXPECT_EQ(f.table.columnSpan(0, 0), 2);
    auto *thun = qobject_cast<QLabel *>(f.table.viewAtColumnRow(0, 1));
    ASSERT_NE(thun, nullptr);
    EXPECT_EQ(thun->text(), QStringLiteral("Thun"));
    EXPECT_EQ(f.table.columnSpan(1, 0), 1);
    // The table knows no prototype for the second column: its text shows as it is.
    EXPECT_EQ(f.table.viewAtColumnRow(1, 1), nullptr);
    EXPECT_EQ(f.table.makeViewWithIdentifier(QStringLiteral("unknown")), nullptr);

    // New rows are asked for again.
    f.model.insertRow(1, {new QStandardItem(QStringLiteral("Interlaken")), new QStandardItem(QStringLiteral("x"))});
    auto *inserted = qobject_cast<QLabel *>(f.table.viewAtColumnRow(0, 1));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->text(), QStringLiteral("Interlaken"));
    EXPECT_EQ(f.table.columnSpan(4, 0), 2);
}

TEST(TableView, TheUserCannotSelectARowTheDelegateRefusesAndADoubleClickSendsTheAction)
{
    TableFixture f;
    int doubleClicks = 0;
    f.table.setDoubleAction([&] { ++doubleClicks; });
    // Gives viewport coordinates, as visualRect() does, so the events are sent to the viewport and
    // not to the table itself.
    const auto centreOf = [&](int row) { return f.table.visualRect(f.model.index(row, 0)).center(); };

    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_FALSE(f.table.selectionModel()->hasSelection());
    // A refused row still counts as clicked: clickedRow() follows the mouse, not the selection.
    EXPECT_EQ(f.table.clickedRow(), 0);
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_TRUE(f.table.selectionModel()->isRowSelected(2, QModelIndex()));

    QTest::mouseDClick(f.table.viewport(), Qt::LeftButton, {}, centreOf(4));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(f.table.clickedRow(), 4);
    EXPECT_TRUE(f.table.selectionModel()->isRowSelected(4, QModelIndex()));
    // Below the rows a double click is on no row.
    QTest::mouseDClick(f.table.viewport(), Qt::LeftButton, {}, QPoint(10, 290));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(f.table.clickedRow(), -1);
}
