/*
 * Checks an action sheet's layout, button numbering and popover, then the wrapper that runs a
 * block for a pressed button and keeps itself alive while shown. Expected sizes are derived from a
 * plain QPushButton or from the measured title, so they don't depend on the style or font in use.
 * Presentation is asynchronous: a test asks for a sheet, runs the main loop until its popover
 * reports itself shown, then clicks a button or a point outside the popup. Either click disposes
 * the sheet before the call returns. The wrapper tests share a class-wide registry and leave it
 * with no active sheet.
 */
#include "HVPopoverController.h"
#include "UXActionSheet.h"
#include "UXActionSheetDelegate.h"
#include "UXDispatchingActionSheet.h"

#include "TestSupport.h"

#include "Platform/AppKit/Popover.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Clicks are kept as a list, so a wrong index and a repeated report both show up in one
// comparison. Cancels are counted apart because a click outside reports a cancel without a clicked
// index. The tests declare the delegate before the sheet, so it outlives the sheet that points to
// it.
struct RecordingDelegate : UXActionSheetDelegate
{
    void actionSheetClickedButtonAtIndex(UXActionSheet *, qint64 buttonIndex) override { clicked.append(buttonIndex); }
    void actionSheetCancel(UXActionSheet *) override { ++cancels; }
    QList<qint64> clicked;
    int cancels = 0;
};

struct ShownWindow
{
    ShownWindow()
    {
        window.resize(500, 400);
        window.show();
        // A window that becomes active later closes the popups shown before.
        window.activateWindow();
        // Popups must not be opened until the window is active, hence the wait. EXPECT is used
        // because gtest's fatal ASSERT macros can't be used in a constructor; on failure the test
        // is marked as failed and carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
};

// The probe is measured without being shown. Its size hint follows the current style and font,
// which is why expected heights are computed from it and not written down as numbers.
int buttonHeight(const QString &title)
{
    QPushButton button(title);
    return button.sizeHint().height();
}

// The controller is null again once the sheet is disposed, so the chain has to stop at a null
// link. That lets the main loop poll this before, during and after a presentation.
bool isPresented(UXActionSheet *sheet)
{
    return sheet && sheet->popoverController() && sheet->popoverController()->isShown();
}

} // namespace

// The height adds up as title height plus 4 if there is a title, the button heights, 4 between
// neighbouring buttons, and 8 for the margins.
TEST(UXActionSheet, IntrinsicSize)
{
    const double h = buttonHeight("One");
    {
        UXActionSheet empty;
        // Without title and buttons there is no size at all (-1 by -1), not a bare margin of 8.
        EXPECT_EQ(empty.intrinsicContentSize(), QSizeF(-1, -1));
    }
    {
        UXActionSheet sheet;
        sheet.addButtonWithTitle("One");
        EXPECT_EQ(sheet.intrinsicContentSize().height(), h + 8);
        EXPECT_EQ(sheet.titleAttributes(), nullptr);
    }
    {
        UXActionSheet sheet;
        for (const char *title : {"One", "Two", "Three"})
            sheet.addButtonWithTitle(title);
        // The first 8 is two gaps of 4, the second the margins. With buttons 24 high this gives 72
        // + 8 + 8 = 88.
        EXPECT_EQ(sheet.intrinsicContentSize().height(), 3 * h + 8 + 8);
    }
    {
        UXActionSheet sheet;
        sheet.setTitle("Title");
        sheet.addButtonWithTitle("One");
        const QRectF bounds = sheet.titleAttributes()->bounds();
        EXPECT_GT(bounds.height(), 0);
        EXPECT_EQ(sheet.intrinsicContentSize().height(), bounds.height() + 4 + h + 8);
        // Made once: a later title keeps the measured record.
        sheet.setTitle("Another title");
        EXPECT_EQ(sheet.titleAttributes()->text(), "Title");
    }
    {
        // A long title wraps at 200 and contributes no more than 200 to the width.
        UXActionSheet sheet;
        sheet.setTitle(QString("A title far too long for one line of the sheet ").repeated(4));
        sheet.addButtonWithTitle("OK");
        EXPECT_LE(sheet.titleAttributes()->bounds().width(), 200);
        // More than two line heights means the title did wrap; the 1 taken off leaves room for
        // rounding in the measurement.
        EXPECT_GT(sheet.titleAttributes()->bounds().height(), 2 * QFontMetricsF(sheet.titleAttributes()->attributes().font).height() - 1);
        // 208 is the wrapping limit of 200 plus 4 on either side. It holds because "OK" is
        // narrower than the title.
        EXPECT_LE(sheet.intrinsicContentSize().width(), 208);
    }
    {
        // A wide button widens the sheet to its width + 8.
        UXActionSheet sheet;
        sheet.setTitle("T");
        const QString wide = QString("Wide button ").repeated(8);
        sheet.addButtonWithTitle(wide);
        sheet.addButtonWithTitle("OK");
        QPushButton probe(wide);
        EXPECT_EQ(sheet.intrinsicContentSize().width(), probe.sizeHint().width() + 8);
    }
}

TEST(UXActionSheet, ButtonsOfTheInitialiserAndTheCancelButton)
{
    // The cancel and destructive titles are passed before the others but are numbered after them:
    // the two others take 0 and 1, cancel takes 2 and destructive 3.
    UXActionSheet sheet("Title", nullptr, "Cancel", "Delete", {"First", "Second"});
    ASSERT_EQ(sheet.numberOfButtons(), 4);
    QStringList titles;
    for (int index = 0; index < 4; ++index)
        titles << sheet.buttonTitleAtIndex(index);
    EXPECT_EQ(titles, QStringList({"First", "Second", "Cancel", "Delete"}));
    EXPECT_EQ(sheet.cancelButtonIndex(), 2);
    EXPECT_EQ(sheet.destructiveButtonIndex(), 3);
    // No style has been set here, and -1 is what the sheet reports in that case.
    EXPECT_EQ(sheet.actionSheetStyle(), -1);
    const QList<QPushButton *> buttons = sheet.buttons();
    EXPECT_EQ(buttons.at(2)->shortcut(), QKeySequence(Qt::Key_Escape));
    // Character 27 is Escape, so the property has to agree with the shortcut checked above.
    EXPECT_EQ(buttons.at(2)->property("keyEquivalent").toString(), QString(QChar(27)));
    EXPECT_TRUE(buttons.at(0)->shortcut().isEmpty());
    EXPECT_TRUE(buttons.at(3)->shortcut().isEmpty());
    // The tag carries the button's index, so it must match the position in the list.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(buttons.at(index)->property("tag").toLongLong(), index);

    // A null title is refused: the result is -1, which can't be mistaken for an index, and no
    // button is added.
    EXPECT_EQ(sheet.addButtonWithTitle(QString()), -1);
    EXPECT_EQ(sheet.numberOfButtons(), 4);
}

TEST(UXActionSheet, PresentedButtonsAreEquallyWideAndStacked)
{
    ShownWindow w;
    RecordingDelegate delegate;
    UXActionSheet sheet("Choose", &delegate, "Cancel", QString(), {"A", "A much longer choice"});
    sheet.showInView(&w.window);
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(&sheet); }));
    runMainLoopFor(20);
    const QList<QPushButton *> buttons = sheet.buttons();
    ASSERT_EQ(buttons.size(), 3);
    // 8 is the margin of 4 above the title plus the gap of 4 below it. The sum goes through float,
    // and the widget's position is in whole pixels, hence the tolerance of 1 in the next check.
    const double vtm = double(float(sheet.titleAttributes()->bounds().height() + 8));
    EXPECT_NEAR(buttons.at(0)->geometry().top(), vtm, 1);
    for (int index = 0; index < buttons.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(buttons.at(index)->geometry().left(), 4);
        EXPECT_EQ(buttons.at(index)->width(), sheet.width() - 8);
        if (index > 0) {
            // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first free
            // row and 4 is the gap. A button at 30 with height 24 has its bottom at 53, and the
            // next one starts at 58.
            EXPECT_EQ(buttons.at(index)->geometry().top(), buttons.at(index - 1)->geometry().bottom() + 1 + 4);
        }
    }
    // Pointed at the centre of the view, below it.
    const QRectF expected(w.window.mapToGlobal(QPoint(250, 200)), QSizeF(1, 1));
    // The window is 500 by 400, so its centre is (250, 200). The popover is anchored to a 1 by 1
    // rectangle there, in screen coordinates.
    EXPECT_EQ(sheet.popoverController()->popover()->positioningRect(), expected);
    EXPECT_EQ(sheet.popoverController()->behavior(), platform::Popover::Transient);

    // The click is handled synchronously: by the time it returns the delegate has been told, and
    // the sheet has let go of both its popover controller and the delegate.
    buttons.at(1)->click();
    EXPECT_EQ(delegate.clicked, QList<qint64>{1});
    EXPECT_EQ(delegate.cancels, 0);
    EXPECT_TRUE(sheet.isDisposed());
    EXPECT_EQ(sheet.popoverController(), nullptr);
    EXPECT_EQ(sheet.delegate(), nullptr);
}

TEST(UXActionSheet, AClickOutsideDisposesTheSheetAndTellsOfTheCancel)
{
    ShownWindow w;
    RecordingDelegate delegate;
    UXActionSheet sheet("Choose", &delegate, QString(), QString(), {"A"});
    sheet.showFromRect(QRectF(10, 10, 1, 1), &w.window, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(&sheet); }));
    // The point is relative to the popup, so negative coordinates land outside it. This sheet has
    // no cancel button, yet the delegate still hears of a cancel.
    QTest::mouseClick(sheet.popoverController()->popover()->popoverWindow(), Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_TRUE(delegate.clicked.isEmpty());
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(sheet.isDisposed());
}

TEST(UXDispatchingActionSheet, APressRunsTheButtonsBlockThenDidEndThenDisposes)
{
    ShownWindow w;
    QStringList ran;
    std::weak_ptr<UXDispatchingActionSheet> weak;
    {
        auto sheet = UXDispatchingActionSheet::actionSheetWithTitle("Title");
        sheet->addButtonWithTitle("First", [&] { ran << "first"; });
        sheet->addButtonWithTitle("Second", [&] { ran << "second"; });
        sheet->addCancelButtonWithTitle("Cancel");
        EXPECT_EQ(sheet->actionSheet()->cancelButtonIndex(), 2);
        EXPECT_EQ(sheet->actionSheet()->buttons().at(2)->shortcut(), QKeySequence(Qt::Key_Escape));
        sheet->showFromPosition(QPointF(40, 40), &w.window, true, [&] { ran << "did end"; });
        // Only a weak reference leaves this scope, so from here on the sheet lives through the
        // registry alone.
        weak = sheet;
    }
    ASSERT_FALSE(weak.expired()) << "the class keeps the sheet";
    EXPECT_EQ(UXDispatchingActionSheet::activeSheetCount(), 1);
    auto sheet = weak.lock();
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(sheet->actionSheet()); }));
    QPushButton *second = sheet->actionSheet()->buttons().at(1);
    second->click();
    EXPECT_EQ(ran, QStringList({"second", "did end"}));
    EXPECT_TRUE(sheet->isDisposed());
    EXPECT_EQ(UXDispatchingActionSheet::activeSheetCount(), 0);
    // Disposal drops the button items, and a later press therefore finds no block to run.
    EXPECT_EQ(sheet->itemForButtonIndex(1), nullptr);

    // A second press on the disposed sheet runs nothing.
    sheet->actionSheetClickedButtonAtIndex(sheet->actionSheet(), 0);
    EXPECT_EQ(ran, QStringList({"second", "did end"}));
    sheet.reset();
    EXPECT_TRUE(weak.expired());
    runMainLoopFor(20); // the widgets go on the next turn
}

TEST(UXDispatchingActionSheet, FoundByContextUntilItIsAnsweredOrClosed)
{
    ShownWindow w;
    auto context = std::make_shared<platform::Object>();
    auto other = std::make_shared<platform::Object>();
    EXPECT_EQ(UXDispatchingActionSheet::actionSheetForContext(context), nullptr);

    auto answered = UXDispatchingActionSheet::actionSheetWithTitle("Answered");
    answered->setContext(context);
    answered->addButtonWithTitle("A", [] {});
    // The lookup already works before the sheet is shown.
    EXPECT_EQ(UXDispatchingActionSheet::actionSheetForContext(context), answered);
    EXPECT_EQ(UXDispatchingActionSheet::actionSheetForContext(other), nullptr);
    answered->showModalForWindow(&w.window, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(answered->actionSheet()); }));
    answered->actionSheet()->buttons().at(0)->click();
    EXPECT_EQ(UXDispatchingActionSheet::actionSheetForContext(context), nullptr);
    EXPECT_EQ(answered->context(), nullptr);

    // Closed by a click outside: nothing runs, and the sheet is not found again.
    int ran = 0;
    auto dismissed = UXDispatchingActionSheet::actionSheetWithTitle("Dismissed");
    dismissed->setContext(context);
    dismissed->addButtonWithTitle("A", [&] { ++ran; });
    dismissed->showFromPosition(QPointF(5, 5), &w.window, true, [&] { ++ran; });
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(dismissed->actionSheet()); }));
    QWidget *popup = dismissed->actionSheet()->popoverController()->popover()->popoverWindow();
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-30, -30));
    // Both the button's block and the did-end block would raise this count, so 0 rules out either.
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(dismissed->isDisposed());
    EXPECT_EQ(UXDispatchingActionSheet::actionSheetForContext(context), nullptr);
    EXPECT_EQ(UXDispatchingActionSheet::activeSheetCount(), 0);
    runMainLoopFor(20);
}

TEST(UXDispatchingActionSheet, ShowingTwiceWithinATenthOfASecondPresentsOnce)
{
    ShownWindow w;
    QWidget *anchor = new QWidget(&w.window);
    anchor->setGeometry(20, 20, 100, 40);
    anchor->show();
    auto sheet = UXDispatchingActionSheet::actionSheetWithTitle("Title");
    sheet->addButtonWithTitle("A", [] {});
    sheet->showInView(&w.window);
    sheet->showInView(anchor); // replaces the pending request: the last view wins
    // Showing merely queues a request, so nothing is up until the loop has run.
    EXPECT_FALSE(isPresented(sheet->actionSheet()));
    ASSERT_TRUE(runMainLoopUntil([&] { return isPresented(sheet->actionSheet()); }));
    // Runs on well past the delay, so that a second presentation left in the queue would have its
    // chance to move the popover.
    runMainLoopFor(300);
    const QRectF expected(anchor->mapToGlobal(QPoint(50, 20)), QSizeF(1, 1));
    EXPECT_EQ(sheet->actionSheet()->popoverController()->popover()->positioningRect(), expected);
    sheet->dispose();
    EXPECT_EQ(UXDispatchingActionSheet::activeSheetCount(), 0);
    // The last reference takes the wrapped sheet and its popover along.
    QPointer<UXActionSheet> wrapped = sheet->actionSheet();
    sheet.reset();
    // Widgets released with deleteLater() go when their DeferredDelete event is delivered. Sending
    // those events here does it without running the loop, and the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wrapped.isNull());
}
