#include "Platform/AppKit/ArrayControllerTableModel.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

using namespace platform;

namespace {

class Entry : public Object
{
public:
    static std::shared_ptr<Entry> make(const QString &name, bool checked)
    {
        auto entry = std::make_shared<Entry>();
        entry->_name = name;
        entry->_checked = checked;
        return entry;
    }
    QString name() const { return _name; }
    bool checked() const { return _checked; }
    void setChecked(bool checked)
    {
        willChangeValueForKey(QStringLiteral("checked"));
        _checked = checked;
        didChangeValueForKey(QStringLiteral("checked"));
    }

private:
    QString _name;
    bool _checked = false;
};

const auto entryClass = ClassRegistration<Entry>(QStringLiteral("ArrayControllerTableModelTestEntry"))
                            .property(QStringLiteral("name"), &Entry::name)
                            .property(QStringLiteral("checked"), &Entry::checked, &Entry::setChecked)
                            .manualNotification({QStringLiteral("checked")});

class ArrayControllerTableModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        a = Entry::make(QStringLiteral("a"), false);
        b = Entry::make(QStringLiteral("b"), true);
        c = Entry::make(QStringLiteral("c"), false);
        controller = std::make_shared<ArrayController>(ObjectList{a, b, c});
        model = std::make_unique<ArrayControllerTableModel>(
            controller, QList<ArrayControllerTableModel::Column>{
                            {QStringLiteral("check"), QString(), QStringLiteral("checked"), true},
                            {QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("name"), false}});
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row, 1)).toString();
        return names;
    }

    std::shared_ptr<Entry> a, b, c;
    std::shared_ptr<ArrayController> controller;
    std::unique_ptr<ArrayControllerTableModel> model;
};

TEST_F(ArrayControllerTableModelTest, rowsFollowTheArrangedObjectsAndColumnsTheirKeyPaths)
{
    EXPECT_EQ(shownNames(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, TableColumnIdentifierRole).toString(), QStringLiteral("name"));
    EXPECT_EQ(model->columnWithIdentifier(QStringLiteral("check")), 0);
    EXPECT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsUserCheckable);

    controller->setSortDescriptors({SortDescriptor(QStringLiteral("checked"), false),
                                    SortDescriptor(QStringLiteral("name"), false)});
    EXPECT_EQ(shownNames(), (QStringList{"b", "c", "a"}));
    controller->removeObject(b);
    EXPECT_EQ(shownNames(), (QStringList{"c", "a"}));
}

TEST_F(ArrayControllerTableModelTest, theCheckBoxWritesTheFlagAndAChangedFlagRepaintsItsRow)
{
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(a->checked());
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("x"), Qt::EditRole));

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    c->setChecked(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(model->data(model->index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);

    // An object no longer listed is no longer followed.
    controller->removeObject(c);
    changed.clear();
    c->setChecked(false);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ArrayControllerTableModelTest, theTableAndTheControllerShareOneSelection)
{
    QTableView table;
    table.setModel(model.get());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: with extended selection, a modifier key that an earlier test left held
    // would make selectRow() add to the selection.
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    model->bindSelection(table.selectionModel());

    table.selectRow(2);
    EXPECT_EQ(controller->selectionIndexes(), (IndexList{2}));
    controller->setSelectionIndexes({1});
    const auto rows = table.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), 1);

    // A new arrangement keeps the selected object selected where it now stands.
    controller->setSortDescriptors({SortDescriptor(QStringLiteral("name"), false)});
    ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(model->objectAtRow(table.selectionModel()->selectedRows().first().row()), b);

    model->unbind();
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
