/*
 * Checks the label grid through its widgets and a key-value model, with no look inside its layout.
 * A test hands Form a build block; Form reloads the grid once, the grid calls BlockDelegate back,
 * and the block adds the rows and binds them to a FormModel. From there values are pushed in from
 * either end: a setter on the model must show in the widgets, and a signal or click on a widget
 * must arrive in the model. Reported errors are read from captured standard error, since the grid
 * reports them and carries on. Lifecycle tests ask the model whether it is still observed after
 * rows or the grid are gone.
 */
#include "HVLabelGridView.h"
#include "HVLabelGridViewDelegate.h"
#include "HVLabelGridViewItem.h"
#include "HVOnOffSwitch.h"
#include "HVPopupButton.h"
#include "HVRatingLevelIndicator.h"
#include "MenuItem+HVKitAdditions.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UrlOpeningRecorder.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>

namespace HVLabelGridViewTestsSupport {

// The model a form shows: a few keys of any value, each write counted.
class FormModel : public platform::Object
{
public:
    // Values are plain QVariants, so an invalid variant stands for nil; tests ask for nil with
    // isValid(), which tells it apart from the null object that platform::null() gives.
    QVariant name() const { return _name; }
    // The counter goes up before the change and on every call, even when the new value equals the
    // old one. An unchanged counter therefore proves that the setter was not called, not merely
    // that the value stayed the same.
    void setName(const QVariant &value) { ++writes; changeValueForKey("name", _name, value); }
    QVariant kind() const { return _kind; }
    void setKind(const QVariant &value) { ++writes; changeValueForKey("kind", _kind, value); }
    QVariant done() const { return _done; }
    void setDone(const QVariant &value) { ++writes; changeValueForKey("done", _done, value); }
    QVariant rating() const { return _rating; }
    void setRating(const QVariant &value) { ++writes; changeValueForKey("rating", _rating, value); }
    QVariant link() const { return _link; }
    void setLink(const QVariant &value) { ++writes; changeValueForKey("link", _link, value); }
    QVariant choices() const { return _choices; }
    // Unlike the other setters this one leaves the counter alone, so replacing the list of choices
    // does not disturb a count of value writes.
    void setChoices(const QVariant &value) { changeValueForKey("choices", _choices, value); }
    QVariant notes() const { return _notes; }
    void setNotes(const QVariant &value) { ++writes; changeValueForKey("notes", _notes, value); }
    QVariant tree() const { return _tree; }
    void setTree(const QVariant &value) { ++writes; changeValueForKey("tree", _tree, value); }
    QVariant partner() const { return _partner; }
    void setPartner(const QVariant &value) { ++writes; changeValueForKey("partner", _partner, value); }

    // Whether anything still observes the model.
    bool observed() const { return hasObservers(); }

    // Includes the calls a test makes itself, so a test has to note the count just before the
    // action it examines and compare with that, not with zero.
    int writes = 0;

private:
    QVariant _name, _kind, _done, _rating, _link, _choices, _partner, _notes, _tree;
};

// The target of an update button.
class Refresher : public platform::Object
{
public:
    // Takes no argument although it is registered under a name with a colon; the count shows that
    // a click sent the action exactly once.
    void refreshRoute() { ++refreshed; }
    int refreshed = 0;
};

// Initialised with the namespace, before a test body runs, so the action can be found by its
// string. The name given to setUpdateAction must match "refreshRoute:" to the letter, colon
// included.
const auto refresherRegistration =
    platform::ClassRegistration<Refresher, platform::Object>(QStringLiteral("HVLabelGridViewTestsRefresher"))
        .operation("refreshRoute:", &Refresher::refreshRoute);

// The strings are the keys that the bind calls pass, and each ties a getter to its setter. Writes
// from a bound row go through that setter, which is why they show up in the counter. A new model
// value needs an entry here before a row can be bound to it.
const auto formModelRegistration =
    platform::ClassRegistration<FormModel, platform::Object>(QStringLiteral("HVLabelGridViewTestsFormModel"))
        .property("name", &FormModel::name, &FormModel::setName)
        .property("kind", &FormModel::kind, &FormModel::setKind)
        .property("done", &FormModel::done, &FormModel::setDone)
        .property("rating", &FormModel::rating, &FormModel::setRating)
        .property("link", &FormModel::link, &FormModel::setLink)
        .property("choices", &FormModel::choices, &FormModel::setChoices)
        .property("partner", &FormModel::partner, &FormModel::setPartner)
        .property("notes", &FormModel::notes, &FormModel::setNotes)
        .property("tree", &FormModel::tree, &FormModel::setTree);

// A delegate that builds the form with the block it is given.
class BlockDelegate : public HVLabelGridViewDelegate
{
public:
    // The block runs again at each reload, so what it captures by reference must live as long as
    // the grid can still be reloaded.
    explicit BlockDelegate(std::function<void(HVLabelGridView *)> build) : _build(std::move(build)) {}
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override
    {
        ++configured;
        // The cast is unchecked, so this delegate may only be set on an HVLabelGridView, not on
        // another kind of display data source.
        _build(static_cast<HVLabelGridView *>(dataSource));
    }
    // Keeps the number of calls and the last frame, so that a test can check both that the grid
    // told its delegate once and what size it asked for.
    void gridViewDidChangeLayoutFrame(HVLabelGridView *, const QRectF &frame) override
    {
        ++layoutFrameChanges;
        lastLayoutFrame = frame;
    }
    int configured = 0;
    int layoutFrameChanges = 0;
    QRectF lastLayoutFrame;

private:
    std::function<void(HVLabelGridView *)> _build;
};

// Makes new actions at each call, so two rows built from it, such as the popup and radio rows of
// the whole form, share none. With the None entry in front, the index of an entry equals its
// value: Run is 1, Ride 2, Hike 3. Without it each index is one less.
QList<QAction *> kindItems(bool withNone = false)
{
    QList<QAction *> items;
    // None carries the null object, not an invalid variant, so a row can tell a choice that means
    // nil from an entry that has no value.
    if (withNone)
        items.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(QStringLiteral("None"),
                                                                                     platform::null()));
    items.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(QStringLiteral("Run"), 1));
    items.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(QStringLiteral("Ride"), 2));
    items.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(QStringLiteral("Hike"), 3));
    return items;
}

// A form of 300 × 400 made by the build block and reloaded once.
struct Form
{
    explicit Form(std::function<void(HVLabelGridView *)> build, QSize size = QSize(300, 400))
        : delegate(std::move(build))
    {
        grid = std::make_unique<HVLabelGridView>(QRectF(QPointF(0, 0), QSizeF(size)));
        // The delegate must be set before the reload, because the reload is what calls it to build
        // the rows; the other way round the form would come up empty.
        grid->setDelegate(&delegate);
        grid->reloadData();
    }
    ~Form()
    {
        // Some tests dispose of the grid themselves to check what is left afterwards, so it is
        // disposed of here only if that has not happened yet.
        if (grid && !grid->isDisposed())
            grid->dispose();
    }
    // Gives null both when no row has the identifier and when the row's control is of another
    // class. Reading through the result without a check thus also relies on the control's type.
    template<typename T>
    T *content(const QString &identifier) const
    {
        const auto row = grid->rowWithIdentifier(identifier);
        return row ? qobject_cast<T *>(row->contentView()) : nullptr;
    }

    // Declared before the grid, hence destroyed after it: the grid is given a pointer to this
    // member and must not outlive it. The member's address also stays the same when a test assigns
    // a new delegate to it.
    BlockDelegate delegate;
    std::unique_ptr<HVLabelGridView> grid;
};

// Stands in for a user's choice. QComboBox sends activated only for user interaction, not for
// setCurrentIndex, so the signal is emitted by hand. The index is set first, so that a slot which
// reads the current index finds the new one.
void pick(QComboBox *popup, int index)
{
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

} // namespace HVLabelGridViewTestsSupport

using namespace HVLabelGridViewTestsSupport;

// ---- A whole form ----

// Builds a form with a row of every kind, each bound to the model.
void buildFormOfEveryKind(HVLabelGridView *grid, const std::shared_ptr<FormModel> &model, QWidget *table)
{
    const auto id = [](const char *text) { return QString::fromUtf8(text); };
    grid->addRowWithIdentifier(id("group"), id("Route"), HVModelDisplayGroupHeaderType, HVLabelGridLayoutFullWidth);
    grid->addEditableTitleFieldRowWithIdentifier(id("title"));
    // The title, shown and name rows are all bound to the key "name", so an edit in one of them
    // has to travel through the model to reach the others.
    grid->bindValueOfRowWithIdentifier(id("title"), model, id("name"));
    grid->addDescriptionFieldRowWithIdentifier(id("description"), id("A loop through the woods."));
    grid->addSelectionStatusFieldRowWithIdentifier(id("status"), id("1 route"), 30);
    grid->addRowWithIdentifier(id("section"), id("Details"), HVModelDisplaySectionHeaderType,
                               HVLabelGridLayoutFullWidth);
    grid->addRowWithIdentifier(id("shown"), id("Shown"), HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    grid->bindValueOfRowWithIdentifier(id("shown"), model, id("name"));
    grid->addRowWithIdentifier(id("name"), id("Name"), HVModelDisplayTextFieldType, HVLabelGridLayoutLabelBeside);
    grid->bindValueOfRowWithIdentifier(id("name"), model, id("name"));
    grid->addRowWithIdentifier(id("done"), id("Done"), HVModelDisplayCheckBoxType, HVLabelGridLayoutLabelBeside);
    grid->bindValueOfRowWithIdentifier(id("done"), model, id("done"));
    grid->addRowWithIdentifier(id("rating"), id("Rating"), HVModelDisplayRatingType, HVLabelGridLayoutLabelBeside);
    grid->bindValueOfRowWithIdentifier(id("rating"), model, id("rating"));
    grid->addSpacerWithHeight(10);
    // The nil entry comes from the option here, while the radio row below gets it as a None item
    // in its list. Both rows are bound to "kind", so one change of the model tests the two ways of
    // showing nil.
    grid->addPopupMenuRowWithIdentifier(id("kind"), id("Kind"), kindItems(),
                                        {{HVModelDisplayNilSelectionLabel, id("No kind")}});
    grid->bindValueOfRowWithIdentifier(id("kind"), model, id("kind"));
    grid->addRadioMenuRowWithIdentifier(id("radio"), kindItems(true));
    grid->bindValueOfRowWithIdentifier(id("radio"), model, id("kind"));
    grid->addRelationshipSelectionRowWithIdentifier(id("partner"), id("Partner"));
    // This row needs two bindings: one supplies the list of entries, the other the chosen one. It
    // is the selection that writes back to "partner"; "choices" is the source of the list.
    grid->bindRowWithIdentifier(id("partner"), platform::ContentBinding, model, id("choices"));
    grid->bindRowWithIdentifier(id("partner"), platform::SelectedObjectBinding, model, id("partner"));
    grid->addComboBoxRowWithIdentifier(id("tree"), id("Tree"), model, id("choices"));
    grid->bindValueOfRowWithIdentifier(id("tree"), model, id("tree"));
    // The switch is given the model and key directly instead of through a bind call on the row. It
    // shares "done" with the check box above, so a click there must move it.
    grid->addOnOffSwitchRowWithIdentifier(id("switch"), id("Public"), model, id("done"), nullptr);
    grid->addRowWithIdentifier(id("link"), id("Web"), HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
    grid->bindRowWithIdentifier(id("link"), HVInfoURLStringBinding, model, id("link"));
    grid->addRowWithIdentifier(id("notes"), id("Notes"), HVModelDisplayTextViewType, HVLabelGridLayoutLabelAbove);
    grid->bindValueOfRowWithIdentifier(id("notes"), model, id("notes"));
    // Notes, comment and remark show the same key in three kinds of control: a QTextEdit, a
    // QLineEdit and a QLabel.
    grid->addTextFieldRowWithIdentifier(id("comment"), id("Comment"), 40);
    grid->bindValueOfRowWithIdentifier(id("comment"), model, id("notes"));
    grid->addCommentFieldRowWithIdentifier(id("remark"), 14);
    grid->bindValueOfRowWithIdentifier(id("remark"), model, id("notes"));
    grid->addTableViewRow(table, id("laps"), id("Laps"), 60);
    // Addresses the row by its identifier, so it has to follow the call that added the row.
    grid->setHelpString(id("The route's name as it shows in lists."), id("name"));
}

std::shared_ptr<FormModel> formModel()
{
    auto model = std::make_shared<FormModel>();
    model->setName(QStringLiteral("Forest loop"));
    model->setDone(true);
    model->setRating(3);
    model->setKind(2);
    model->setChoices(QVariantList{"Ann", "Ben", "Cy"});
    model->setPartner(QStringLiteral("Ben"));
    // Oak is not among the choices Ann, Ben and Cy, so the combo box bound to both has to show a
    // value that its list does not hold.
    model->setTree(QStringLiteral("Oak"));
    model->setLink(QStringLiteral("https://example.org/routes/1"));
    model->setNotes(QStringLiteral("Muddy after rain."));
    return model;
}

// Runs in three stages that build on each other: the form shows the model's first values, then
// edits in the widgets reach the model and the rows bound to the same key, then disposal ends the
// observation. The later checks depend on the values the earlier ones left behind.
TEST(HVLabelGridView, FormOfEveryRowKindFollowsAndWritesTheModel)
{
    auto model = formModel();
    // The row takes this widget as its content, and the loop below checks that the grid has become
    // its parent, so the test does not delete it.
    auto *table = new QLabel(QStringLiteral("laps"));
    Form form([&](HVLabelGridView *grid) { buildFormOfEveryKind(grid, model, table); });
    const auto id = [](const char *text) { return QString::fromUtf8(text); };

    // Every row shows the model's value.
    EXPECT_EQ(form.content<QLineEdit>(id("title"))->text(), QStringLiteral("Forest loop"));
    EXPECT_EQ(form.content<QLabel>(id("shown"))->text(), QStringLiteral("Forest loop"));
    EXPECT_EQ(form.content<QLineEdit>(id("name"))->text(), QStringLiteral("Forest loop"));
    EXPECT_TRUE(form.content<QCheckBox>(id("done"))->isChecked());
    EXPECT_EQ(form.content<HVRatingLevelIndicator>(id("rating"))->doubleValue(), 3.0);
    EXPECT_EQ(form.content<QComboBox>(id("kind"))->currentText(), QStringLiteral("Ride"));
    // The cells are None, Run, Ride and Hike, so the value 2 is in row 2. In the popup above the
    // same value is found by its text, because its index is shifted by the nil entry and the
    // separator.
    EXPECT_TRUE(form.content<platform::Matrix>(id("radio"))->cellAtRow(2)->isChecked());
    auto *partner = form.content<HVPopupButton>(id("partner"));
    ASSERT_NE(partner, nullptr);
    // Exactly the three choices: this row was made without a nil label, so it has neither a nil
    // entry nor a separator.
    EXPECT_EQ(partner->count(), 3);
    EXPECT_EQ(partner->currentText(), QStringLiteral("Ben"));
    EXPECT_EQ(form.content<QComboBox>(id("tree"))->currentText(), QStringLiteral("Oak"));
    // Segment 0 is the on side and segment 1 the off side, so the index runs against the truth
    // value: true selects 0.
    EXPECT_EQ(form.content<HVOnOffSwitch>(id("switch"))->selectedSegment(), 0);
    EXPECT_EQ(form.grid->rowWithIdentifier(id("link"))->infoURL(), QUrl(QStringLiteral("https://example.org/routes/1")));
    EXPECT_EQ(form.content<QTextEdit>(id("notes"))->toPlainText(), QStringLiteral("Muddy after rain."));
    EXPECT_EQ(form.content<QLineEdit>(id("comment"))->text(), QStringLiteral("Muddy after rain."));
    EXPECT_EQ(form.content<QLabel>(id("remark"))->text(), QStringLiteral("Muddy after rain."));
    EXPECT_EQ(form.content<QLabel>(id("description"))->text(), QStringLiteral("A loop through the woods."));
    EXPECT_EQ(form.content<QWidget>(id("laps")), table);

    // Every view of a row sits in the grid.
    for (const auto &row : form.grid->content()) {
        // A row may lack any of these views, and the spacer has none of them, hence the null test.
        // Help views are left out, since they have a parent only while they are shown.
        for (QWidget *view : {row->labelView(), row->contentView(), row->adornerView(),
                              static_cast<QWidget *>(row->infoButton())}) {
            if (view) {
                EXPECT_EQ(view->parentWidget(), form.grid.get()) << row->identifier().toStdString();
            }
        }
    }
    // Only the partner row's own two bindings are expected, which shows that a binding is recorded
    // under its name at the row it was made for.
    EXPECT_EQ(form.grid->rowWithIdentifier(id("partner"))->bindings(),
              (QSet<QString>{platform::ContentBinding, platform::SelectedObjectBinding}));

    // The model follows the user.
    auto *name = form.content<QLineEdit>(id("name"));
    // setText does not emit editingFinished, so the end of editing is signalled by hand; that
    // signal is what makes the field write to the model.
    name->setText(QStringLiteral("River loop"));
    emit name->editingFinished();
    EXPECT_EQ(model->name(), QVariant(QStringLiteral("River loop")));
    EXPECT_EQ(form.content<QLabel>(id("shown"))->text(), QStringLiteral("River loop"));
    // The model began with done as true, so one click must write false, and the switch bound to
    // the same key must go from segment 0 to 1.
    form.content<QCheckBox>(id("done"))->click();
    EXPECT_FALSE(model->done().toBool());
    EXPECT_EQ(form.content<HVOnOffSwitch>(id("switch"))->selectedSegment(), 1) << "the switch follows too";
    // Index 0 is the nil entry made from the "No kind" label, so the model must end up with an
    // invalid value and the radio row must move from Ride to None.
    pick(form.content<QComboBox>(id("kind")), 0);
    EXPECT_FALSE(model->kind().isValid());
    EXPECT_TRUE(form.content<platform::Matrix>(id("radio"))->cellAtRow(0)->isChecked())
        << "the radio row shows the null cell for nil";
    // No nil entry shifts this list, so index 2 is its third choice, Cy.
    pick(partner, 2);
    EXPECT_EQ(model->partner(), QVariant(QStringLiteral("Cy")));

    // The model follows the user, the form follows the model.
    model->setRating(5);
    EXPECT_EQ(form.content<HVRatingLevelIndicator>(id("rating"))->doubleValue(), 5.0);

    // Unbinding a row leaves its control where it is and lets go of the model.
    form.grid->dispose();
    // One remaining observer would make this fail, so it covers every bound row as well as the
    // switch, which made its binding itself.
    EXPECT_FALSE(model->observed());
}

// ---- Rows of choices: popup and radio ----

TEST(HVLabelGridView, PopupRowWritesNilForTheNullEntryAndShowsItForNil)
{
    // The kind is not set here, so the form is built on a nil value and must start on its nil
    // entry.
    auto model = std::make_shared<FormModel>();
    Form form([&](HVLabelGridView *grid) {
        grid->addPopupMenuRowWithIdentifier(QStringLiteral("kind"), QStringLiteral("Kind"), kindItems(),
                                            {{HVModelDisplayNilSelectionLabel, QStringLiteral("No kind")}});
        grid->bindValueOfRowWithIdentifier(QStringLiteral("kind"), model, QStringLiteral("kind"));
    });
    auto *popup = form.content<QComboBox>(QStringLiteral("kind"));
    ASSERT_NE(popup, nullptr);

    // The nil entry first, then a separator, then the given entries.
    ASSERT_EQ(popup->count(), 5);
    EXPECT_EQ(popup->itemText(0), QStringLiteral("No kind"));
    // The nil entry and the separator differ in their data: the first carries the null object, the
    // second nothing. Code that looks up the entry for nil must not take the separator for it.
    EXPECT_TRUE(platform::isNull(popup->itemData(0)));
    EXPECT_FALSE(popup->itemData(1).isValid()) << "the separator carries no value";
    EXPECT_EQ(popup->itemText(2), QStringLiteral("Run"));
    EXPECT_EQ(popup->itemText(4), QStringLiteral("Hike"));
    EXPECT_EQ(popup->currentIndex(), 0) << "a nil model value shows the nil entry";

    // With the nil entry at 0 and the separator at 1 the choices start at 2, so index 3 is Ride,
    // whose value is 2.
    pick(popup, 3);
    EXPECT_EQ(model->kind(), QVariant(2));
    pick(popup, 0);
    EXPECT_FALSE(model->kind().isValid()) << "the nil entry writes nil, not the null object";

    model->setKind(3);
    EXPECT_EQ(popup->currentIndex(), 4);
    model->setKind(QVariant());
    EXPECT_EQ(popup->currentIndex(), 0);

    // Picking what the model holds already writes nothing.
    model->setKind(1);
    // Taken after setKind(1) has already moved the popup to index 2. Picking 2 again still emits
    // activated, so an unchanged count shows that the row compares with the model before it
    // writes.
    const int writes = model->writes;
    pick(popup, 2);
    EXPECT_EQ(model->writes, writes);

    // A value no entry represents is reported; the selection stays.
    OutputCapture capture;
    // No entry has the value 42. The popup stays at index 2, where the value 1 put it, although
    // the model now holds 42; the report is the only sign that the two differ.
    model->setKind(42);
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for index != NSNotFound"));
}

// The entry's action is a second way to make a choice, beside the combo box's own signal.
// Triggering it must both write the value and move the popup's selection.
TEST(HVLabelGridView, PopupEntriesTriggeredAsMenuItemsPickTheirValue)
{
    auto model = std::make_shared<FormModel>();
    Form form([&](HVLabelGridView *grid) {
        // Here None is an ordinary item of the list and no nil label is given, so no separator is
        // added and Hike is at index 3, not 4.
        grid->addPopupMenuRowWithIdentifier(QStringLiteral("kind"), QStringLiteral("Kind"), kindItems(true));
        grid->bindValueOfRowWithIdentifier(QStringLiteral("kind"), model, QStringLiteral("kind"));
    });
    auto *popup = form.content<QComboBox>(QStringLiteral("kind"));
    ASSERT_NE(popup, nullptr);
    // Each entry keeps the menu item it was made from under this role, apart from the value it
    // carries as its normal item data.
    auto *hike = popup->itemData(3, HVLabelGridViewMenuItemRole).value<QAction *>();
    ASSERT_NE(hike, nullptr);
    hike->trigger();
    EXPECT_EQ(model->kind(), QVariant(3));
    EXPECT_EQ(popup->currentIndex(), 3);
}

// Highlighting swaps an entry's icon for its item's highlight image, and closing the list must
// bring the normal one back. The signal and the close call are made by hand, so the list need not
// open.
TEST(HVLabelGridView, HighlightedPopupEntryShowsItsHighlightImage)
{
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    QList<QAction *> items = kindItems();
    for (QAction *item : items) {
        item->setIcon(QIcon(red));
        HVKitAdditions::setHiliteImage(item, QIcon(blue));
    }
    Form form([&](HVLabelGridView *grid) {
        grid->addPopupMenuRowWithIdentifier(QStringLiteral("kind"), QStringLiteral("Kind"), items);
    });
    auto *popup = form.content<QComboBox>(QStringLiteral("kind"));
    // Both images are filled with one colour, so the middle pixel is enough to tell which of them
    // an entry shows.
    const auto colourOf = [popup](int index) {
        return popup->itemIcon(index).pixmap(8, 8).toImage().pixelColor(4, 4);
    };
    emit popup->highlighted(1);
    // Index 1 is Ride. The first entry is checked as well, since the swap must touch the
    // highlighted entry alone.
    EXPECT_EQ(colourOf(1), QColor(Qt::blue));
    EXPECT_EQ(colourOf(0), QColor(Qt::red));
    form.grid->menuDidClose(popup);
    EXPECT_EQ(colourOf(1), QColor(Qt::red)) << "a closed list shows every entry's own image";
}

TEST(HVLabelGridView, RadioRowWritesNilForTheNullCellAndShowsItForNil)
{
    auto model = std::make_shared<FormModel>();
    model->setKind(2);
    Form form([&](HVLabelGridView *grid) {
        grid->addRadioMenuRowWithIdentifier(QStringLiteral("kind"), kindItems(true));
        grid->bindValueOfRowWithIdentifier(QStringLiteral("kind"), model, QStringLiteral("kind"));
    });
    auto *matrix = form.content<platform::Matrix>(QStringLiteral("kind"));
    ASSERT_NE(matrix, nullptr);
    // None and the three kinds make four cells; the null item is an ordinary cell here, with no
    // separator after it.
    ASSERT_EQ(matrix->numberOfRows(), 4);
    const auto row = form.grid->rowWithIdentifier(QStringLiteral("kind"));
    EXPECT_EQ(row->labelView(), nullptr);
    EXPECT_EQ(row->contentViewOffset(), QPointF(-2147483647.0, 0));
    const QStringList titles{"None", "Run", "Ride", "Hike"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(matrix->cellAtRow(i)->text(), titles[i]);
    EXPECT_EQ(platform::Matrix::representedObject(matrix->cellAtRow(3)), QVariant(3));

    // Collects every checked cell instead of looking for one, so the comparisons below also catch
    // two cells on at once, or none.
    const auto onCells = [matrix] {
        QList<int> on;
        for (int i = 0; i < matrix->numberOfRows(); ++i)
            if (matrix->cellAtRow(i)->isChecked())
                on.append(i);
        return on;
    };
    EXPECT_EQ(onCells(), QList<int>{2});

    matrix->cellAtRow(3)->click();
    EXPECT_EQ(model->kind(), QVariant(3));
    EXPECT_EQ(onCells(), QList<int>{3});

    // The cell carries the null object, but the model must receive an invalid variant, so the row
    // has to translate between the two in this direction and back again for display.
    matrix->cellAtRow(0)->click();
    EXPECT_FALSE(model->kind().isValid()) << "the null cell writes nil";
    // Moves the row off the null cell first. The click above left it there, so going from nil to
    // nil would prove nothing about how nil is shown.
    model->setKind(1);
    model->setKind(QVariant());
    EXPECT_EQ(onCells(), QList<int>{0}) << "nil shows the null cell";

    // Differs from the popup row, which keeps its old selection for a value that has no entry:
    // here no cell stays on.
    model->setKind(42);
    EXPECT_TRUE(onCells().isEmpty()) << "a value no cell represents shows every cell off";
}

// Uses an item on its own, with no grid and no views, to check what the item itself keeps: its
// binding, its address and the state it has after disposal.
TEST(HVLabelGridViewItem, ValueCopyAndUrlText)
{
    auto model = std::make_shared<FormModel>();
    model->setKind(2);
    auto item = HVLabelGridViewItem::labelGridViewItem();
    item->setIdentifier(QStringLiteral("name"));
    item->setContentViewType(HVModelDisplayTextFieldType);
    item->bind(platform::ValueBinding, model, QStringLiteral("kind"));
    // The binding exists and the model holds 2, yet the answer is invalid because of the row's
    // type. Changing the type alone makes the same binding answer 2.
    EXPECT_FALSE(item->value().isValid()) << "only popup and radio rows answer their value";
    item->setContentViewType(HVModelDisplayPopupMenuType);
    EXPECT_EQ(item->value(), QVariant(2));
    EXPECT_EQ(item->copy(), nullptr);
    EXPECT_TRUE(item->description().endsWith(QStringLiteral("identifier=name")));

    {
        OutputCapture capture;
        // A binding name can be in use once per item. Binding it again is reported, so a caller
        // that wants another object or key has to unbind first.
        item->bind(platform::ValueBinding, model, QStringLiteral("kind"));
        EXPECT_TRUE(capture.standardError().contains("#ensure failed for [_bindings containsObject:binding] == 0"));
    }
    // One unbind is enough even after two bind calls: no binding and no observer is left over from
    // the second.
    item->unbind(platform::ValueBinding);
    EXPECT_FALSE(item->hasBindings());
    EXPECT_FALSE(model->observed());

    // QUrl's default tolerant parsing would accept the space and encode it, so the empty result
    // depends on the item judging the text more strictly.
    item->setInfoURLString(QStringLiteral("https://example.org/a b"));
    EXPECT_TRUE(item->infoURL().isEmpty()) << "text that is no URL gives none";
    item->setInfoURLString(QStringLiteral("https://example.org/trail"));
    EXPECT_EQ(item->infoURL(), QUrl(QStringLiteral("https://example.org/trail")));
    EXPECT_EQ(item->infoURLString(), QStringLiteral("https://example.org/trail"));
    item->setInfoURLString(QString());
    EXPECT_TRUE(item->infoURL().isEmpty());
    item->dispose();
    // Disposal also resets the item's plain fields, so code that still holds a disposed item can
    // no longer tell which row it was.
    EXPECT_EQ(item->contentViewType(), HVModelDisplayInvalidType);
    EXPECT_TRUE(item->identifier().isEmpty());
}

// ---- Link button ----

TEST(HVLabelGridView, InfoUrlStringBindingMakesTheLinkAndFollowsTheModel)
{
    auto model = std::make_shared<FormModel>();
    model->setLink(QString(""));
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("link"), QStringLiteral("Web"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        grid->bindRowWithIdentifier(QStringLiteral("link"), HVInfoURLStringBinding, model, QStringLiteral("link"));
    });
    // Held across the changes below: a new address has to reach this same row, without a reload
    // that would make another one.
    const auto row = form.grid->rowWithIdentifier(QStringLiteral("link"));
    ASSERT_NE(row->infoButton(), nullptr) << "an empty address still gives the row its link button";
    EXPECT_EQ(row->infoButton()->parentWidget(), form.grid.get());
    EXPECT_TRUE(row->infoURL().isEmpty());
    EXPECT_TRUE(row->bindings().contains(HVInfoURLStringBinding));

    model->setLink(QStringLiteral("https://example.org/route/7"));
    EXPECT_EQ(row->infoURL(), QUrl(QStringLiteral("https://example.org/route/7")));
    model->setLink(QVariant());
    EXPECT_TRUE(row->infoURL().isEmpty());

    // Names the row but no binding, and has to release the address binding that was made under its
    // own name, along with its observer on the model.
    form.grid->unbindRowWithIdentifier(QStringLiteral("link"));
    EXPECT_FALSE(form.grid->infoForRow(row, HVInfoURLStringBinding).has_value());
    EXPECT_FALSE(model->observed());
}

TEST(HVLabelGridView, LinkButtonOpensWebAddressesOnly)
{
    UrlOpeningRecorder recorder;
    const QStringList schemes{"http", "https", "file", "moravix", "ftp"};
    // Handlers are set for the schemes that must be refused too. Otherwise an address let through
    // by mistake would go to the desktop's own program, and the recorder would stay empty as if it
    // had been refused.
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "openUrl");

    struct Case
    {
        const char *address;
        bool opened;
    };
    // The last case has an accepted scheme but no host and must still be refused, so a check of
    // the scheme alone would not pass.
    const Case cases[] = {
        {"https://example.org/trail?id=4", true},
        {"http://example.org/", true},
        {"file:///etc/passwd", false},
        {"moravix://open?file=/tmp/x", false},
        {"ftp://example.org/track.gpx", false},
        {"https:///no-host", false},
    };
    for (const Case &c : cases) {
        // Cleared for each address, so that the size below counts the openings of this one alone:
        // 1 if accepted, 0 if not.
        recorder.opened.clear();
        Form form([&](HVLabelGridView *grid) {
            grid->addRowWithIdentifier(QStringLiteral("link"), QStringLiteral("Web"), HVModelDisplayLabelType,
                                       HVLabelGridLayoutLabelBeside);
            grid->setURL(QUrl(QString::fromUtf8(c.address)), QStringLiteral("link"));
        });
        // Started after the form is built, so the log holds what the click reports and nothing
        // from making the row.
        OutputCapture capture;
        form.grid->rowWithIdentifier(QStringLiteral("link"))->infoButton()->click();
        const QByteArray log = capture.standardError();
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.address;
        if (!c.opened) {
            EXPECT_TRUE(log.contains("only http and https links are opened")) << c.address;
        }
    }
    // URL handlers are global to the application and hold a pointer to the recorder, a local of
    // this test, so they have to be removed before it is destroyed.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

// A row has room for one accessory button. Help text and a link each bring their own, so setting
// both on one row is reported and the later one wins.
TEST(HVLabelGridView, SecondAccessoryButtonIsReportedAndReplacesTheFirst)
{
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("name"), QStringLiteral("Name"), HVModelDisplayTextFieldType,
                                   HVLabelGridLayoutLabelBeside);
        grid->setHelpString(QStringLiteral("The name of the route."), QStringLiteral("name"));
    });
    const auto row = form.grid->rowWithIdentifier(QStringLiteral("name"));
    // The QPointer turns null when the button is deleted, which shows that the old toggle is
    // really gone and not just detached from its row.
    QPointer<platform::Button> help = row->infoButton();
    ASSERT_TRUE(help);
    OutputCapture capture;
    form.grid->setURL(QUrl(QStringLiteral("https://example.org")), QStringLiteral("name"));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for gridItem.infoButton == ((void *)0)"));
    EXPECT_FALSE(help) << "the help toggle made way for the link";
    EXPECT_NE(row->infoButton(), nullptr);
}

TEST(HVLabelGridView, UpdateButtonSendsItsActionToItsTarget)
{
    auto refresher = std::make_shared<Refresher>();
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("a"), QStringLiteral("A"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        grid->addRowWithIdentifier(QStringLiteral("b"), QStringLiteral("B"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        grid->setUpdateAction(QStringLiteral("refreshRoute:"), platform::ActionTarget(platform::ObjectPtr(refresher)), HVLabelGridUpdateActionRefresh,
                              QStringLiteral("a"));
    });
    platform::Button *button = form.grid->rowWithIdentifier(QStringLiteral("a"))->infoButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->image().isNull());
    // A single click must call the target once; a button connected twice would count 2.
    button->click();
    EXPECT_EQ(refresher->refreshed, 1);

    OutputCapture capture;
    // The Refresher has no operation of this name, so setting the action is reported at once and
    // not first on a click. Row b has no accessory button yet, so the report about a second button
    // cannot get mixed in.
    form.grid->setUpdateAction(QStringLiteral("noSuchAction:"), platform::ActionTarget(platform::ObjectPtr(refresher)), HVLabelGridUpdateActionFollowLink,
                               QStringLiteral("b"));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for [aTarget respondsToSelector:aSelector]"));
}

// The grid here is in no scroll view that could adapt to it. It therefore asks its delegate for
// room when the help text opens, by passing the size it would like to have.
TEST(HVLabelGridView, HelpToggleTellsTheDelegateOutsideAScrollView)
{
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("name"), QStringLiteral("Name"), HVModelDisplayTextFieldType,
                                   HVLabelGridLayoutLabelBeside);
        grid->setInfoString(QStringLiteral("Shown under the row."), QStringLiteral("name"));
    });
    const auto row = form.grid->rowWithIdentifier(QStringLiteral("name"));
    ASSERT_NE(row->helpView(), nullptr);
    row->infoButton()->click();
    EXPECT_TRUE(row->infoButton()->isChecked());
    // Exactly one call, so building the form and its first reload must not have told the delegate
    // of a change.
    EXPECT_EQ(form.delegate.layoutFrameChanges, 1);
    // The proposed size is asked for after the click, so the frame passed to the delegate must
    // already allow for the opened help text.
    EXPECT_EQ(form.delegate.lastLayoutFrame, form.grid->proposedRect());
}

// ---- Lifecycle ----

TEST(HVLabelGridView, RemovedRowsAreDisposedThreeSecondsAfterTheLastRemoval)
{
    // Put in place before the form exists, so the grid's delay runs on this clock from the start.
    // Being declared first it also outlives the form.
    ManualClockScope manual;
    auto model = std::make_shared<FormModel>();
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("name"), QStringLiteral("Name"), HVModelDisplayTextFieldType,
                                   HVLabelGridLayoutLabelBeside);
        grid->bindValueOfRowWithIdentifier(QStringLiteral("name"), model, QStringLiteral("name"));
    });
    // Holding the row keeps the object alive after the grid lets go of it, so it can still be
    // asked whether it was disposed of.
    const auto first = form.grid->rowWithIdentifier(QStringLiteral("name"));
    QPointer<QWidget> firstField = first->contentView();

    // The main loop gets a turn before the clock moves, so that queued work is done at the old
    // time, and a longer one afterwards, so that whatever has become due can run.
    const auto wait = [&](double seconds) {
        moraveltest::runMainLoopFor(20);
        manual.clock->advance(seconds);
        moraveltest::runMainLoopFor(150);
    };

    form.grid->reloadData();
    // A reload builds new rows instead of reusing old ones, even when identifier and type are the
    // same, so a row pointer held from before no longer belongs to the form.
    EXPECT_NE(form.grid->rowWithIdentifier(QStringLiteral("name")), first);
    EXPECT_EQ(form.grid->disposedGridViewItems().size(), 1);
    EXPECT_FALSE(first->isDisposed());
    EXPECT_TRUE(firstField) << "a removed row keeps its views until it is disposed";
    EXPECT_FALSE(first->hasBindings()) << "removing a row unbinds it at once";

    wait(2.0);
    EXPECT_FALSE(first->isDisposed());
    const auto second = form.grid->rowWithIdentifier(QStringLiteral("name"));
    form.grid->reloadData(); // restarts the delay
    // The clock stands at 4 seconds now: the first row was removed 4 seconds ago, but the last
    // removal was 2 seconds ago, so nothing is due.
    wait(2.0);
    EXPECT_FALSE(first->isDisposed()) << "3 seconds count from the last removal";
    EXPECT_FALSE(second->isDisposed());
    // Brings the time since the last removal to 3.2 seconds. Both removed rows are then disposed
    // of together, the first one 5.2 seconds after its own removal.
    wait(1.2);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_TRUE(second->isDisposed());
    EXPECT_FALSE(firstField);
    EXPECT_TRUE(form.grid->disposedGridViewItems().isEmpty());

    // Disposing of the grid disposes of its rows at once.
    const auto third = form.grid->rowWithIdentifier(QStringLiteral("name"));
    // The clock is not moved here, so the row has to be disposed of within this call and not by
    // the delay.
    form.grid->dispose();
    EXPECT_TRUE(third->isDisposed());
    EXPECT_FALSE(model->observed());
    EXPECT_EQ(form.grid->delegate(), nullptr);
}

TEST(HVLabelGridView, OnOffSwitchIsUnboundWithItsRow)
{
    auto model = std::make_shared<FormModel>();
    model->setDone(true);
    // Watches the model without keeping it alive, so that the end of the test can tell whether
    // anything else still does.
    std::weak_ptr<FormModel> weakModel = model;
    QList<bool> told;
    Form form([&](HVLabelGridView *grid) {
        grid->addOnOffSwitchRowWithIdentifier(QStringLiteral("done"), QStringLiteral("Done"), model,
                                              QStringLiteral("done"), [&told](bool on) { told.append(on); });
    });
    // A QPointer, since the reload below takes the switch out of the form and it may be deleted
    // while the test still refers to it.
    QPointer<HVOnOffSwitch> onOff = form.content<HVOnOffSwitch>(QStringLiteral("done"));
    ASSERT_TRUE(onOff);
    EXPECT_EQ(onOff->selectedSegment(), 0) << "YES shows ON";
    model->setDone(false);
    EXPECT_EQ(onOff->selectedSegment(), 1);
    EXPECT_TRUE(form.grid->rowWithIdentifier(QStringLiteral("done"))->bindings().isEmpty())
        << "the switch's binding is its own, not the row's";

    // Rebuilding with a form that has no switch: the old switch lets go of the model.
    form.delegate = BlockDelegate([](HVLabelGridView *) {});
    // The assignment replaced the contents of the delegate the grid already points to, so no new
    // setDelegate call is needed. The new block adds no rows, which leaves the old one removed
    // without a successor.
    form.grid->reloadData();
    EXPECT_FALSE(model->observed()) << "the removed switch no longer observes the model";
    model->setDone(true);
    // A removed row keeps its views until its delay has passed, so the switch may well exist
    // still. It was at segment 1 when it was unbound and must stay there, although true would
    // select 0.
    if (onOff) {
        EXPECT_EQ(onOff->selectedSegment(), 1) << "the removed switch no longer follows the model";
    }
    // Gives up the test's own reference; the build blocks captured the model by reference and hold
    // none. The model must go at once, even while the removed row still waits to be disposed of.
    model.reset();
    EXPECT_TRUE(weakModel.expired()) << "nothing of the removed row keeps the model alive";
}

TEST(HVLabelGridView, DisposingTheGridUnbindsTheSwitch)
{
    auto model = std::make_shared<FormModel>();
    Form form([&](HVLabelGridView *grid) {
        grid->addOnOffSwitchRowWithIdentifier(QStringLiteral("done"), QStringLiteral("Done"), model,
                                              QStringLiteral("done"), nullptr);
    });
    // Checked first, as the false after disposal would mean nothing if the switch had not observed
    // the model to begin with.
    EXPECT_TRUE(model->observed());
    form.grid->dispose();
    EXPECT_FALSE(model->observed());
}

// ---- Row making ----

TEST(HVLabelGridView, RowIdentifiersAndValues)
{
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("a"), QStringLiteral("A"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        grid->addRowWithIdentifier(QStringLiteral("b"), QStringLiteral("B"), HVModelDisplayTextFieldType,
                                   HVLabelGridLayoutLabelBeside);
        grid->addSpacerWithHeight(30);
    });
    const auto spacer = form.grid->content().at(2);
    // A row added without an identifier gets a generated one. Its number matches the row's
    // position here: the spacer is the third row, at index 2.
    EXPECT_EQ(spacer->identifier(), QStringLiteral("HVLabelGridViewItem_2"));
    EXPECT_EQ(spacer->contentViewType(), HVModelDisplaySpacerType);
    // A spacer has no views to give it a height, so the height it was asked for is kept as its
    // bottom margin.
    EXPECT_EQ(spacer->bottomMargin(), 30);
    EXPECT_EQ(spacer->labelView(), nullptr);
    EXPECT_EQ(spacer->contentView(), nullptr);

    {
        OutputCapture capture;
        auto duplicate = HVLabelGridViewItem::labelGridViewItem();
        duplicate->setIdentifier(QStringLiteral("a"));
        // A repeated identifier is reported but not refused: two rows, the spacer and this one
        // make four. Since lookup finds the first, this row cannot be reached by its identifier.
        form.grid->addRow(duplicate);
        EXPECT_TRUE(capture.standardError().contains(
            "#ensure failed for [self rowWithIdentifier:item.identifier] == ((void *)0)"));
        EXPECT_EQ(form.grid->content().size(), 4) << "the duplicate is still added";
        EXPECT_NE(form.grid->rowWithIdentifier(QStringLiteral("a")), duplicate) << "the first is found";
    }

    form.grid->setStringValue(QStringLiteral("Loop"), QStringLiteral("a"));
    EXPECT_EQ(form.content<QLabel>(QStringLiteral("a"))->text(), QStringLiteral("Loop"));
    form.grid->setDoubleValue(12.5, QStringLiteral("b"));
    // The number becomes text in the field without padding or rounding: 12.5 reads "12.5".
    EXPECT_EQ(form.content<QLineEdit>(QStringLiteral("b"))->text(), QStringLiteral("12.5"));
    {
        OutputCapture capture;
        // The spacer can be found by its generated identifier but has no content view to take the
        // text, so the call is reported and the test goes on.
        form.grid->setStringValue(QStringLiteral("x"), spacer->identifier());
        EXPECT_TRUE(capture.standardError().contains(
            "#ensure failed for [gridItem.contentView respondsToSelector:@selector(setStringValue:)]"));
    }
    form.grid->setToolTip(QStringLiteral("Tip"), QStringLiteral("b"));
    // The tip given for a row is found on its label view, so hovering over the label shows it.
    EXPECT_EQ(form.grid->rowWithIdentifier(QStringLiteral("b"))->labelView()->toolTip(), QStringLiteral("Tip"));
}

// Checks the values each kind of row is made with, such as margins, offsets, sizes and alignment,
// which the layout later reads. They are read from the rows directly, so a failure here points to
// the making of a row and not to its layout.
TEST(HVLabelGridView, RowKindsCarryTheirHints)
{
    QWidget *table = new QWidget;
    QWidget *labelledTable = new QWidget;
    Form form([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("check"), QStringLiteral("Private"), HVModelDisplayCheckBoxType,
                                   HVLabelGridLayoutLabelBeside);
        grid->addRowWithIdentifier(QStringLiteral("notes"), QStringLiteral("Notes"), HVModelDisplayTextViewType,
                                   HVLabelGridLayoutLabelAbove);
        grid->addRowWithIdentifier(QStringLiteral("group"), QStringLiteral("Group"), HVModelDisplayGroupHeaderType,
                                   HVLabelGridLayoutFullWidth);
        grid->addRowWithIdentifier(QStringLiteral("section"), QStringLiteral("Section"),
                                   HVModelDisplaySectionHeaderType, HVLabelGridLayoutFullWidth);
        // The two heights lie on either side of the limit: at 14, the height of one row, the
        // comment is cut to a single line, and from 15 on it wraps.
        grid->addCommentFieldRowWithIdentifier(QStringLiteral("short"), 14);
        grid->addCommentFieldRowWithIdentifier(QStringLiteral("long"), 15);
        grid->addTableViewRow(table, QStringLiteral("table"), QString(), 80);
        grid->addTableViewRow(labelledTable, QStringLiteral("labelled"), QStringLiteral("Laps"), 80);
        grid->addTextFieldRowWithIdentifier(QStringLiteral("text"), QStringLiteral("Text"), 60);
        grid->addEditableTitleFieldRowWithIdentifier(QStringLiteral("title"));
        grid->addDescriptionFieldRowWithIdentifier(QStringLiteral("description"), QStringLiteral("About"));
        grid->addSelectionStatusFieldRowWithIdentifier(QStringLiteral("status"), QStringLiteral("2 selected"), 40);
    });
    const auto row = [&](const char *identifier) { return form.grid->rowWithIdentifier(QString::fromUtf8(identifier)); };

    auto *check = qobject_cast<QCheckBox *>(row("check")->contentView());
    ASSERT_NE(check, nullptr);
    // A check box shows the row's label as its own text, so the row makes no separate label view;
    // a change of the caption has to go to the box.
    EXPECT_EQ(check->text(), QStringLiteral("Private"));
    EXPECT_EQ(row("check")->labelView(), nullptr);
    EXPECT_EQ(row("check")->contentViewOffset(), QPointF(-18, 0));

    EXPECT_TRUE(row("notes")->isVerticallyFlexible());
    EXPECT_EQ(row("notes")->contentViewSize(), QSizeF(0, 180));
    EXPECT_EQ(row("notes")->contentViewOffset().y(), -12);

    auto *group = qobject_cast<HVBackgroundView *>(row("group")->adornerView());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->gradientType(), 1u);
    EXPECT_EQ(group->borderEdges(), 40u);
    auto *section = qobject_cast<HVBackgroundView *>(row("section")->adornerView());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->borderEdges(), 32u);
    EXPECT_EQ(section->borderColor(), QColor(Qt::black));
    EXPECT_EQ(section->objectName(), QStringLiteral("section"));
    EXPECT_EQ(row("section")->contentView(), nullptr);

    auto *shortComment = qobject_cast<QLabel *>(row("short")->contentView());
    auto *longComment = qobject_cast<QLabel *>(row("long")->contentView());
    ASSERT_TRUE(shortComment && longComment);
    EXPECT_FALSE(shortComment->wordWrap()) << "a comment of one row's height truncates";
    EXPECT_TRUE(longComment->wordWrap());
    EXPECT_EQ(row("short")->bottomMargin(), 3);

    // Without a label the table takes the full width and moves up by a top margin of -8. The
    // labelled one below has its label above, no top margin, and a content offset instead.
    EXPECT_EQ(row("table")->labelView(), nullptr);
    EXPECT_EQ(row("table")->labelAlignment(), HVLabelGridLayoutFullWidth);
    EXPECT_EQ(row("table")->topMargin(), -8);
    EXPECT_EQ(row("table")->contentViewOffset(), QPointF(0, 0));
    EXPECT_NE(row("labelled")->labelView(), nullptr);
    EXPECT_EQ(row("labelled")->labelAlignment(), HVLabelGridLayoutLabelAbove);
    EXPECT_EQ(row("labelled")->topMargin(), 0);
    EXPECT_EQ(row("labelled")->contentViewOffset(), QPointF(-3.4028234663852886e38, -12));
    EXPECT_EQ(row("labelled")->contentView(), labelledTable);

    // The type tells of a text view, although the control that such a row makes is a single-line
    // QLineEdit, as the whole form shows for its comment row. Code must not infer the widget's
    // class from the type.
    EXPECT_EQ(row("text")->contentViewType(), HVModelDisplayTextViewType);
    EXPECT_EQ(row("text")->contentViewOffset(), QPointF(-3.4028234663852886e38, -18));
    // The 60 passed when adding the row comes back as the height of its content size.
    EXPECT_EQ(row("text")->contentViewSize(), QSizeF(3.4028234663852886e38, 60));
    EXPECT_EQ(row("title")->contentViewType(), HVModelDisplayTitleType);
    EXPECT_EQ(row("title")->contentView()->font().pixelSize(), 20);
    EXPECT_EQ(row("description")->bottomMargin(), 3);
    EXPECT_EQ(row("status")->contentViewType(), HVModelDisplayStatusType);
    EXPECT_EQ(row("status")->contentViewSize().height(), 40);
}

TEST(HVLabelGridView, ComboBoxRowListsEachSourceObjectOnce)
{
    auto source = std::make_shared<FormModel>();
    // Oak occurs twice, at the first and third place. The list must keep the first and drop the
    // second without changing the order: Oak, Ash, Elm.
    source->setChoices(QVariantList{"Oak", "Ash", "Oak", "Elm"});
    Form form([&](HVLabelGridView *grid) {
        grid->addComboBoxRowWithIdentifier(QStringLiteral("tree"), QStringLiteral("Tree"), source,
                                           QStringLiteral("choices"));
    });
    auto *combo = form.content<QComboBox>(QStringLiteral("tree"));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    EXPECT_EQ(entries, (QStringList{"Oak", "Ash", "Elm"}));
}

// Looking up an item and removing all items are calls the grid answers with a report: the lookup
// returns null, and each call writes the message once, which makes two.
TEST(HVLabelGridView, DataSourceItemOperationsAreReported)
{
    Form form([](HVLabelGridView *) {});
    OutputCapture capture;
    EXPECT_EQ(form.grid->itemWithIdentifier(QStringLiteral("x")), nullptr);
    form.grid->removeAllItems();
    EXPECT_EQ(capture.standardError().count("NOT YET IMPLEMENTED"), 2);
}

// In a scroll view the grid takes its size from the viewport, in contrast to the free-standing
// form, which tells its delegate the size it wants.
TEST(HVLabelGridView, InsideAScrollViewTheGridFillsTheClipViewFromItsTop)
{
    QScrollArea scrollArea;
    scrollArea.resize(320, 500);
    auto model = std::make_shared<FormModel>();
    BlockDelegate delegate([&](HVLabelGridView *grid) {
        grid->addRowWithIdentifier(QStringLiteral("name"), QStringLiteral("Name"), HVModelDisplayTextFieldType,
                                   HVLabelGridLayoutLabelBeside);
    });
    // Made with new because QScrollArea's setWidget takes ownership of the widget. Its first size
    // of 300 by 100 is lower than the scroll area, so a height equal to the viewport's cannot be
    // left over from the start.
    auto *grid = new HVLabelGridView(QRectF(0, 0, 300, 100));
    grid->setDelegate(&delegate);
    // The grid is placed in the scroll area before its reload, so the rows are laid out with the
    // viewport already around it.
    scrollArea.setWidget(grid);
    scrollArea.show();
    grid->reloadData();
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(grid->height(), scrollArea.viewport()->height()) << "as high as the clip view";
    EXPECT_EQ(grid->width(), scrollArea.viewport()->width());
    // Needed before the locals go: the delegate is destroyed before the scroll area, which deletes
    // the grid. Disposal makes the grid drop its delegate, so it does not keep a pointer to a dead
    // one.
    grid->dispose();
}
