/*
 * Checks a table model that shows the arranged objects of an ArrayController as rows and the
 * values at key paths as columns. The test objects report their changes by key; the model collects
 * these and posts one announcement to its event loop, so a test has to deliver posted events
 * before it counts dataChanged signals. A new arrangement arrives as a model reset instead.
 * Selection is shared in both directions between the controller and a view's selection model, and
 * unbinding ends the connection and empties the model.
 */
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/ClassRegistration.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

#include <thread>

using namespace platform;

namespace {

// Row object whose properties can be read, written and observed by key. Its partner is another
// Entry, which lets a test build a key path that leads through a second object.
class Entry : public Object
{
public:
    static std::shared_ptr<Entry> make(const QString &name, bool checked)
    {
        // The fields are set directly rather than through the setters, so building an entry
        // reports no change.
        auto entry = std::make_shared<Entry>();
        entry->_name = name;
        entry->_checked = checked;
        return entry;
    }
    QString name() const { return _name; }
    void setName(const QString &name) { changeValueForKey("name", _name, name); }
    std::shared_ptr<Entry> partner() const { return _partner; }
    void setPartner(const std::shared_ptr<Entry> &partner) { changeValueForKey("partner", _partner, partner); }
    bool checked() const { return _checked; }
    void setChecked(bool checked)
    {
        // The pair has to enclose the assignment: the first call while the old value is still in
        // place, the second once the new one can be read. The class registration lists this key
        // under manual notification to match.
        willChangeValueForKey(QStringLiteral("checked"));
        _checked = checked;
        didChangeValueForKey(QStringLiteral("checked"));
    }

private:
    QString _name;
    std::shared_ptr<Entry> _partner;
    bool _checked = false;
};

// Initializing this constant registers the class, which must have happened before a key path such
// as "partner.name" is looked up on an entry.
const auto entryClass = ClassRegistration<Entry>(QStringLiteral("ArrayControllerTableModelTestEntry"))
                            .property(QStringLiteral("name"), &Entry::name, &Entry::setName)
                            .property(QStringLiteral("partner"), &Entry::partner, &Entry::setPartner)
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
        // Column 0 is the check box on "checked" and column 1 the plain text of "name". The last
        // value of each column decides whether its cells can be checked by the user. Tests address
        // both columns by these numbers.
        model = std::make_unique<ArrayControllerTableModel>(
            controller, QList<ArrayControllerTableModel::Column>{
                            {QStringLiteral("check"), QString(), QStringLiteral("checked"), true},
                            {QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("name"), false}});
    }

    // Runs what the model put off to the next turn of the event loop: its announcement of changed
    // rows.
    void deliverPostedChanges() { QCoreApplication::sendPostedEvents(model.get(), QEvent::MetaCall); }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row, 1)).toString();
        return names;
    }

    std::shared_ptr<Entry> a, b, c;
    std::shared_ptr<ArrayController> controller;
    // Declared last and so destroyed first, while the controller and the entries it shows still
    // exist.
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

    // Both descriptors sort descending. The checked b comes first, then the two unchecked entries
    // by falling name, which gives b, c, a.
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
    // Delivers the announcement still pending from checking a, so that the spy created next counts
    // only the change to c.
    deliverPostedChanges();

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    c->setChecked(true);
    deliverPostedChanges();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(model->data(model->index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);

    // An object no longer listed is no longer followed.
    controller->removeObject(c);
    changed.clear();
    c->setChecked(false);
    deliverPostedChanges();
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ArrayControllerTableModelTest, aChangedValueOfAnyColumnRepaintsItsRowsOnceForTheWholeBatch)
{
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // A batch: two rows' names and a flag change before the event loop turns.
    c->setName(QStringLiteral("c2"));
    a->setName(QStringLiteral("a2"));
    c->setChecked(true);
    EXPECT_TRUE(changed.isEmpty()) << "announced once the batch is over";
    deliverPostedChanges();
    // Rows 0 and 2 changed, and one signal covers the span from 0 to 2 including the unchanged row
    // 1. The columns are not told apart either: the range runs across both.
    ASSERT_EQ(changed.size(), 1);
    const auto topLeft = changed.first().at(0).value<QModelIndex>();
    const auto bottomRight = changed.first().at(1).value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), 0);
    EXPECT_EQ(bottomRight.row(), 2);
    EXPECT_EQ(topLeft.column(), 0);
    EXPECT_EQ(bottomRight.column(), 1);
    EXPECT_EQ(shownNames(), (QStringList{"a2", "b", "c2"}));

    // One changed row alone repaints that row alone.
    changed.clear();
    b->setName(QStringLiteral("b2"));
    deliverPostedChanges();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 1);

    // A change followed by a new arrangement in the same batch: the reset shows it, and no
    // announcement names rows of the old arrangement.
    changed.clear();
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // The rename leaves an announcement pending, and removing c then resets the model before it is
    // delivered. The pending announcement has to be dropped, since its row numbers belong to the
    // old arrangement.
    a->setName(QStringLiteral("a3"));
    controller->removeObject(c);
    deliverPostedChanges();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(shownNames(), (QStringList{"a3", "b2"}));

    // Once unbound, nothing is announced any more.
    model->unbind();
    b->setName(QStringLiteral("b3"));
    deliverPostedChanges();
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ArrayControllerTableModelTest, valuesChangedOnAnotherThreadRepaintOnTheModelsThread)
{
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    std::thread worker([this] {
        for (int i = 0; i < 100; ++i)
            b->setName(QStringLiteral("b%1").arg(i));
        c->setName(QStringLiteral("c!"));
    });
    // Joining first means that the worker has finished all its changes before this thread reads a
    // name. The announcement itself still has to come through the event loop, which the next line
    // runs until the spy has seen a signal.
    worker.join();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !changed.isEmpty(); }));
    // Delivers whatever is still queued, so that a second announcement would show up in the count.
    deliverPostedChanges();
    ASSERT_EQ(changed.size(), 1) << "a hundred and one changes, one announcement";
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 2);
    EXPECT_EQ(shownNames(), (QStringList{"a", "b99", "c!"}));
}

TEST(ArrayControllerTableModel, aColumnThroughARelatedObjectFollowsThatObject)
{
    const auto owner = Entry::make(QStringLiteral("owner"), false);
    const auto other = Entry::make(QStringLiteral("other"), false);
    const auto row = Entry::make(QStringLiteral("row"), false);
    row->setPartner(owner);
    const auto controller = std::make_shared<ArrayController>(ObjectList{row});
    // The first column reads a value of the partner, an object that is not in the controller
    // itself. The second has the row object as its value, and the signal counts below are taken
    // with both columns in place.
    ArrayControllerTableModel model(controller, {{QStringLiteral("partner"), QStringLiteral("Partner"),
                                                  QStringLiteral("partner.name"), false},
                                                 {QStringLiteral("self"), QString(), QStringLiteral("self"), false}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto deliver = [&model] { QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall); };

    owner->setName(QStringLiteral("renamed"));
    deliver();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("renamed"));

    // Another partner: the row shows it, and the former partner no longer counts.
    row->setPartner(other);
    deliver();
    // The spy is not cleared in this test, so the count is a running total: one for the rename,
    // one for the new partner. It must stay at two when the former partner is renamed.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("other"));
    owner->setName(QStringLiteral("gone"));
    deliver();
    EXPECT_EQ(changed.size(), 2);
    model.unbind();
}

TEST_F(ArrayControllerTableModelTest, theTableAndTheControllerShareOneSelection)
{
    QTableView table;
    table.setModel(model.get());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: with extended selection, a modifier key that an earlier test left held
    // would make selectRow() add to the selection.
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    // Must come after setModel(), because that call gives the view a new selection model; one
    // fetched earlier would no longer be the view's own.
    model->bindSelection(table.selectionModel());

    table.selectRow(2);
    EXPECT_EQ(controller->selectionIndexes(), (IndexList{2}));
    controller->setSelectionIndexes({1});
    const auto rows = table.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), 1);

    // A new arrangement keeps the selected object selected where it now stands.
    controller->setSortDescriptors({SortDescriptor(QStringLiteral("name"), false)});
    // By falling name the order is c, b, a. The next check compares the object found at the
    // selected row, not the row number.
    ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(model->objectAtRow(table.selectionModel()->selectedRows().first().row()), b);

    // The view still has the model set here, so after unbinding the model must keep answering, now
    // as an empty table.
    model->unbind();
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
