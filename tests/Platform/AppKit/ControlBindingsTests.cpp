/*
 * Checks that ControlBindings keeps controls and model keys in step in both directions. Most tests
 * bind a control to a key of an Entry, then change the model and read the control, or act on the
 * control as a user would and read the model. On the way, values may pass a transformer, a
 * formatter or a controller's selection, and nil, markers and refused text need handling of their
 * own. Entry counts key-value writes, so a test can tell a write that was skipped from one that
 * stored the same value. Matrix also has a test without bindings.
 */
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/LevelIndicator.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace controlbindingstest {

using platform::ControlBindings;

// A model object whose keys hold any value, so that nil, the null object and wrong types can
// all be stored.
class Entry : public platform::Object
{
public:
    QVariant name() const { return _name; }
    // This setter and those below go through changeValueForKey, which stores the value and tells
    // observers. A plain assignment would leave bound controls showing the old value.
    void setName(const QVariant &name) { changeValueForKey("name", _name, name); }
    QVariant distance() const { return _distance; }
    void setDistance(const QVariant &distance) { changeValueForKey("distance", _distance, distance); }
    QVariant done() const { return _done; }
    void setDone(const QVariant &done) { changeValueForKey("done", _done, done); }
    QVariant sport() const { return _sport; }
    void setSport(const QVariant &sport) { changeValueForKey("sport", _sport, sport); }
    QVariant sports() const { return _sports; }
    void setSports(const QVariant &sports) { changeValueForKey("sports", _sports, sports); }
    QVariant titles() const { return _titles; }
    void setTitles(const QVariant &titles) { changeValueForKey("titles", _titles, titles); }
    QVariant index() const { return _index; }
    void setIndex(const QVariant &index) { changeValueForKey("index", _index, index); }
    // Counts writes by key, as bindings make them. Direct calls such as setName() are not counted,
    // so tests can change the model without disturbing the number.
    int writes = 0;
    void setValueForKey(const QVariant &value, const QString &key) override
    {
        ++writes;
        platform::Object::setValueForKey(value, key);
    }

private:
    // All start as invalid variants, which stand for nil: a new Entry has no value for any key.
    QVariant _name, _distance, _done, _sport, _sports, _titles, _index;
};

// A sport that shows as its name.
class Sport : public platform::Object
{
public:
    explicit Sport(QString name = {})
        : _name(std::move(name))
    {
    }
    // The text a popup shows for this object when no separate titles are bound.
    QString description() const override { return _name; }

private:
    QString _name;
};

// The strings must equal those the setters pass to changeValueForKey; otherwise a control bound to
// the registered key would not hear the change.
const auto entryRegistration = platform::ClassRegistration<Entry, platform::Object>(QStringLiteral("ControlBindingsEntry"))
                                   .property("name", &Entry::name, &Entry::setName)
                                   .property("distance", &Entry::distance, &Entry::setDistance)
                                   .property("done", &Entry::done, &Entry::setDone)
                                   .property("sport", &Entry::sport, &Entry::setSport)
                                   .property("sports", &Entry::sports, &Entry::setSports)
                                   .property("titles", &Entry::titles, &Entry::setTitles)
                                   .property("index", &Entry::index, &Entry::setIndex);
const auto sportRegistration = platform::ClassRegistration<Sport, platform::Object>(QStringLiteral("ControlBindingsSport"));

// Upper case shown, lower case stored.
class UppercaseTransformer : public platform::ValueTransformer
{
public:
    // With false the transformer still shows upper case, but a binding must not write through it.
    explicit UppercaseTransformer(bool reversible)
        : _reversible(reversible)
    {
    }
    QVariant transformedValue(const QVariant &value) const override
    {
        // nil and the null object pass unchanged. Turned into strings they would become empty text
        // and no longer count as having no value.
        return platform::isNilOrNull(value) ? value : QVariant(value.toString().toUpper());
    }
    bool allowsReverseTransformation() const override { return _reversible; }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        return platform::isNil(value) ? value : QVariant(value.toString().toLower());
    }

private:
    bool _reversible;
};

// Kilometres as "12.5 km"; text without the unit is refused.
class KilometreFormatter : public platform::Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) override
    {
        return QStringLiteral("%1 km").arg(value.toDouble());
    }
    // On success stores the number and returns true: "42 km" loses its last three characters and
    // gives 42. On failure the value is left as it was, and the reason is set if the caller passed
    // a place for it. "far" fails on the missing unit, "x km" on the number.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override
    {
        if (!string.endsWith(QLatin1String(" km"))) {
            if (errorDescription)
                *errorDescription = QStringLiteral("not a distance");
            return false;
        }
        bool ok = false;
        const double number = string.chopped(3).toDouble(&ok);
        if (ok)
            *value = number;
        else if (errorDescription)
            *errorDescription = QStringLiteral("not a number");
        return ok;
    }
};

QVariantMap placeholder(const QString &text)
{
    return {{platform::NullPlaceholderBindingOption, text}};
}

// Types into the field as the user does and ends editing with Return.
void typeAndReturn(QLineEdit &edit, const QString &text)
{
    // The selection makes the first key replace the old text; without it the new text would be
    // added to what the field already shows.
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// The tests live in the namespace too, so that unity builds keep their helpers apart.

TEST(ControlBindings, FieldShowsTheModelAndWritesWhatTheUserTypes)
{
    auto entry = std::make_shared<Entry>();
    entry->setName("Morning loop");
    QLineEdit field;
    ControlBindings::bind(&field, platform::ValueBinding, entry, "name", placeholder("No name"));
    EXPECT_EQ(field.text(), "Morning loop");

    entry->setName("Evening loop");
    EXPECT_EQ(field.text(), "Evening loop");

    // Typing writes nothing until editing ends.
    field.selectAll();
    // Real key events, since a text set in code would not count as the user's typing.
    QTest::keyClicks(&field, "Hill");
    EXPECT_EQ(entry->name(), "Evening loop");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(entry->name(), "Hill");

    // nil and the null object show the placeholder; an emptied field writes nil.
    entry->setName(QVariant());
    // The placeholder is kept apart from the text, so it cannot be taken for something typed.
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.placeholderText(), "No name");
    entry->setName(platform::null());
    EXPECT_EQ(field.text(), "");
    // Gives the key a real value first, so that the nil found after emptying the field must come
    // from the field.
    entry->setName("Ridge");
    field.clear();
    // clear() does not finish editing, and the signal is what makes the binding write, so it is
    // sent by hand.
    emit field.editingFinished();
    EXPECT_FALSE(entry->name().isValid());

    // Info, and nothing after unbinding.
    const auto info = ControlBindings::infoForBinding(&field, platform::ValueBinding);
    // Stops the test here if there is no binding, as the next lines read through the result.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(platform::ObservedObjectKey).value<platform::ObjectPtr>(), entry);
    EXPECT_EQ(info->value(platform::ObservedKeyPathKey), "name");
    EXPECT_EQ(info->value(platform::OptionsKey).toMap(), placeholder("No name"));
    ControlBindings::unbind(&field, platform::ValueBinding);
    EXPECT_FALSE(ControlBindings::infoForBinding(&field, platform::ValueBinding));
    // The field was empty when it was unbound, and a text appearing now would show that it still
    // listens.
    entry->setName("Valley");
    EXPECT_EQ(field.text(), "");
}

TEST(ControlBindings, ContinuousFieldWritesEveryKeystroke)
{
    auto entry = std::make_shared<Entry>();
    QLineEdit field;
    ControlBindings::bind(&field, platform::ValueBinding, entry, "name",
                          QVariantMap{{platform::ContinuouslyUpdatesValueBindingOption, true}});
    QTest::keyClicks(&field, "Ab");
    EXPECT_EQ(entry->name(), "Ab");
    // One write for "A" and one for "Ab"; no Return is needed.
    EXPECT_EQ(entry->writes, 2);
}

TEST(ControlBindings, NamedTransformerTurnsValuesBothWays)
{
    // Transformers are found by name in a register that outlives the test, so both names are taken
    // out again at its end. A binding's options carry the name, not the object.
    platform::ValueTransformer::setValueTransformer(std::make_shared<UppercaseTransformer>(true), "testUppercase");
    platform::ValueTransformer::setValueTransformer(std::make_shared<UppercaseTransformer>(false), "testUppercaseOnly");
    auto entry = std::make_shared<Entry>();
    entry->setName("trail");

    QLineEdit field;
    ControlBindings::bind(&field, platform::ValueBinding, entry, "name",
                          QVariantMap{{platform::ValueTransformerNameBindingOption, "testUppercase"}});
    EXPECT_EQ(field.text(), "TRAIL");
    // The typed text is stored in lower case. The model's change then comes back through the
    // transformer, and the field shows upper case again.
    typeAndReturn(field, "FOREST PATH");
    EXPECT_EQ(entry->name(), "forest path");
    EXPECT_EQ(field.text(), "FOREST PATH");

    // A transformer that cannot go back never writes; the field shows the model again.
    QLineEdit oneWay;
    ControlBindings::bind(&oneWay, platform::ValueBinding, entry, "name",
                          QVariantMap{{platform::ValueTransformerNameBindingOption, "testUppercaseOnly"}});
    EXPECT_EQ(oneWay.text(), "FOREST PATH");
    // Comparing the text alone would not reveal a write that stored the same value, so the count
    // is checked as well.
    const int writes = entry->writes;
    typeAndReturn(oneWay, "CLIFF");
    EXPECT_EQ(entry->writes, writes);
    EXPECT_EQ(entry->name(), "forest path");
    EXPECT_EQ(oneWay.text(), "FOREST PATH");

    // An unknown name changes nothing on the way in, and is not written through.
    QLineEdit unknown;
    ControlBindings::bind(&unknown, platform::ValueBinding, entry, "name",
                          QVariantMap{{platform::ValueTransformerNameBindingOption, "noSuchTransformer"}});
    EXPECT_EQ(unknown.text(), "forest path");
    // Reading falls back to the plain value, but the typed "x" is not stored: without the
    // transformer the binding cannot know the form the model expects.
    typeAndReturn(unknown, "x");
    EXPECT_EQ(entry->name(), "forest path");

    platform::ValueTransformer::setValueTransformer(nullptr, "testUppercase");
    platform::ValueTransformer::setValueTransformer(nullptr, "testUppercaseOnly");
}

TEST(ControlBindings, FormatterRoundTripAndRefusedText)
{
    auto entry = std::make_shared<Entry>();
    entry->setDistance(12.5);
    QLineEdit field;
    // Set before binding, so that the first value shown is already formatted.
    ControlBindings::setFormatter(&field, std::make_shared<KilometreFormatter>());
    ControlBindings::bind(&field, platform::ValueBinding, entry, "distance");
    EXPECT_EQ(field.text(), "12.5 km");

    typeAndReturn(field, "42 km");
    EXPECT_EQ(entry->distance(), 42.0);
    // The control's object value is the parsed number, not its text "42 km".
    EXPECT_EQ(ControlBindings::objectValue(&field), 42.0);

    // A refused text is reported by signal with two arguments: the text as typed and the
    // formatter's own message.
    QSignalSpy refused(ControlBindings::existingBindingsForControl(&field), &ControlBindings::parseFailed);
    typeAndReturn(field, "far");
    EXPECT_EQ(entry->distance(), 42.0);
    // The refused text is replaced by the model's value, formatted again, so field and model
    // agree.
    EXPECT_EQ(field.text(), "42 km");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().at(0), "far");
    EXPECT_EQ(refused.first().at(1), "not a distance");

    // With a formatter an emptied field means no distance.
    field.clear();
    emit field.editingFinished();
    // The formatter on its own would refuse empty text, as it does not end in " km". The binding
    // stores nil instead.
    EXPECT_FALSE(entry->distance().isValid());

    // Not bound: the value shows through the formatter as well.
    QLineEdit loose;
    ControlBindings::setFormatter(&loose, std::make_shared<KilometreFormatter>());
    ControlBindings::setObjectValue(&loose, 3.0);
    EXPECT_EQ(loose.text(), "3 km");
}

TEST(ControlBindings, CheckBoxLabelIndicatorAndEnabled)
{
    auto entry = std::make_shared<Entry>();
    QCheckBox check("Done");
    QLabel label;
    platform::LevelIndicator rating;
    rating.setLevelIndicatorStyle(platform::LevelIndicator::RatingLevelIndicatorStyle);
    rating.setMaxValue(5);
    rating.setEditable(true);
    // The click further down is at the fixed position x = 2 * 17 + 8 = 42, so the indicator needs
    // its natural size first.
    rating.resize(rating.sizeHint());
    QLineEdit field;

    ControlBindings::bind(&check, platform::ValueBinding, entry, "done");
    ControlBindings::bind(&label, platform::ValueBinding, entry, "name", placeholder("Untitled"));
    ControlBindings::bind(&rating, platform::ValueBinding, entry, "distance");
    // Shares the key "done" with the check box, so a click on the box must also reach this field
    // by way of the model.
    ControlBindings::bind(&field, platform::EnabledBinding, entry, "done");

    // For a key without a value the box is off, the indicator at 0 and the field disabled.
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(label.text(), "Untitled");
    EXPECT_EQ(rating.doubleValue(), 0);
    EXPECT_FALSE(field.isEnabled());

    // The write to the model is what enables the field; the two controls do not know each other.
    check.click();
    EXPECT_EQ(entry->done(), true);
    EXPECT_TRUE(field.isEnabled());
    entry->setDone(false);
    EXPECT_FALSE(check.isChecked());
    EXPECT_FALSE(field.isEnabled());

    entry->setName("Coast");
    EXPECT_EQ(label.text(), "Coast");

    // A stored value of another type counts as no value.
    entry->setDone(true);
    EXPECT_TRUE(check.isChecked());
    // Starts from true, so the box has to go off: a non-empty string is not read as true.
    entry->setDone("yes");
    EXPECT_FALSE(check.isChecked());
    EXPECT_FALSE(field.isEnabled());
    // The string "3" could be converted to a number, but the indicator shows 0.
    entry->setDistance("3");
    EXPECT_EQ(rating.doubleValue(), 0);

    // A click on the third star rates 3; the model's 5 shows five.
    QTest::mouseClick(&rating, Qt::LeftButton, {}, QPoint(2 * 17 + 8, rating.height() / 2));
    EXPECT_EQ(entry->distance(), 3.0);
    entry->setDistance(5);
    EXPECT_EQ(rating.doubleValue(), 5);
}

TEST(ControlBindings, PopupContentValuesAndSelectedObjectWithTheNullEntry)
{
    auto walk = std::make_shared<Sport>("Walk");
    auto run = std::make_shared<Sport>("Run");
    auto ride = std::make_shared<Sport>("Ride");
    auto entry = std::make_shared<Entry>();
    // walk and run are the first two sports. Together with the null entry in front, they stand at
    // 1 and 2 in the popup.
    entry->setSports(platform::toVariant(QList<std::shared_ptr<Sport>>{walk, run}));
    entry->setTitles(QVariantList{"Walking", "Running"});
    entry->setSport(platform::toVariant(run));

    QComboBox popup;
    QVariantMap contentOptions = placeholder("None");
    // Puts an entry for no value at index 0, labelled with the placeholder "None". Indexes in the
    // popup are therefore one higher than in the content list.
    contentOptions.insert(platform::InsertsNullPlaceholderBindingOption, true);
    ControlBindings::bind(&popup, platform::ContentBinding, entry, "sports", contentOptions);
    // Supplies the texts position by position, so walk shows as "Walking" rather than by its
    // description "Walk".
    ControlBindings::bind(&popup, platform::ContentValuesBinding, entry, "titles");
    ControlBindings::bind(&popup, platform::SelectedObjectBinding, entry, "sport");

    ASSERT_EQ(popup.count(), 3);
    EXPECT_EQ(popup.itemText(0), "None");
    EXPECT_TRUE(platform::isNull(popup.itemData(0)));
    EXPECT_EQ(popup.itemText(1), "Walking");
    EXPECT_EQ(popup.itemData(1).value<platform::ObjectPtr>(), walk);
    // The model's sport is run, the second of the list, moved from 1 to 2 by the null entry.
    EXPECT_EQ(popup.currentIndex(), 2);

    // Picking the null entry writes nil; nil and the null object select it.
    popup.setCurrentIndex(0);
    // Qt sends activated() when a user picks an entry, not when code sets the index. The signal is
    // therefore sent by hand, here and below.
    emit popup.activated(0);
    EXPECT_FALSE(entry->sport().isValid());
    entry->setSport(platform::toVariant(walk));
    EXPECT_EQ(popup.currentIndex(), 1);
    entry->setSport(platform::null());
    // The entry selected before was walk, so the null object has to move the popup back to 0.
    EXPECT_EQ(popup.currentIndex(), 0);

    popup.setCurrentIndex(1);
    emit popup.activated(1);
    EXPECT_EQ(entry->sport().value<platform::ObjectPtr>(), walk);

    // Picking the entry the model has writes nothing.
    const int writes = entry->writes;
    emit popup.activated(1);
    EXPECT_EQ(entry->writes, writes);

    // New content keeps the selection; a value no entry represents selects nothing.
    entry->setSports(platform::toVariant(QList<std::shared_ptr<Sport>>{ride, walk}));
    // Without titles the texts come from the objects again, hence "Ride". walk is still selected
    // but is now second in the list, so the index changes from 1 to 2.
    entry->setTitles(QVariant());
    EXPECT_EQ(popup.count(), 3);
    EXPECT_EQ(popup.itemText(1), "Ride");
    EXPECT_EQ(popup.currentIndex(), 2);
    // run is no longer among the sports. Index -1 shows that the model has a value the popup
    // cannot represent, which differs from index 0 for nil.
    entry->setSport(platform::toVariant(run));
    EXPECT_EQ(popup.currentIndex(), -1);
}

TEST(ControlBindings, EditableComboBoxTakesEntriesAndText)
{
    auto entry = std::make_shared<Entry>();
    entry->setTitles(QVariantList{"Asphalt", "Gravel"});
    entry->setName("Sand");
    QComboBox combo;
    // Gives the combo box a line edit, which is what allows a text outside the list.
    combo.setEditable(true);
    ControlBindings::bind(&combo, platform::ContentBinding, entry, "titles");
    ControlBindings::bind(&combo, platform::ValueBinding, entry, "name");
    EXPECT_EQ(combo.count(), 2);
    // "Sand" is not among the titles. It shows as text, and the count stays at 2.
    EXPECT_EQ(combo.currentText(), "Sand");

    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(entry->name(), "Gravel");

    combo.lineEdit()->setText("Mud");
    // Setting the text in code does not end editing, so the signal is sent to make the binding
    // write.
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(entry->name(), "Mud");
}

// What a control bound to a controller's selection shows while the selection has no single
// value: the placeholder for the case, never the marker that stands for it.
TEST(ControlBindings, SelectionMarkersShowAsPlaceholdersAndAreNeverWritten)
{
    auto morning = std::make_shared<Entry>();
    morning->setName("Morning loop");
    auto evening = std::make_shared<Entry>();
    evening->setName("Evening loop");
    auto controller = std::make_shared<platform::ArrayController>(platform::ObjectList{morning, evening});
    // Has to be off for the case in which nothing is selected; otherwise the controller may choose
    // the first entry itself.
    controller->setAvoidsEmptySelection(false);
    controller->setSelectionIndexes({});

    QLabel label;
    QLineEdit field;
    QComboBox combo;
    combo.setEditable(true);
    QLineEdit named;
    QCheckBox check;
    // The casts give the list one element type, as the controls have different classes.
    for (QWidget *control : {static_cast<QWidget *>(&label), static_cast<QWidget *>(&field),
                             static_cast<QWidget *>(&combo), static_cast<QWidget *>(&check)})
        ControlBindings::bind(control, platform::ValueBinding, controller, "selection.name");
    // Same key path with texts of its own. The null object for several values asks for no text at
    // all, which differs from leaving the option out: then "Multiple Values" is shown.
    ControlBindings::bind(&named, platform::ValueBinding, controller, "selection.name",
                          QVariantMap{{platform::NoSelectionPlaceholderBindingOption, "Pick a run"},
                                      {platform::MultipleValuesPlaceholderBindingOption, platform::null()}});

    struct Case
    {
        const char *what;
        platform::IndexList selection;
        QString labelText;
        QString fieldPlaceholder;
        QString namedPlaceholder;
    };
    // Goes from no entry to two and then to one, so the last case also checks that a real value
    // replaces the placeholders.
    const Case cases[] = {
        {"nothing selected", {}, "No Selection", "No Selection", "Pick a run"},
        {"two that differ", {0, 1}, "Multiple Values", "Multiple Values", ""},
        {"one", {1}, "Evening loop", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        controller->setSelectionIndexes(c.selection);
        // A label has no placeholder of its own, so it shows the words as its text, while the
        // fields stay empty and use their placeholder.
        EXPECT_EQ(label.text(), c.labelText);
        const bool single = c.selection.size() == 1;
        EXPECT_EQ(field.text(), single ? c.labelText : QString());
        EXPECT_EQ(combo.currentText(), single ? c.labelText : QString());
        EXPECT_EQ(named.text(), single ? c.labelText : QString());
        if (!single) {
            EXPECT_EQ(field.placeholderText(), c.fieldPlaceholder);
            EXPECT_EQ(combo.lineEdit()->placeholderText(), c.fieldPlaceholder);
            EXPECT_EQ(named.placeholderText(), c.namedPlaceholder);
            // A marker is a string and must not turn the box on.
            EXPECT_FALSE(check.isChecked());
        }
    }

    // Leaving the empty fields of two different entries writes nothing into either.
    controller->setSelectionIndexes({0, 1});
    // Adds up both entries, so that a write into either one is noticed.
    const int writesBefore = morning->writes + evening->writes;
    // Normally an emptied field writes nil. Here the field is empty because the names differ, and
    // a nil would wipe both of them.
    emit field.editingFinished();
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(morning->writes + evening->writes, writesBefore);
    EXPECT_EQ(morning->name(), "Morning loop");
    EXPECT_EQ(evening->name(), "Evening loop");
    // What the user does type goes to both.
    combo.lineEdit()->setText("Hill");
    // The write goes through the selection to both entries. Their names are then equal, so the
    // label shows "Hill" in place of "Multiple Values".
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(morning->name(), "Hill");
    EXPECT_EQ(evening->name(), "Hill");
    EXPECT_EQ(label.text(), "Hill");

    for (QWidget *control : {static_cast<QWidget *>(&label), static_cast<QWidget *>(&field),
                             static_cast<QWidget *>(&combo), static_cast<QWidget *>(&check),
                             static_cast<QWidget *>(&named)})
        ControlBindings::unbindAll(control);
}

TEST(ControlBindings, RadioMatrixAndSegmentedControl)
{
    auto entry = std::make_shared<Entry>();
    platform::Matrix matrix;
    // Row 0 represents no value, rows 1 and 2 the numbers 1 and 2. The binding compares these
    // represented values, not the row numbers.
    for (const QVariant &value : {platform::null(), QVariant(1), QVariant(2)}) {
        QAbstractButton *cell = matrix.addRow();
        platform::Matrix::setRepresentedObject(cell, value);
    }
    ControlBindings::bind(&matrix, platform::SelectedObjectBinding, entry, "index");
    // The index has no value yet, and nil matches the row with the null object.
    EXPECT_EQ(matrix.selectedRow(), 0);
    EXPECT_TRUE(matrix.cellAtRow(0)->isChecked());

    matrix.cellAtRow(2)->click();
    EXPECT_EQ(entry->index(), 2);
    EXPECT_FALSE(matrix.cellAtRow(0)->isChecked());
    // Clicking the row with the null object stores nil in the model, not the null object.
    matrix.cellAtRow(0)->click();
    EXPECT_FALSE(entry->index().isValid());
    entry->setIndex(1);
    EXPECT_EQ(matrix.selectedRow(), 1);

    platform::SegmentedControl segments;
    segments.setSegmentCount(3);
    ControlBindings::bind(&segments, platform::SelectedIndexBinding, entry, "distance");
    // Unlike the matrix, the control has no entry for nil, so no segment is selected.
    EXPECT_EQ(segments.selectedSegment(), -1);
    segments.segmentButton(2)->click();
    EXPECT_EQ(entry->distance(), 2);
    // Zero is a proper index and must select the first segment, not count as no value.
    entry->setDistance(0);
    EXPECT_EQ(segments.selectedSegment(), 0);
}

TEST(Matrix, CellsTurnedOnInCodeAndRowsRemovedFromTheTop)
{
    platform::Matrix matrix;
    for (int i = 0; i < 3; ++i)
        matrix.addRow()->setText(QStringLiteral("Row %1").arg(i));
    EXPECT_EQ(matrix.numberOfRows(), 3);
    // The matrix grows with its rows: three are higher than one cell.
    EXPECT_GT(matrix.height(), matrix.cellAtRow(0)->height());

    // Code may turn several cells on; a click leaves only the clicked one on.
    matrix.cellAtRow(0)->setChecked(true);
    matrix.cellAtRow(2)->setChecked(true);
    EXPECT_TRUE(matrix.cellAtRow(0)->isChecked() && matrix.cellAtRow(2)->isChecked());
    // Created after the cells were turned on in code, so it counts the action of the click alone.
    QSignalSpy actions(&matrix, &platform::Matrix::actionTriggered);
    matrix.cellAtRow(1)->click();
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(matrix.selectedRow(), 1);
    EXPECT_FALSE(matrix.cellAtRow(0)->isChecked() || matrix.cellAtRow(2)->isChecked());

    // The rows below move up, so the next one to remove is at 0 each time. The selected cell is
    // removed on the way, and the matrix must not keep pointing to it.
    while (matrix.numberOfRows() > 0)
        matrix.removeRow(0);
    EXPECT_EQ(matrix.selectedCell(), nullptr);
    // Removing from an empty matrix does nothing, and the count does not fall below zero.
    matrix.removeRow(0);
    EXPECT_EQ(matrix.numberOfRows(), 0);
}

TEST(ControlBindings, CommitEditingWritesTheFieldBeingEdited)
{
    auto entry = std::make_shared<Entry>();
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *notes = new QPlainTextEdit(&window);
    ControlBindings::bind(field, platform::ValueBinding, entry, "name");
    ControlBindings::bind(notes, platform::ValueBinding, entry, "titles");
    // The window has to be shown and made active before its fields can really hold the keyboard
    // focus, on which commitEditing() and the text view's write depend.
    window.show();
    field->setFocus();
    QApplication::setActiveWindow(&window);
    // Stands for text still being typed: editing has not ended, so the model has no name yet.
    field->setText("Half typed");
    EXPECT_FALSE(entry->name().isValid());
    // Takes the window and finds the edited field inside it. The caller need not know which field
    // has the focus.
    EXPECT_TRUE(ControlBindings::commitEditing(&window));
    EXPECT_EQ(entry->name(), "Half typed");

    // A text view writes when it loses the focus.
    notes->setFocus();
    notes->setPlainText("Windy");
    // Moving the focus away from the text view is what triggers its write; setting its text did
    // not.
    field->setFocus();
    EXPECT_EQ(entry->titles(), "Windy");
}

TEST(ControlBindings, BindingsEndWithTheirControlAndRefuseUnknownNames)
{
    auto entry = std::make_shared<Entry>();
    {
        // Goes out of scope without being unbound. Its destruction must end the observation, or
        // the later setName() would reach a field that no longer exists.
        QLineEdit field;
        ControlBindings::bind(&field, platform::ValueBinding, entry, "name");
        EXPECT_TRUE(entry->hasObservers());
    }
    EXPECT_FALSE(entry->hasObservers());
    entry->setName("no crash");

    QLabel label;
    // A label has no selected object. The request is ignored without an exception, and no binding
    // is recorded.
    ControlBindings::bind(&label, platform::SelectedObjectBinding, entry, "name");
    EXPECT_FALSE(ControlBindings::infoForBinding(&label, platform::SelectedObjectBinding));
    // What a label offers to bind, in alphabetical order.
    EXPECT_EQ(ControlBindings::exposedBindings(&label), (QStringList{"enabled", "value"}));
}

} // namespace controlbindingstest
