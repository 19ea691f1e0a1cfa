/*
 * Builds errors that carry recovery options and checks them along two paths: attemptRecovery
 * called straight on the error, and the message box that Application::presentError opens for it. A
 * recording attempter stands at the end of both, so a test sees which option index arrived. The
 * boxes are still open when presentError returns, so the tests look them up among the top-level
 * widgets and clear them away before and after. The last test opens no box and compares only the
 * text composed for an alert.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace ErrorPresentationTestsFile {

// Records the options it is asked to carry out.
class RecordingAttempter : public platform::ErrorRecoveryAttempter
{
public:
    // Answers true for option 1 alone, so a test can tell that the attempter's own answer comes
    // back through Error::attemptRecovery: options 0 and 1 are both recorded, but just one of them
    // reports success.
    bool attemptRecoveryFromError(const platform::Error &error, qsizetype optionIndex) override
    {
        chosen.append(optionIndex);
        codes.append(error.code());
        return optionIndex == 1;
    }

    // Runs parallel to codes: the entries at one position come from the same call.
    QList<qsizetype> chosen;
    QList<qint64> codes;
};

// Makes an error with two options whose place in the list is the option index: Cancel is 0,
// Discard is 1. A null attempter gives an error that still lists its options but has nobody to
// carry them out.
platform::Error recoverableError(const platform::ErrorRecoveryAttempterPtr &attempter)
{
    QVariantMap info;
    info.insert(platform::Error::LocalizedDescriptionKey, QStringLiteral("The editor is in the middle of an edit."));
    info.insert(platform::Error::LocalizedRecoverySuggestionKey, QStringLiteral("Discard the edit to go on."));
    info.insert(platform::Error::LocalizedRecoveryOptionsKey, QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard")});
    // The key is left out entirely for a null attempter, rather than stored with a null pointer.
    if (attempter)
        info.insert(platform::Error::RecoveryAttempterKey, QVariant::fromValue(attempter));
    return platform::Error(QStringLiteral("RecoveryTests"), 1001, info);
}

// The boxes the presentation left open.
QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A closed box can remain a top-level widget until it is deleted, so visibility decides
        // whether it counts as open.
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Closing may merely schedule the deletion of a box. The deferred deletes are therefore sent here
// at once, for all receivers, as no event loop runs between the steps of a test. The loop walks a
// list of its own, so closing a box does not disturb it.
void closeBoxes()
{
    for (QMessageBox *box : openBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the push buttons in the order of the error's options. The box may list its buttons in
// another order, so they are sorted by the option index stored on them as a property. A button
// without that property reads as 0 and sorts along with option 0.
QList<QPushButton *> optionButtons(QMessageBox *box)
{
    QList<QPushButton *> buttons;
    for (QAbstractButton *button : box->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            buttons.append(push);
    }
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        return a->property(platform::Application::RecoveryOptionIndexProperty).toLongLong()
               < b->property(platform::Application::RecoveryOptionIndexProperty).toLongLong();
    });
    return buttons;
}

} // namespace ErrorPresentationTestsFile

using namespace ErrorPresentationTestsFile;

TEST(ErrorRecovery, TheErrorCarriesItsOptionsAndAttempter)
{
    const auto attempter = std::make_shared<RecordingAttempter>();
    const platform::Error error = recoverableError(attempter);
    EXPECT_EQ(error.localizedRecoveryOptions(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard")}));
    EXPECT_EQ(error.recoveryAttempter(), attempter);
    EXPECT_TRUE(error.attemptRecovery(1));
    EXPECT_FALSE(error.attemptRecovery(0));
    // An option the error does not offer is not handed on.
    EXPECT_FALSE(error.attemptRecovery(2));
    // Both ends of the range are tried: with two options, 2 is the first index past the end and -1
    // lies before the start.
    EXPECT_FALSE(error.attemptRecovery(-1));
    // Four attempts were made but two arrived, in the order of the calls; 2 and -1 were turned
    // down before the attempter was asked.
    EXPECT_EQ(attempter->chosen, (QList<qsizetype>{1, 0}));
    EXPECT_EQ(attempter->codes, (QList<qint64>{1001, 1001}));
    // Just the start of the entry is compared, so the rest of the attempter's text is free to
    // vary.
    EXPECT_TRUE(error.description().contains(QStringLiteral("NSRecoveryAttempter=<attempter")));
    // Without attempter nothing can recover.
    EXPECT_EQ(recoverableError(nullptr).recoveryAttempter(), nullptr);
    // Index 0 is a valid option here, so the refusal comes from the lacking attempter and not from
    // the range.
    EXPECT_FALSE(recoverableError(nullptr).attemptRecovery(0));
}

TEST(ErrorRecovery, PresentingOffersEachOptionAndHandsTheChoiceToTheAttempter)
{
    // A box left open by an earlier test in the same process would be counted below.
    closeBoxes();
    const auto attempter = std::make_shared<RecordingAttempter>();
    QWidget window;
    window.show();
    // The result is false because nothing has been recovered yet: the box is still waiting for a
    // choice when the call returns.
    EXPECT_FALSE(platform::Application::presentError(recoverableError(attempter), &window));
    const QList<QMessageBox *> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox *box = boxes.first();
    EXPECT_EQ(box->objectName(), platform::Application::RecoveryAlertObjectName);
    EXPECT_EQ(box->text(), QStringLiteral("The editor is in the middle of an edit."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Discard the edit to go on."));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    const QList<QPushButton *> buttons = optionButtons(box);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons.at(1)->text(), QStringLiteral("Discard"));
    // The first option is the default button, so Return picks Cancel here and not Discard.
    EXPECT_EQ(box->defaultButton(), buttons.at(0));
    EXPECT_TRUE(attempter->chosen.isEmpty());

    // The click reaches the attempter before click() returns, so the result can be checked without
    // running the event loop.
    buttons.at(1)->click();
    EXPECT_EQ(attempter->chosen, (QList<qsizetype>{1}));
    closeBoxes();
}

// The error still lists Cancel and Discard, but without an attempter they are not offered: the box
// has a single OK button and lacks the object name of a recovery alert.
TEST(ErrorRecovery, AnErrorWithoutAttempterIsPresentedPlainly)
{
    closeBoxes();
    EXPECT_FALSE(platform::Application::presentError(recoverableError(nullptr)));
    const QList<QMessageBox *> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NE(boxes.first()->objectName(), platform::Application::RecoveryAlertObjectName);
    // Has to be an assertion that stops the test, since the next line takes the first button of
    // the list.
    ASSERT_EQ(boxes.first()->buttons().size(), 1);
    EXPECT_EQ(boxes.first()->standardButton(boxes.first()->buttons().first()), QMessageBox::Ok);
    closeBoxes();
}

// What an alert shows under the description: the file, the reason and the suggestion, each
// once, and nothing the description says already.
TEST(ErrorPresentation, TheTextUnderTheDescriptionNamesTheFileTheReasonAndTheSuggestion)
{
    using platform::Error;
    struct Case
    {
        const char *name;
        QVariantMap info;
        // Empty when nothing is to be shown under the description.
        QString expected;
    };
    const QString description = QStringLiteral("The file cannot be opened.");
    // A file is given by its last path component in curly quotes, so /tmp/some/Ride.fit with the
    // reason "It is empty." becomes “Ride.fit”: It is empty. The name is not put in front when the
    // reason contains it already. A blank line parts the reason from the suggestion, and a reason
    // found within the description is dropped.
    const QList<Case> cases = {
        {"description alone", {{Error::LocalizedDescriptionKey, description}}, QString()},
        {"reason",
         {{Error::LocalizedDescriptionKey, description}, {Error::LocalizedFailureReasonKey, QStringLiteral("It is empty.")}},
         QStringLiteral("It is empty.")},
        {"file and reason",
         {{Error::LocalizedDescriptionKey, description},
          {Error::LocalizedFailureReasonKey, QStringLiteral("It is empty.")},
          {Error::FilePathKey, QStringLiteral("/tmp/some/Ride.fit")}},
         QStringLiteral("\u201CRide.fit\u201D: It is empty.")},
        {"file by its address, no reason",
         {{Error::LocalizedDescriptionKey, description}, {Error::UrlKey, QUrl::fromLocalFile(QStringLiteral("/tmp/Run.gpx"))}},
         QStringLiteral("\u201CRun.gpx\u201D")},
        {"reason that names the file already",
         {{Error::LocalizedDescriptionKey, description},
          {Error::LocalizedFailureReasonKey, QStringLiteral("parse error\nRide.fit")},
          {Error::FilePathKey, QStringLiteral("/tmp/Ride.fit")}},
         QStringLiteral("parse error\nRide.fit")},
        {"reason and suggestion",
         {{Error::LocalizedDescriptionKey, description},
          {Error::LocalizedFailureReasonKey, QStringLiteral("It is empty.")},
          {Error::LocalizedRecoverySuggestionKey, QStringLiteral("Choose another file.")}},
         QStringLiteral("It is empty.\n\nChoose another file.")},
        {"reason repeated in the description",
         {{Error::LocalizedDescriptionKey, QStringLiteral("No route: the server is down.")},
          {Error::LocalizedFailureReasonKey, QStringLiteral("the server is down.")}},
         QString()},
    };
    for (const Case &test : cases)
        EXPECT_EQ(platform::Application::informativeTextForError(Error(QStringLiteral("Test"), 1, test.info)), test.expected)
            << test.name;
}
