/*
 * Presents a text field as a sheet over a window and checks what the completion block receives,
 * which texts appear and what happens to the focus. One controller is presented several times, so
 * its state has to start afresh each time while its texts can be changed in between. The fixture
 * keeps the completion's arguments in an optional, which tells a sheet that is still open from one
 * that has ended. Ending the sheet delivers the answer synchronously.
 */
#include "HVTextFieldPanelController.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

struct Answer
{
    quint64 returnCode;
    QString text;
};

struct SheetFixture
{
    SheetFixture()
    {
        window.resize(500, 300);
        window.show();
    }

    void present()
    {
        // Without this an answer left from the previous presentation would pass for a new one.
        answer.reset();
        controller.presentAsSheetInWindow(&window, [this](quint64 code, const QString &text) {
            answer = Answer{code, text};
        });
    }

    // Finds a button by object name in the sheet's window. An unknown name gives null, and the
    // callers click the result without a check.
    QPushButton *button(const char *name) { return controller.window()->findChild<QPushButton *>(name); }

    QWidget window;
    HVTextFieldPanelController controller;
    std::optional<Answer> answer;
};

} // namespace

TEST(HVTextFieldPanelController, TheClosingButtonsTagIsTheReturnCode)
{
    struct Case
    {
        const char *name;
        // How the sheet is ended, given the fixture while the sheet is open.
        std::function<void(SheetFixture &)> end;
        quint64 returnCode;
    };
    // A button's code is its tag, 1 for OK and 0 for Cancel. Endings without a button, by Escape
    // or by rejecting the dialog from outside, share the value 2^63 - 1, so they can be told from
    // Cancel.
    const Case cases[] = {
        {"OK", [](SheetFixture &f) { f.button("okButton")->click(); }, 1},
        {"Cancel", [](SheetFixture &f) { f.button("cancelButton")->click(); }, 0},
        {"Escape", [](SheetFixture &f) { QTest::keyClick(f.controller.ibTextField(), Qt::Key_Escape); },
         9223372036854775807ULL},
        {"ended by someone else", [](SheetFixture &f) { f.controller.window()->reject(); }, 9223372036854775807ULL},
    };
    // Shared by all cases on purpose: a code or answer carried over from the case before would
    // make the next one fail.
    SheetFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.present();
        ASSERT_TRUE(runMainLoopUntil([&] { return f.controller.window()->isVisible(); }));
        // The code is back at its unset value while the sheet is open, even after an earlier case
        // ended with 1 or 0.
        EXPECT_EQ(f.controller.returnCode(), HVTextFieldPanelController::NoReturnCode);
        EXPECT_EQ(f.controller.window()->parentWidget(), &f.window);
        EXPECT_EQ(f.controller.window()->windowModality(), Qt::WindowModal);
        // The text differs in each case, so one left over from the last presentation would be
        // noticed.
        f.controller.ibTextField()->setText(QString("typed %1").arg(c.name));
        c.end(f);
        ASSERT_TRUE(f.answer.has_value());
        EXPECT_EQ(f.answer->returnCode, c.returnCode);
        // The typed text is delivered for every ending, Cancel and Escape included. The caller has
        // to look at the code before using it.
        EXPECT_EQ(f.answer->text, QString("typed %1").arg(c.name));
        EXPECT_FALSE(f.controller.window()->isVisible());
    }
}

TEST(HVTextFieldPanelController, TextsAndTheHelpButton)
{
    SheetFixture f;
    f.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return f.controller.window()->isVisible(); }));
    // Read before any text is set, so these are the values the layout brings and the later checks
    // can compare with them.
    const QString loadedLabel = f.controller.ibLabel()->text();
    const QString loadedTitle = f.controller.window()->windowTitle();
    EXPECT_FALSE(loadedLabel.isEmpty());
    EXPECT_FALSE(f.controller.ibHelpButton()->isVisible()) << "no help block";
    f.button("cancelButton")->click();

    // Empty texts keep those of the layout; given ones replace them.
    f.controller.setLabelString(QString(""));
    f.present();
    EXPECT_EQ(f.controller.ibLabel()->text(), loadedLabel);
    EXPECT_EQ(f.controller.window()->windowTitle(), loadedTitle);
    f.button("cancelButton")->click();

    int helps = 0;
    f.controller.setLabelString("Route name:");
    f.controller.setPlaceholderString("Untitled route");
    f.controller.setWindowTitle("Rename");
    // The help button is shown only when there is a handler, which is why it was hidden in the
    // first presentation.
    f.controller.setHelpButtonHandler([&] { ++helps; });
    f.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return f.controller.window()->isVisible(); }));
    EXPECT_EQ(f.controller.ibLabel()->text(), "Route name:");
    EXPECT_EQ(f.controller.ibTextField()->placeholderText(), "Untitled route");
    EXPECT_EQ(f.controller.window()->windowTitle(), "Rename");
    ASSERT_TRUE(f.controller.ibHelpButton()->isVisible());
    f.controller.ibHelpButton()->click();
    EXPECT_EQ(helps, 1);
    EXPECT_TRUE(f.controller.window()->isVisible()) << "help leaves the sheet open";
    // Asking for help must not run the completion block, as the sheet has not ended.
    EXPECT_FALSE(f.answer.has_value());
    f.button("okButton")->click();
    EXPECT_EQ(f.answer->returnCode, 1u);
}

TEST(HVTextFieldPanelController, PresentingEndsTheEditInProgressInTheWindow)
{
    SheetFixture f;
    auto *edit = new QLineEdit(&f.window);
    edit->show();
    f.window.activateWindow();
    edit->setFocus();
    // focusWidget() remembers the window's focused child even when the window is not active, so no
    // wait for activation is needed.
    ASSERT_EQ(f.window.focusWidget(), edit);
    f.present();
    // The focus has already left the field when presenting returns. A QLineEdit treats losing the
    // focus as the end of editing, so the edit does not stay half done behind the sheet.
    EXPECT_NE(f.window.focusWidget(), edit);
    f.button("cancelButton")->click();
}
