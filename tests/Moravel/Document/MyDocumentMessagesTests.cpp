/*
 * Exercises what a document window tells its user: assistance messages, alerts for errors,
 * download progress and modal alerts, and also which errors are worth a report. The tests call the
 * document or its messages() object and then look for a dialog by the text it shows. Alerts come
 * up late, so waiting means moving the fixture's clock and running the main loop together; a test
 * for silence does both for a fixed stretch and then finds nothing. A dialog that was found is
 * closed before the next step, because the lookup covers whatever is visible, not just the latest
 * alert.
 */
#include "DocumentWindowFixture.h"

#include "ShotSupport.h"
#include "TestSupport.h"
#include "UXDispatchingAlertView.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QDialog>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace documentwindowtest;

class MyDocumentMessagesTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the window shown next belongs to it.
        DocumentWindowTest::SetUp();
        window->show();
    }

    // Lets the alert's deferred presentation run and answers the dialog that says the text.
    QDialog *waitForDialog(const QString &text)
    {
        // Stays null when the loop ends without a match, so callers assert on the result before
        // they use it.
        QDialog *shown = nullptr;
        moraveltest::runMainLoopUntil([&] {
            // The delay runs on the test's clock, not on real time. Without this step the loop
            // could turn for as long as it liked and the alert would stay pending.
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(text)) != nullptr;
        });
        return shown;
    }

    // Closes the dialog as the user does, so that it does not stand over the tests that follow.
    void answer(QDialog *dialog, const QString &text)
    {
        // Finishing the dialog is not enough: the loop below runs until no visible dialog has the
        // text, so a later lookup of the same text can only find a new dialog.
        dialog->done(QDialog::Accepted);
        moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(text) == nullptr; });
    }

    // The invalid QVariant stands for "no message known yet". Tests that compare the stored list
    // as a whole, or expect a first showing, depend on this start.
    UserDefaultScope known{MRDocumentMessages::KnownAssistanceMessagesDefault, QVariant()};
};

// ---- Assistance messages ----

TEST_F(MyDocumentMessagesTest, AMessageNotAlwaysShownAppearsOnceAndAlwaysShownEveryTime)
{
    const QString title = QStringLiteral("No tracks to follow");
    document->messages().showAssistanceMessage(QStringLiteral("needsTrackNetwork"), false);
    // The alert is current as soon as the call returns, before any dialog is visible. It stops
    // being current once the dialog is answered, which is checked below.
    ASSERT_NE(document->messages().currentDocumentWindowAlert(), nullptr);
    QDialog *shown = waitForDialog(title);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(moraveltest::visibleDialogShowing(QStringLiteral("Draw or import tracks")));
    EXPECT_EQ(shown->parentWidget(), window.get());
    // The key is stored by showing the message, not by answering it: the dialog is still open
    // here.
    EXPECT_TRUE(platform::UserDefaults::standard()
                    .stringArrayForKey(MRDocumentMessages::KnownAssistanceMessagesDefault)
                    .contains(QStringLiteral("needsTrackNetwork")));
    answer(shown, title);
    EXPECT_EQ(document->messages().currentDocumentWindowAlert(), nullptr);

    // Same key, now known, and again not "always shown": the call leaves no current alert behind.
    document->messages().showAssistanceMessage(QStringLiteral("needsTrackNetwork"), false);
    EXPECT_EQ(document->messages().currentDocumentWindowAlert(), nullptr);
    // A missing dialog proves something only after the delay has had its chance, so the clock and
    // the main loop both move on before the lookup.
    clock.advanceSeconds(0.5);
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(moraveltest::visibleDialogShowing(title), nullptr);

    // Leaving out the second argument means "always shown", so the known key no longer holds the
    // message back.
    document->messages().showAssistanceMessage(QStringLiteral("needsTrackNetwork"));
    shown = waitForDialog(title);
    ASSERT_NE(shown, nullptr);
    answer(shown, title);
}

TEST_F(MyDocumentMessagesTest, KnownMessagesAreRecordedOnce)
{
    // The question has a side effect: the first call for a key answers false and records it, so
    // the same call on the next line answers true.
    EXPECT_FALSE(document->messages().knowsAssistanceMessage(QStringLiteral("cannotCloseEditor")));
    EXPECT_TRUE(document->messages().knowsAssistanceMessage(QStringLiteral("cannotCloseEditor")));
    EXPECT_FALSE(document->messages().knowsAssistanceMessage(QStringLiteral("needsCalibratedMap")));
    // Three calls leave two entries, in the order of first asking; the repeated key is not stored
    // twice.
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(MRDocumentMessages::KnownAssistanceMessagesDefault),
              (QStringList{QStringLiteral("cannotCloseEditor"), QStringLiteral("needsCalibratedMap")}));
}

TEST_F(MyDocumentMessagesTest, HelpTopicsOfMessages)
{
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("deleteManagedBitmap"), QStringLiteral("layers")},
        {QStringLiteral("noSectionsForRoute"), QStringLiteral("tracks")},
        {QStringLiteral("needsTrackNetwork"), QStringLiteral("tracks")},
        {QStringLiteral("lookupRouteFromWayPoint"), QStringLiteral("routes")},
        {QStringLiteral("lookupRouteForTargetDistance"), QStringLiteral("routes")},
        {QStringLiteral("internalConsistencyProblem"), QStringLiteral("crashes")},
    };
    for (const auto &[key, help] : rows)
        EXPECT_EQ(document->messages().helpKeyForMessage(key), help) << key.toStdString();
    // A message without a help topic gives a null string, which isNull() tells apart from an empty
    // one.
    EXPECT_TRUE(document->messages().helpKeyForMessage(QStringLiteral("needsCalibratedMap")).isNull());
}

// ---- Errors ----

TEST_F(MyDocumentMessagesTest, ExpectedAndUnexpectedErrorsAreToldApart)
{
    struct Row
    {
        QString domain;
        qint64 code;
        QVariantMap userInfo;
        bool report;
    };
    const QString url = platform::Error::UrlDomain;
    // Neither domain nor code decides alone. The first row is kept from reporting by its user
    // info, whatever its domain; one domain can hold both outcomes, as with 1001 and 1002; and for
    // code -1011 the status code decides, 503 giving no report and 500 giving one.
    const QList<Row> rows = {
        {QStringLiteral("Anything"), 7, {{MRDocumentMessages::ShouldNotReportErrorKey, true}}, false},
        {QStringLiteral("DiaryWindowControllerErrorDomain"), 1001, {}, false},
        {QStringLiteral("DiaryWindowControllerErrorDomain"), 1002, {}, true},
        {QStringLiteral("kNikePlusWorkoutImporterErrorDomain"), 1, {}, false},
        {QStringLiteral("kNikePlusWorkoutImporterErrorDomain"), 2, {}, true},
        {QStringLiteral("com.halvern.geosource.routing"), 42, {}, false},
        {url, -1001, {}, false},
        {url, -1009, {}, true},
        {url, -1011, {{QStringLiteral("statusCode"), 503}}, false},
        {url, -1011, {{QStringLiteral("statusCode"), 500}}, true},
        {QStringLiteral("BonjourTrailSyncService"), 3, {}, false},
        {QStringLiteral("DiaryWindowController"), 1001, {}, false},
        {QStringLiteral("DiaryWindowController"), 1, {}, true},
        {platform::Error::CocoaDomain, 512, {}, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(document->messages().shouldSubmitReportForError(platform::Error(row.domain, row.code, row.userInfo)), row.report)
            << row.domain.toStdString() << " " << row.code;
}

TEST_F(MyDocumentMessagesTest, EveryErrorIsPresentedOnTheDocumentWindow)
{
    // The time-out is an expected condition; being offline and a failed write are not, and
    // were once answered as handled without a word.
    const QList<platform::Error> errors = {
        platform::Error(platform::Error::UrlDomain, -1001,
                        {{platform::Error::LocalizedDescriptionKey, QStringLiteral("The server timed out.")}}),
        platform::Error(platform::Error::UrlDomain, -1009,
                        {{platform::Error::LocalizedDescriptionKey, QStringLiteral("You are offline.")}}),
        platform::Error(QStringLiteral("MRExportDomain"), 5,
                        {{platform::Error::LocalizedDescriptionKey, QStringLiteral("The route could not be written.")},
                         {MRDocumentMessages::ShouldNotReportErrorKey, true}}),
        platform::Error(platform::Error::CocoaDomain, MyDocument::FileWriteUnknownError,
                        {{platform::Error::LocalizedDescriptionKey, QStringLiteral("The disk is full.")}}),
    };
    for (const platform::Error &error : errors) {
        const QString text = error.localizedDescription();
        // The result is false although the alert does come up, so it cannot be read as "nothing
        // was shown".
        EXPECT_FALSE(document->presentError(error)) << text.toStdString();
        QDialog *shown = waitForDialog(text);
        ASSERT_NE(shown, nullptr) << text.toStdString();
        EXPECT_EQ(shown->parentWidget(), window.get());
        // Closed inside the loop, so that the next error's dialog is looked up with this one gone.
        answer(shown, text);
    }
}

TEST_F(MyDocumentMessagesTest, TheUserCancelledErrorShowsNothing)
{
    const platform::Error cancelled(platform::Error::CocoaDomain, MyDocument::UserCancelledError,
                                    {{platform::Error::LocalizedDescriptionKey, QStringLiteral("Cancelled by you.")}});
    // The result is the same false as for errors that are shown; only the missing dialog tells the
    // cancelled case apart.
    EXPECT_FALSE(document->presentError(cancelled));
    clock.advanceSeconds(0.5);
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(moraveltest::visibleDialogShowing(QStringLiteral("Cancelled by you.")), nullptr);
}

// ---- Download progress ----

TEST_F(MyDocumentMessagesTest, DownloadProgressIsBusyFirstThenCountsOfTheTotal)
{
    // Nothing loaded of a single resource: the bar has no count to show yet, so it runs as a busy
    // indicator.
    document->messages().setCompletedURLResourceLoading(0, 1);
    platform::ProgressSheet *panel = document->messages().progressPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isIndeterminate());
    EXPECT_TRUE(panel->isAnimating());
    EXPECT_EQ(panel->statusText(), QStringLiteral("Loading…"));

    // The first finished item turns the same panel into a counting one: maximum 10, value 3,
    // animation stopped.
    document->messages().setCompletedURLResourceLoading(3, 10);
    EXPECT_FALSE(panel->isIndeterminate());
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(panel->statusText(), QStringLiteral("Loaded 3 of 10 maps from the map service"));
    EXPECT_EQ(panel->progressIndicator()->maximum(), 10);
    EXPECT_EQ(panel->progressIndicator()->value(), 3);

    // Nothing loaded of several: only brought to the front, the text stays.
    panel->hide();
    // Hidden before this call, the panel must come back by itself. The total of 4 does not reach
    // the text, which still speaks of 3 of 10.
    document->messages().setCompletedURLResourceLoading(0, 4);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->statusText(), QStringLiteral("Loaded 3 of 10 maps from the map service"));
    panel->hide();
}

TEST_F(MyDocumentMessagesTest, TheCompletedDownloadIsToldWithTheResourcesName)
{
    const QString text = QStringLiteral("The download of the maps has completed.");
    document->messages().completedURLResourceLoading(QStringLiteral("maps"));
    QDialog *shown = waitForDialog(text);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(moraveltest::visibleDialogShowing(QStringLiteral("Download Completed")));
    answer(shown, text);
}

TEST_F(MyDocumentMessagesTest, AModalAlertHasItsButtonAndTheButtonClosesIt)
{
    const QString text = QStringLiteral("The document version is too new.");
    // Despite its name the call returns while the dialog is still to come; otherwise the wait
    // below would not be reached until someone had answered it.
    document->messages().runModalAlert(QStringLiteral("Invalid document version"), text, QStringLiteral("OK"));
    QDialog *shown = waitForDialog(text);
    ASSERT_NE(shown, nullptr);
    QList<QAbstractButton *> buttons = shown->findChildren<QAbstractButton *>();
    // findChildren also delivers hidden buttons, which would spoil the count of one.
    buttons.removeIf([](const QAbstractButton *button) { return !button->isVisible(); });
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("OK"));
    // The picture is taken before the click, while the dialog is still up.
    moraveltest::saveShot(shown, QStringLiteral("alert-modal-with-ok"));
    buttons.first()->click();
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(text) == nullptr; }));
}
