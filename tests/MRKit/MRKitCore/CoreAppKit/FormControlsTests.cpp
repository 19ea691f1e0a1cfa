/*
 * Checks the rating indicator, the on/off switch, the text field and the message view through real
 * widgets, painted pixels and simulated clicks and keys. The binding tests tie a control to a
 * bindingtest::Model, change one side and look at the other. Tests that depend on the keyboard
 * focus call showActive first, because Qt gives a widget the focus only in an active window. The
 * drawing tests paint a widget into an image with rendered() and read single pixels from it.
 */
#include "BindingTestModel.h"
#include "HVMessageInfoView.h"
#include "HVOnOffSwitch.h"
#include "HVRatingLevelIndicator.h"
#include "HVTextField.h"
#include "View+MRKitAdditions.h"

#include "HVStringLocalizer.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Graphics/Color.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace formcontrolstest {

// Shows the window and waits until it is active, so that focus changes take effect.
void showActive(QWidget &window)
{
    // Activation can arrive through the event loop after show() has returned, so the loop runs
    // until the window reports it. Before that, setFocus() would only be remembered and hasFocus()
    // would still be false.
    window.show();
    QApplication::setActiveWindow(&window);
    moraveltest::runMainLoopUntil([&] { return window.isActiveWindow(); });
}

QImage rendered(QWidget &widget)
{
    // The image starts out transparent, so a pixel that the widget does not paint keeps alpha 0.
    // The text field's display look is recognised by that.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The tests live in the namespace too, so that unity builds keep their helpers apart.

// ---- Rating ----

TEST(HVRatingLevelIndicator, RatingOfFiveStarsFitsInNinetyThreeByNineteen)
{
    HVRatingLevelIndicator rating;
    EXPECT_EQ(rating.levelIndicatorStyle(), platform::LevelIndicator::RatingLevelIndicatorStyle);
    EXPECT_TRUE(rating.isEditable());
    EXPECT_TRUE(rating.isBezeled());
    EXPECT_EQ(rating.maxValue(), 5.0);

    rating.sizeToFit();
    EXPECT_EQ(rating.size(), QSize(93, 19));

    // Small: 73 by 15 from the platform, raised to 18 high.
    rating.setControlSize(platform::LevelIndicator::SmallControlSize);
    rating.sizeToFit();
    EXPECT_EQ(rating.size(), QSize(73, 18));
}

TEST(HVRatingLevelIndicator, BezelIsWhiteWithGreyEdgesAndStarsInside)
{
    HVRatingLevelIndicator rating;
    rating.sizeToFit();
    // All five stars are lit, because the check inside the first star needs it filled.
    rating.setDoubleValue(5);
    const QImage image = rendered(rating);
    const int w = image.width();
    const int h = image.height();
    // For a pixel with equal channels qGray returns that channel. 0.7 * 255 is 178.5, so the
    // tolerance of 1 accepts 178 or 179; in the same way 0.5 accepts 127 or 128 and 0.9 accepts
    // 229 or 230.
    auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    EXPECT_NEAR(grey(0, h / 2), 0.7 * 255, 1);      // left edge
    EXPECT_NEAR(grey(w - 1, h / 2), 0.7 * 255, 1);  // right edge
    // Image rows count from the top, so the max-y line is row 0 and the min-y edge is row h - 1,
    // which is 18 for a height of 19.
    EXPECT_NEAR(grey(w / 2, 0), 0.5 * 255, 1);      // top (max-y) line
    EXPECT_NEAR(grey(w / 2, 1), 0.9 * 255, 1);      // the second line below it
    EXPECT_NEAR(grey(w / 2, h - 1), 0.9 * 255, 1);  // bottom (min-y) edge
    EXPECT_EQ(image.pixel(2, h / 2), qRgb(255, 255, 255)); // inside the bezel, left of the stars
    // The middle of the first star (drawn from x 4) is filled.
    EXPECT_NE(image.pixel(4 + 8, h / 2), qRgb(255, 255, 255));

    // Not editable: the platform's own drawing, without the grey lines.
    rating.setEditable(false);
    // The second image is taken at the same size, so the same point can be compared in both
    // drawings.
    const QImage plain = rendered(rating);
    EXPECT_NE(grey(w / 2, 1), qGray(plain.pixel(w / 2, 1)));
}

// ---- On/off switch ----

TEST(HVOnOffSwitch, SetUpAsTwoLabelledSegments)
{
    HVOnOffSwitch toggle;
    EXPECT_EQ(toggle.segmentCount(), 2);
    // The expected texts are looked up through the localizer, so the test does not depend on the
    // language. The isEmpty check below keeps two empty strings from passing as a match.
    EXPECT_EQ(toggle.labelForSegment(0), HVStringLocalizer::localize("ON", nullptr));
    EXPECT_EQ(toggle.labelForSegment(1), HVStringLocalizer::localize("OFF", nullptr));
    EXPECT_FALSE(toggle.labelForSegment(0).isEmpty());
    EXPECT_EQ(toggle.widthForSegment(0), 32);
    EXPECT_EQ(toggle.widthForSegment(1), 32);
    EXPECT_EQ(toggle.segmentButton(0)->font().pixelSize(), 10);
    EXPECT_EQ(toggle.width(), 64);
}

TEST(HVOnOffSwitch, FollowsTheModelAndWritesTheUsersChoice)
{
    auto model = bindingtest::Model::withTitle(QVariant());
    HVOnOffSwitch toggle;
    QList<bool> told;
    toggle.setActionBlock([&](bool on) { told.append(on); });
    toggle.bind(platform::ValueBinding, model, "title");
    EXPECT_EQ(toggle.selectedSegment(), 1); // nil shows OFF

    // Segment 0 is ON and segment 1 is OFF. Numbers count as ON when they are not zero, while null
    // and the text "yes" give OFF. The closing 2.5 has to move the switch back to ON, which shows
    // that it still follows the model after those two.
    for (const auto &[value, segment] : std::vector<std::pair<QVariant, int>>{
             {true, 0}, {false, 1}, {1, 0}, {0, 1}, {platform::null(), 1}, {QVariant("yes"), 1}, {2.5, 0}}) {
        model->setTitle(value);
        EXPECT_EQ(toggle.selectedSegment(), segment) << value.toString().toStdString();
    }

    // Starting from OFF makes the click on segment 0 a real change.
    model->setTitle(false);
    toggle.segmentButton(0)->click();
    EXPECT_EQ(model->title(), QVariant(true));
    // QVariant compares bool and numbers by value, so a written 1 would equal true as well. The
    // type check demands a real bool.
    EXPECT_EQ(model->title().metaType().id(), QMetaType::Bool);
    // Just the click is in the list: the setTitle calls above moved the segment without running
    // the action block.
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_EQ(toggle.selectedSegment(), 0);

    toggle.segmentButton(1)->click();
    EXPECT_EQ(model->title(), QVariant(false));
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

TEST(HVOnOffSwitch, UnbindingEndsTheObservation)
{
    auto model = bindingtest::Model::withTitle(true);
    // Made with new, so that the test can delete the switch while the model lives on and can be
    // asked for its observers.
    auto *toggle = new HVOnOffSwitch;
    toggle->bind(platform::ValueBinding, model, "title");
    EXPECT_TRUE(model->hasObservers());
    EXPECT_EQ(toggle->valueObserverKeyPath(), "title");

    toggle->unbind(platform::ValueBinding);
    EXPECT_FALSE(toggle->isBound());
    EXPECT_TRUE(toggle->valueObserverKeyPath().isEmpty());
    EXPECT_FALSE(model->hasObservers());
    model->setTitle(false);
    // The model now says false, but the switch still shows ON: unbinding keeps the last state and
    // stops following.
    EXPECT_EQ(toggle->selectedSegment(), 0);
    // A click of an unbound switch writes nothing.
    toggle->segmentButton(1)->click();
    EXPECT_EQ(model->title(), QVariant(false));

    // Destroying a bound switch ends its observation too.
    toggle->bind(platform::ValueBinding, model, "title");
    delete toggle;
    EXPECT_FALSE(model->hasObservers());
    // Changes the model once more with the switch gone; an observer left behind would be called
    // here on a deleted object.
    model->setTitle(true);
}

// ---- Text field ----

TEST(HVTextField, TwoLooks)
{
    QWidget window;
    window.resize(300, 100);
    auto *field = new HVTextField("Gravel road", &window);
    field->setGeometry(10, 10, 200, 22);
    field->setTextColor(QColor(40, 80, 120));
    showActive(window);

    // Display: no background, default colour, no frame.
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isSelectable());
    EXPECT_FALSE(field->drawsBackground());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    const QImage display = rendered(*field);
    // This pixel near the corner was left untouched by the field, so no background was painted
    // there.
    EXPECT_EQ(qAlpha(display.pixel(1, 1)), 0);

    // Editing: white, black text, framed in the selection colour, all text selected.
    window.setFocus();
    // With the focus on the parent, switching to the editing look makes the field take the focus
    // itself and select its text. The text turns black, while the chosen colour is kept as the
    // default colour for the way back.
    field->setIsEditing(true);
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->isSelectable());
    EXPECT_TRUE(field->drawsBackground());
    EXPECT_EQ(field->textColor(), QColor(Qt::black));
    EXPECT_EQ(field->defaultColor(), QColor(40, 80, 120));
    EXPECT_EQ(field->selectedText(), "Gravel road");
    EXPECT_TRUE(field->hasFocus());
    const QImage editing = rendered(*field);
    const QColor frame = platform::alternateSelectedControlColor();
    // Point (0, 11) is on the left edge at half the height of 22, and (100, 0) on the top edge at
    // half the width of 200. Building a QColor from a pixel drops its alpha, so just the colours
    // are compared.
    EXPECT_EQ(QColor(editing.pixel(0, 11)).rgb(), frame.rgb());
    EXPECT_EQ(QColor(editing.pixel(100, 0)).rgb(), frame.rgb());
    // The background beyond the selected text, wherever the face puts the text's lines.
    ASSERT_LT(QFontMetrics(field->font()).horizontalAdvance(field->text()) + 10, field->width() - 4);
    // The point is x 196, y 11. The assertion before it demands that the text's width plus 10
    // stays below 196, so a wide font stops the test instead of putting the selection under this
    // point.
    EXPECT_EQ(editing.pixel(field->width() - 4, field->height() / 2), qRgb(255, 255, 255));

    // Back to display.
    field->setIsEditing(false);
    // Leaving the editing look gives up the focus too, without the test focusing another widget.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->textColor(), QColor(40, 80, 120));
    EXPECT_FALSE(field->drawsBackground());
}

TEST(HVTextField, DefaultColourIsTheFirstOrTheOneSetWhileEditing)
{
    QWidget window;
    auto *field = new HVTextField("x", &window);
    window.show();
    // The first colour becomes the default; a second one set in the display look changes just what
    // is shown. After red and then blue the field shows blue, but one round of editing brings back
    // red.
    field->setTextColor(Qt::red);
    field->setTextColor(Qt::blue);
    EXPECT_EQ(field->textColor(), QColor(Qt::blue));
    field->setIsEditing(true);
    field->setIsEditing(false);
    EXPECT_EQ(field->textColor(), QColor(Qt::red));

    field->setIsEditing(true);
    // During editing a new colour goes to the default and not to the text, which stays black until
    // editing ends.
    field->setTextColor(Qt::darkGreen);
    EXPECT_EQ(field->textColor(), QColor(Qt::black));
    field->setIsEditing(false);
    EXPECT_EQ(field->textColor(), QColor(Qt::darkGreen));

    // The two greys lie on either side of the limit: a default colour of 0.95 is light enough for
    // black as its inverse, 0.85 gets white.
    for (const auto &[level, inverse] : std::vector<std::pair<double, QColor>>{{0.95, Qt::black}, {0.85, Qt::white}}) {
        // A new field for each level, so that the grey is the first colour set and so the default.
        HVTextField grey;
        grey.setTextColor(QColor::fromRgbF(float(level), float(level), float(level)));
        EXPECT_EQ(grey.inverseDefaultColor(), inverse) << level;
    }
}

TEST(HVTextField, ClickStartsEditingOnlyWhenTheFocusIsInItsHierarchy)
{
    QWidget window;
    window.resize(400, 200);
    // The form is the field's parent, while the other line edit is a sibling of the form. That
    // lets the test put the focus inside or outside the field's own line of parents.
    auto *form = new QWidget(&window);
    form->setGeometry(0, 0, 300, 100);
    // Focused by code, as a form is, not by a click on one of its fields.
    form->setFocusPolicy(Qt::TabFocus);
    auto *field = new HVTextField("Hill", form);
    field->setGeometry(10, 10, 200, 22);
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(0, 150, 100, 22);
    showActive(window);

    // With the focus in the form's sibling, the click must neither start editing nor take the
    // focus away.
    elsewhere->setFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(elsewhere->hasFocus());

    form->setFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->hasFocus());

    // Return keeps the editing look while the field keeps the focus; losing it ends it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->isEditing());
    // Return clears the selection and puts the cursor at the start, yet the field stays in its
    // editing look.
    EXPECT_EQ(field->selectedText(), "");
    EXPECT_EQ(field->cursorPosition(), 0);
    elsewhere->setFocus();
    EXPECT_FALSE(field->isEditing());

    // A field that refuses the focus never edits.
    form->setFocus();
    // The focus is on the form again, as it was for the click that worked, so the refusal is the
    // one thing that can stop this click.
    field->setRefusesFirstResponder(true);
    EXPECT_TRUE(field->refusesFirstResponder());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(field->isEditing());
}

TEST(HVTextField, BoundValueIsWrittenWhenEditingEnds)
{
    auto model = bindingtest::Model::withTitle("Coast path");
    QWidget window;
    auto *field = new HVTextField(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    platform::ControlBindings::bind(field, platform::ValueBinding, model, "title");
    showActive(window);
    // The test sets no text itself, so this value has come from the model through the binding.
    EXPECT_EQ(field->text(), "Coast path");

    window.setFocus();
    field->setIsEditing(true);
    // Switching to editing has selected the whole text, so the typed keys replace "Coast path"
    // instead of extending it.
    QTest::keyClicks(field, "Cliff path");
    // Moving the focus ends the editing and writes the value within this call: the model is read
    // next, without another turn of the event loop.
    other->setFocus();
    EXPECT_EQ(model->title(), "Cliff path");
    EXPECT_FALSE(field->isEditing());
}

// ---- Message view ----

TEST(HVMessageInfoView, CarriesItsNameAndIsFoundByIt)
{
    QWidget window;
    auto *message = new HVMessageInfoView(&window);
    EXPECT_EQ(message->detailTextLabel(), nullptr);
    message->setAutosaveName("importMessage");
    EXPECT_EQ(message->autosaveName(), "importMessage");
    // The autosave name also serves as the view's identifier, so a search from the window returns
    // this same object.
    EXPECT_EQ(MRKitAdditions::subviewWithIdentifier(&window, "importMessage"), message);
}

} // namespace formcontrolstest
