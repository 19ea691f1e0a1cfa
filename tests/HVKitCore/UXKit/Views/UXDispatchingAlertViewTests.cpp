/*
 * Checks the alert wrapper from building its buttons to its disposal: which block an answer runs,
 * what happens when the alert ends in other ways, and how it is laid out. Showing queues a
 * request, so tests run the main loop until the dialog is visible. An answer then arrives as a
 * click, a key, a closed dialog or a response code. It runs the chosen button's block, then the
 * completion block, and disposes the alert, after which its dialog is null. Presented alerts are
 * held in a class-wide registry, whose count shows whether one was left behind.
 */
#include "UXDispatchingAlertView.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Finds a button by its object name. The dialog is null after disposal, so the result is null then
// as well.
QPushButton *button(const std::shared_ptr<UXDispatchingAlertView> &alert, const char *name)
{
    return alert->alert() ? alert->alert()->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

// The platform buttons in the order they were added (the help button is not one of them).
QStringList platformButtonTitles(const std::shared_ptr<UXDispatchingAlertView> &alert)
{
    // Unlike its neighbours this helper doesn't check the dialog for null, so it must be called
    // before the alert is disposed.
    QStringList titles;
    for (QPushButton *candidate : alert->alert()->findChildren<QPushButton *>())
        if (candidate->objectName() != QLatin1String("helpButton"))
            titles.append(candidate->text());
    return titles;
}

// Safe to poll at any stage, as a disposed alert simply counts as not shown.
bool isShown(const std::shared_ptr<UXDispatchingAlertView> &alert)
{
    return alert->alert() && alert->alert()->isVisible();
}

} // namespace

TEST(UXDispatchingAlertView, ButtonsAnswerInTheOrderTheyWereAdded)
{
    struct Case
    {
        const char *name;
        bool withDefault, withCancel, withAlternate;
        QStringList titles;
        // Counts the buttons actually present, from 0, and not the three possible kinds.
        int clickedIndex;
        QString ran;
    };
    // The same index means different buttons depending on what was added: 1 is "Cancel" when all
    // three exist, but "Alt" when there is only a cancel or a default button before it.
    const Case cases[] = {
        {"alternate only", false, false, true, {"Alt"}, 0, "alternate"},
        {"default and alternate, first", true, false, true, {"OK", "Alt"}, 0, "default"},
        {"default and alternate, second", true, false, true, {"OK", "Alt"}, 1, "alternate"},
        {"all three, second", true, true, true, {"OK", "Cancel", "Alt"}, 1, "cancel"},
        {"cancel and alternate, second", false, true, true, {"Cancel", "Alt"}, 1, "alternate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
        if (c.withDefault)
            alert->addDefaultButtonWithTitle("OK", [&] { ran << "default"; });
        if (c.withCancel)
            alert->addCancelButtonWithTitle("Cancel", [&] { ran << "cancel"; });
        if (c.withAlternate)
            alert->addAlternateButtonWithTitle("Alt", [&] { ran << "alternate"; });
        alert->showModalForWindow(nullptr, [&] { ran << "completion"; });
        ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
        // Without a window to attach to, the alert blocks the whole application.
        EXPECT_EQ(alert->alert()->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(platformButtonTitles(alert), c.titles);
        EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 1);

        std::weak_ptr<UXDispatchingAlertView> weak = alert;
        alert.reset(); // the class keeps a presented alert alive
        ASSERT_FALSE(weak.expired());
        alert = weak.lock();
        // Answers by response code instead of a click. Codes count up from FirstButtonResponse, so
        // the second button is FirstButtonResponse + 1.
        alert->alertViewDidEnd(UXDispatchingAlertView::FirstButtonResponse + c.clickedIndex);
        // The button's own block comes first and the completion block second, each of them once.
        EXPECT_EQ(ran, QStringList({c.ran, "completion"}));
        EXPECT_TRUE(alert->isDisposed());
        EXPECT_EQ(alert->alert(), nullptr);
        EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0);
        alert.reset();
        // The registry has let go, so the reference just dropped was the last one.
        EXPECT_TRUE(weak.expired());
    }
}

TEST(UXDispatchingAlertView, ClickingAButtonAndTheKeysOfDefaultAndCancel)
{
    int defaults = 0, cancels = 0;
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    alert->addDefaultButtonWithTitle("Save", [&] { ++defaults; });
    alert->addCancelButtonWithTitle("Cancel", [&] { ++cancels; });
    alert->show();
    ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
    // The title goes into the label "messageText" and the message into "informativeText", which is
    // easy to mix up.
    EXPECT_EQ(alert->alert()->findChild<QLabel *>("messageText")->text(), "Title");
    EXPECT_EQ(alert->alert()->findChild<QLabel *>("informativeText")->text(), "Message");
    QPushButton *save = button(alert, "defaultButton");
    QPushButton *cancel = button(alert, "cancelButton");
    ASSERT_TRUE(save && cancel);
    EXPECT_TRUE(save->isDefault()) << "Return chooses the default button";
    // 0x0D is Return and 0x1B, further down, is Escape. The property records the key next to Qt's
    // own mechanism: the default flag for Return, a shortcut for Escape.
    EXPECT_EQ(save->property("keyEquivalent").toString(), QString(QChar(0x0D)));
    EXPECT_EQ(cancel->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(cancel->property("keyEquivalent").toString(), QString(QChar(0x1B)));
    cancel->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(defaults, 0);
    EXPECT_TRUE(alert->isDisposed());
}

TEST(UXDispatchingAlertView, RepeatedShowRequestsGiveOnePresentationOnTheLastWindow)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", nullptr);
    alert->addDefaultButtonWithTitle("OK");
    // Three requests are made before the loop runs. They merge into one, and the last window given
    // replaces the earlier ones.
    alert->show();
    alert->showModalForWindow(nullptr);
    alert->showModalForWindow(&window);
    ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
    // Keeps the loop running after the alert is up, so that a leftover request would show itself
    // in the count, the buttons or the parent below.
    runMainLoopFor(300);
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 1);
    EXPECT_EQ(platformButtonTitles(alert), QStringList{"OK"});
    EXPECT_EQ(alert->alert()->parentWidget(), &window);
    // With a window the alert blocks that window alone, in contrast to the application-wide
    // blocking without one.
    EXPECT_EQ(alert->alert()->windowModality(), Qt::WindowModal);
    alert->dispose();
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0);
}

TEST(UXDispatchingAlertView, StopResponseRunsNoBlockAndPendingAlertsCanBeCancelled)
{
    QWidget window;
    window.show();
    int ran = 0;
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    alert->addDefaultButtonWithTitle("OK", [&] { ++ran; });
    // The completion block raises the same counter as the button, so a count of 0 proves that
    // neither ran.
    alert->showModalForWindow(&window, [&] { ++ran; });
    ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
    // Ends the dialog with a code that stands for no button: the alert is cleaned up as usual, but
    // no block runs, not even the completion.
    alert->alert()->done(UXDispatchingAlertView::StopResponse);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(alert->isDisposed());
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0);

    // Disposed while its presentation is pending: never shown.
    auto pending = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    pending->addDefaultButtonWithTitle("OK");
    pending->show();
    pending->dispose();
    // Gives the cancelled request ample time to fire if it were still pending.
    runMainLoopFor(300);
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0);
}

TEST(UXDispatchingAlertView, HelpSuppressionAndAccessory)
{
    int helped = 0;
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    alert->addDefaultButtonWithTitle("OK");
    alert->addHelpButtonWithBlock([&] { ++helped; });
    auto *accessory = new QWidget;
    accessory->setObjectName("accessory");
    alert->setAccessoryView(accessory);

    struct Case
    {
        bool shows;
        bool ticked;
        bool state;
    };
    // The reported state is true only when the box is both shown and ticked. A tick on a hidden
    // box, as in the second case, counts as false.
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case &c : cases) {
        alert->setShowsSuppressionButton(c.shows);
        // The checkbox exists whether or not it is shown, so it can be found and ticked in either
        // case.
        alert->alert()->findChild<QCheckBox *>("suppressionButton")->setChecked(c.ticked);
        EXPECT_EQ(alert->showsSuppressionButton(), c.shows);
        EXPECT_EQ(alert->suppressionButtonState(), c.state) << c.shows << c.ticked;
    }

    alert->show();
    ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
    // The accessory was created without a parent; once the alert is up it has been placed in a
    // parent widget.
    EXPECT_EQ(accessory->parentWidget() != nullptr, true);
    EXPECT_EQ(platformButtonTitles(alert), QStringList{"OK"});
    button(alert, "helpButton")->click();
    EXPECT_EQ(helped, 1);
    EXPECT_TRUE(isShown(alert)) << "help answers nothing";
    // Asking for help directly runs the same block as the button and returns true, without closing
    // the alert.
    EXPECT_TRUE(alert->alertShowHelp());
    EXPECT_EQ(helped, 2);
    button(alert, "defaultButton")->click();
    EXPECT_TRUE(alert->isDisposed());
    // Disposal also drops the help block, and with it whatever that block captured.
    EXPECT_FALSE(alert->helpHandler());
}

TEST(UXDispatchingAlertView, SecondButtonOfAKindReplacesTheFirstAndANilBlockAddsNone)
{
    QStringList ran;
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    alert->addDefaultButtonWithTitle("First", [&] { ran << "first"; });
    alert->addDefaultButtonWithTitle("Second", [&] { ran << "second"; });
    // A null block means no button here. That differs from a default button whose block is left
    // out, which does appear in other tests.
    alert->addCancelButtonWithTitle("Nothing", nullptr);
    ASSERT_TRUE(alert->buttonItemForIndex(0));
    EXPECT_EQ(alert->buttonItemForIndex(0)->title(), "Second");
    EXPECT_FALSE(alert->buttonItemForIndex(1));
    // Runs the block for an index without showing anything, so the replacement can be checked on
    // its own: "second" runs and "first" is gone.
    alert->alertView(0);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST(UXDispatchingAlertView, AlertsFromErrors)
{
    struct Case
    {
        const char *name;
        QVariantMap userInfo;
        QString title;
        QString message;
    };
    const QString reason = platform::Error::LocalizedFailureReasonKey;
    const QString suggestion = platform::Error::LocalizedRecoverySuggestionKey;
    const QString description = platform::Error::LocalizedDescriptionKey;
    // The description becomes the title, and reason and suggestion are joined by a blank line to
    // form the message. An empty description falls back to a general title and adds the user
    // information to the message; the last case's message is left empty because it is not
    // compared.
    const Case cases[] = {
        {"description only", {{description, "Disk full"}}, "Disk full", ""},
        {"description, reason and suggestion",
         {{description, "Disk full"}, {reason, "No space"}, {suggestion, "Delete files"}},
         "Disk full",
         "No space\n\nDelete files"},
        {"empty description", {{description, ""}, {reason, "No space"}, {suggestion, "Delete files"}},
         "An error occurred", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Error error("TestDomain", 7, c.userInfo);
        auto alert = UXDispatchingAlertView::alertViewWithError(error);
        EXPECT_EQ(alert->alert()->findChild<QLabel *>("messageText")->text(), c.title);
        const QString message = alert->alert()->findChild<QLabel *>("informativeText")->text();
        // Just the beginning is compared, as the exact text of the printed user information is not
        // what this test is about.
        if (QString(c.name) == "empty description") {
            // The parts come first, then the printed user information.
            EXPECT_TRUE(message.startsWith("No space\n\nDelete files\n\n")) << message.toStdString();
            EXPECT_TRUE(message.contains("No space"));
        } else {
            EXPECT_EQ(message, c.message);
        }
        // The test added no button, so this "OK" comes from building the alert from an error.
        ASSERT_TRUE(alert->buttonItemForIndex(0));
        EXPECT_EQ(alert->buttonItemForIndex(0)->title(), "OK");
        alert->dispose();
    }
}

TEST(UXDispatchingAlertView, EscapeAndClosingAnswerLikeAButton)
{
    struct Case
    {
        const char *name;
        bool withCancel;
        bool byEscape;
        QStringList ran;
    };
    // Escape and the close button both count as the cancel button if there is one. Without it, no
    // button's block runs, but the completion block still does.
    const Case cases[] = {
        {"Escape, cancel button", true, true, {"cancel", "completion"}},
        {"close button, cancel button", true, false, {"cancel", "completion"}},
        {"Escape, no cancel button", false, true, {"completion"}},
        {"close button, no cancel button", false, false, {"completion"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
        alert->addDefaultButtonWithTitle("OK", [&] { ran << "default"; });
        if (c.withCancel)
            alert->addCancelButtonWithTitle("Cancel", [&] { ran << "cancel"; });
        alert->addAlternateButtonWithTitle("Alt", [&] { ran << "alternate"; });
        alert->showModalForWindow(nullptr, [&] { ran << "completion"; });
        ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
        // Kept in a local variable because the alert's own pointer becomes null once it is
        // disposed.
        QDialog *dialog = alert->alert();
        if (c.byEscape) {
            // Straight to the shown dialog. When its window is active, the cancel button's
            // shortcut takes the key and clicks the button a moment later; otherwise the dialog
            // rejects itself at once.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &escape);
            // The result is not checked here: if the wait runs out, the checks after the branch
            // fail.
            runMainLoopUntil([&] { return alert->isDisposed(); });
        } else {
            dialog->close();
        }
        EXPECT_EQ(ran, c.ran);
        EXPECT_TRUE(alert->isDisposed());
        EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0);
        // A late answer from the same dialog, or a second dismissal, runs nothing more.
        alert->alertViewDidEnd(UXDispatchingAlertView::FirstButtonResponse);
        alert->alertViewDidEnd(alert->dismissalResponse());
        EXPECT_EQ(ran, c.ran);
    }
}

TEST(UXDispatchingAlertView, ASheetEndsWithItsWindow)
{
    int ran = 0;
    // Held by a unique_ptr so that the test can destroy the window while the sheet is still up.
    auto window = std::make_unique<QWidget>();
    window->show();
    auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", "Message");
    alert->addDefaultButtonWithTitle("OK", [&] { ++ran; });
    alert->addCancelButtonWithTitle("Cancel", [&] { ++ran; });
    alert->showModalForWindow(window.get(), [&] { ++ran; });
    ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
    ASSERT_EQ(UXDispatchingAlertView::presentedAlertCount(), 1);
    std::weak_ptr<UXDispatchingAlertView> weak = alert;
    // Gives up the test's own reference, leaving the registry as the holder while the window goes
    // away.
    alert.reset();

    // Destroying the window destroys the dialog attached to it as a child, and the alert has to
    // notice this by itself.
    window.reset();
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), 0) << "the class forgets it";
    EXPECT_TRUE(weak.expired()) << "nothing else holds it";
    EXPECT_EQ(ran, 0) << "ended from outside: no block runs";
    // Runs the loop once more to catch a block that was merely postponed.
    runMainLoopFor(50);
    EXPECT_EQ(ran, 0);
}

TEST(UXDispatchingAlertView, ATextTallerThanTheScreenScrollsBelowTheTitle)
{
    // One line fits on the screen and 400 do not, so the same checks cover both the plain and the
    // scrolling layout.
    for (const int lines : {1, 400}) {
        SCOPED_TRACE(lines);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text.append(QStringLiteral("Line %1 of the report").arg(i));
        auto alert = UXDispatchingAlertView::alertViewWithTitle("Title", text.join(QLatin1Char('\n')));
        alert->addDefaultButtonWithTitle("OK");
        alert->show();
        ASSERT_TRUE(runMainLoopUntil([&] { return isShown(alert); }));
        QDialog *dialog = alert->alert();
        const auto *title = dialog->findChild<QLabel *>("messageText");
        const auto *message = dialog->findChild<QLabel *>("informativeText");
        ASSERT_TRUE(title && message);
        // The text starts below the title, and all of a short one is in sight.
        EXPECT_GE(message->mapTo(dialog, QPoint(0, 0)).y(), title->geometry().bottom());
        // visibleRegion() is clipped by the parent widgets, so it equals the label's size only if
        // the whole text is in view. For 400 lines the label stays taller than its visible part,
        // and both sides of the comparison are false.
        EXPECT_EQ(message->visibleRegion().boundingRect().size() == message->size(), lines == 1);
        button(alert, "defaultButton")->click();
    }
}
