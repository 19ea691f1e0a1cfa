/*
 * Drives a UXSwitch by mouse, keys, program, value binding and accessibility, and checks its
 * state, its drawing and how many actions it sends. SwitchFixture places the switch in a shown
 * window with an ActionCounter as its target, so the count separates user changes from those made
 * by the program. Events are sent synchronously, and finishAnimation jumps to the end of a running
 * animation, so the tests need no waiting.
 */
#include "UXSwitch.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace UXSwitchTestsSupport {

// Counts the actions it receives from switches.
class ActionCounter : public QObject, public platform::Responder
{
public:
    int count = 0;
    // Must name the same action as the fixture's setAction call.
    bool respondsToAction(const QString &action) const override { return action == QLatin1String("toggled:"); }
    void performAction(const QString &, QObject *) override { ++count; }
};

// A model setting that holds any value, so that selection markers can stand in it.
class SwitchSetting : public platform::Object
{
public:
    QVariant value() const { return _value; }
    // Goes through the key "value", the name registered below, so that observers of that key hear
    // of the change. There is no check for an equal value here, which the binding test relies on.
    void setValue(const QVariant &value) { changeValueForKey("value", _value, value); }

private:
    QVariant _value;
};

// A constant at namespace scope, so the class is registered before any test runs and bindings can
// reach the property by its name. Other keys, such as "missingKey", are not registered.
const auto switchSettingClass = platform::ClassRegistration<SwitchSetting>(QStringLiteral("UXSwitchTestsSetting"))
                                    .property(QStringLiteral("value"), &SwitchSetting::value, &SwitchSetting::setValue);

// A switch of 60 by 30 in a shown window, with an action counter as its target.
struct SwitchFixture {
    QWidget window;
    UXSwitch *control = new UXSwitch(&window);
    ActionCounter counter;
    SwitchFixture()
    {
        // The tests' x values follow from this width: the middle is at 30, so 10 and 5 lie on the
        // off half and 45 and 50 on the on half.
        control->setGeometry(0, 0, 60, 30);
        control->setTarget(&counter);
        control->setAction(QStringLiteral("toggled:"));
        window.resize(100, 50);
        window.show();
    }
    // The buttons argument is the state after the event. A release therefore passes NoButton,
    // while a press or a move keeps the left button down.
    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(type, QPointF(x, 15), control->mapToGlobal(QPointF(x, 15)), Qt::LeftButton, buttons,
            Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    }
    void click(double x)
    {
        mouse(QEvent::MouseButtonPress, x);
        mouse(QEvent::MouseButtonRelease, x, Qt::NoButton);
    }
    void drag(double from, double to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void finishAnimation()
    {
        // Does nothing if no animation exists.
        if (QVariantAnimation *animation = control->appearanceAnimation())
            animation->setCurrentTime(animation->duration());
    }
};

} // namespace UXSwitchTestsSupport

using namespace UXSwitchTestsSupport;

TEST(UXSwitchTests, ClicksAndDragsChangeTheStateAndSendTheActionOnlyForAChange)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    EXPECT_FALSE(control->isOn());

    // A click toggles whichever half it hits: x of 10 is on the off half, yet the switch turns on.
    fixture.click(10);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 1);
    EXPECT_FALSE(control->isActive());
    EXPECT_FALSE(control->hasDragged());

    // A drag ending on the half matching the state changes nothing.
    fixture.drag(10, 50);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 1);
    // To the other half: off.
    fixture.drag(50, 5);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 2);
    EXPECT_FALSE(control->isDraggingTowardsOn());

    // Set by the program: no action.
    control->setOn(true);
    control->setOn(true);
    EXPECT_EQ(fixture.counter.count, 2);
}

TEST(UXSwitchTests, TheKnobWidensWhilePressedAndFollowsTheDrag)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    const QRectF rest = control->rectForKnob();
    // One point of margin on each side leaves 58 of the 60 in width and 28 of the 30 in height.
    // The resting knob is 58 / 1.618034, about 35.85 wide.
    EXPECT_DOUBLE_EQ(rest.width(), 58 / 1.618034);
    EXPECT_DOUBLE_EQ(rest.height(), 28);
    EXPECT_DOUBLE_EQ(rest.x(), 1);

    fixture.mouse(QEvent::MouseButtonPress, 10);
    EXPECT_TRUE(control->isActive());
    // Pressed, it grows to about 42.03.
    EXPECT_DOUBLE_EQ(control->rectForKnob().width(), 58 / 1.38);
    fixture.mouse(QEvent::MouseMove, 45);
    EXPECT_TRUE(control->isDraggingTowardsOn());
    EXPECT_TRUE(control->isShowingOn());
    // On the on side the knob is placed from the right edge: 60 - 42.03 - 1 gives about 16.97.
    // This is already so during the drag, before the button is released.
    EXPECT_DOUBLE_EQ(control->rectForKnob().x(), 60 - 58 / 1.38 - 1);
    fixture.finishAnimation();
    // rectForKnob gives the target at once, while shownKnobRect follows with the animation, so the
    // two are compared after it has finished.
    EXPECT_EQ(control->shownKnobRect(), control->rectForKnob());
    fixture.mouse(QEvent::MouseButtonRelease, 45, Qt::NoButton);
    fixture.finishAnimation();
    EXPECT_EQ(control->shownKnobRect(), control->rectForKnob());
    // Back at the resting width, the knob stands at 60 - 35.85 - 1, about 23.15.
    EXPECT_DOUBLE_EQ(control->shownKnobRect().x(), 60 - 58 / 1.618034 - 1);
}

TEST(UXSwitchTests, KeysToggleAlsoWhenDisabledButTheMouseDoesNot)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    control->setEnabled(false);
    fixture.click(10);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 0);

    // Left means off and right means on, rather than toggling. A move towards the current state,
    // like this one, sends no action.
    control->moveLeft();
    EXPECT_EQ(fixture.counter.count, 0);
    control->moveRight();
    EXPECT_TRUE(control->isOn());
    control->moveRight();
    EXPECT_EQ(fixture.counter.count, 1);
    control->moveLeft();
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 2);

    // The space bar toggles only while the switch has its window's focus.
    control->setEnabled(true);
    const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    auto *other = new QWidget(&fixture.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    // Takes the focus away from the switch within the same window.
    other->setFocus();
    EXPECT_FALSE(control->performKeyEquivalent(&space));
    control->setFocus();
    EXPECT_TRUE(control->performKeyEquivalent(&space));
    EXPECT_TRUE(control->isOn());
    // An unhandled key returns false and leaves the switch alone, so the count of 3 below includes
    // just the one space press.
    EXPECT_FALSE(control->performKeyEquivalent(&letter));
    EXPECT_EQ(fixture.counter.count, 3);
}

TEST(UXSwitchTests, TheTrackTakesTheTintWhenOnAndHalfOpacityWhenDisabled)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    EXPECT_EQ(control->tintColor(), QColor::fromRgbF(0.27f, 0.86f, 0.36f, 1.0f));
    control->setTintColor(QColor(Qt::blue));
    control->setOn(true);
    // The colour change is animated, so it has to be finished before pixels are read.
    fixture.finishAnimation();
    // Left of the knob, the track shows its fill over the window's grey.
    auto trackPixel = [control]() { return control->grab().toImage().pixelColor(6, 15); };
    EXPECT_EQ(trackPixel().blue(), 255);
    EXPECT_EQ(trackPixel().red(), 0);
    control->setEnabled(false);
    fixture.finishAnimation();
    // At half opacity the grey shows through.
    EXPECT_GT(trackPixel().red(), 60);
}

TEST(UXSwitchTests, ASwitchTurnedOnBeforeItIsShownShowsTheTint)
{
    // Its first resize comes with the showing and cuts the change's animation short.
    QWidget window;
    window.resize(120, 60);
    auto *control = new UXSwitch(QRectF(10, 10, 51, 31), &window);
    control->setTintColor(QColor(Qt::blue));
    control->setOn(true);
    control->resize(52, 31);
    window.show();
    // Read without finishAnimation: the track must have its final colour as soon as the window is
    // shown.
    const QColor track = control->grab().toImage().pixelColor(6, 15);
    EXPECT_EQ(track.blue(), 255);
    EXPECT_EQ(track.red(), 0);
}

TEST(UXSwitchTests, TheValueBindingCarriesOnlyLaterChangesAndIgnoresMarkers)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    auto setting = std::make_shared<SwitchSetting>();
    setting->setValue(true);
    control->bind(QStringLiteral("value"), setting, QStringLiteral("value"));
    // Binding does not copy the present value: the model already holds true while the switch stays
    // off.
    EXPECT_FALSE(control->isOn());

    // The same value again, but the setting announces it anyway, and this first announcement after
    // the binding turns the switch on.
    setting->setValue(true);
    EXPECT_TRUE(control->isOn());
    for (const char *marker : {"NSNoSelectionMarker", "NSMultipleValuesMarker", "NSNotApplicableMarker"}) {
        setting->setValue(QString::fromLatin1(marker));
        EXPECT_TRUE(control->isOn()) << marker;
    }
    setting->setValue(false);
    EXPECT_FALSE(control->isOn());

    // The user's change is written back, and sends the action.
    fixture.click(10);
    EXPECT_EQ(setting->value().toBool(), true);
    // The model's own changes above sent no action, so the count holds the click alone.
    EXPECT_EQ(fixture.counter.count, 1);

    control->unbind(QStringLiteral("value"));
    setting->setValue(false);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(control->observedObjectForValueBinding(), nullptr);

    // A write the model refuses is logged and passed on.
    auto other = std::make_shared<SwitchSetting>();
    // Binding to an unknown key is accepted. The failure shows up when setOn tries to write the
    // value.
    control->bind(QStringLiteral("value"), other, QStringLiteral("missingKey"));
    OutputCapture capture;
    EXPECT_THROW(control->setOn(false), platform::Exception);
    const QByteArray logged = capture.standardError();
    EXPECT_TRUE(logged.contains("missingKey")) << logged.constData();
    control->unbind(QStringLiteral("value"));
}

TEST(UXSwitchTests, AccessibilitySeesACheckBoxWhoseValueAndPressChangeTheState)
{
    SwitchFixture fixture;
    UXSwitch *control = fixture.control;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_FALSE(accessible->state().checked);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // A press through accessibility counts as a user change: it toggles and sends the action.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(fixture.counter.count, 1);

    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 1);
    // Setting the value the switch already has sends nothing. Setting 0 below is a real change and
    // sends the action, unlike a change through setOn.
    accessible->valueInterface()->setCurrentValue(1);
    EXPECT_EQ(fixture.counter.count, 1);
    accessible->valueInterface()->setCurrentValue(0);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(fixture.counter.count, 2);

    const QStringList names = UXSwitch::accessibilityAttributeNames();
    EXPECT_TRUE(names.contains(UXSwitch::AXValueAttribute));
    EXPECT_TRUE(names.contains(UXSwitch::AXEnabledAttribute));
    EXPECT_FALSE(names.contains(UXSwitch::AXChildrenAttribute));
    EXPECT_TRUE(control->accessibilityIsAttributeSettable(UXSwitch::AXValueAttribute));
    EXPECT_FALSE(control->accessibilityIsAttributeSettable(UXSwitch::AXEnabledAttribute));
    EXPECT_EQ(control->accessibilityAttributeValue(UXSwitch::AXRoleAttribute).toString(), UXSwitch::AXCheckBoxRole);
}
