/*
 * Drives the document classes the way a user would, with real files in a temporary folder, from
 * opening and saving to closing, printing and handing a later launch over to a running instance. A
 * small text document takes the place of an application's own, and its public fields let a test
 * make writes fail, turn autosaving on or count reads. The fixture registers that document with a
 * fresh controller, makes the controller the shared one, and undoes this after the test. Questions
 * and panels do not block: a test triggers an action, fetches the presented dialog, answers it,
 * then checks the document and the bytes on disk. Work that comes from a timer or another thread
 * gets in only while the main loop runs.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Object.h"

#include "ManualClockScope.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace platform;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace DocumentTests {

const QString TextType = QStringLiteral("Plain Note");

// A document whose content is one text, kept in the file as UTF-8. Content starting with "BAD"
// does not read; writing fails while failWrites is set.
class NoteDocument : public Document
{
public:
    QString text;
    // Read at the moment of writing, so a test can open a note normally and make it unwritable
    // afterwards.
    bool failWrites = false;
    // Off by default, so a note changed in a test stays unsaved unless that test opts in.
    bool autosaves = false;
    // Counts attempts, not successes: it goes up before the content is checked, so refused "BAD"
    // content counts as well.
    int reads = 0;

    // Refuses bad content before it assigns the text. A failed revert relies on this order: the
    // former text must still be there when the read returns false.
    bool readFromData(const QByteArray &data, const QString &, Error *error) override
    {
        ++reads;
        if (data.startsWith("BAD"))
            return setError(error, Error::withDescription(Error::CocoaDomain, 259, QStringLiteral("The note is damaged.")));
        text = QString::fromUtf8(data);
        return true;
    }
    // An empty optional means failure and comes with the error set. An empty text is still a valid
    // result, a file of zero bytes.
    std::optional<QByteArray> dataOfType(const QString &, Error *error) override
    {
        if (failWrites) {
            setError(error, Error::withDescription(Error::CocoaDomain, 512, QStringLiteral("The note cannot be written.")));
            return std::nullopt;
        }
        return text.toUtf8();
    }
    bool autosavesInPlace() const override { return autosaves; }
    void makeWindowControllers() override
    {
        // The window deletes itself once it is really closed, so a test that looks at it after a
        // close must hold it in a QPointer.
        auto *window = new WindowController();
        window->setAttribute(Qt::WA_DeleteOnClose);
        addWindowController(window);
    }
    // The painter begins the print job when it is constructed and ends it when it goes out of
    // scope, so the output is complete by the time the caller sees true. The text goes on a single
    // page, with its baseline starting at x 20, y 40.
    bool printToPrinter(QPrinter &printer, Error *) override
    {
        QPainter painter(&printer);
        painter.drawText(QPointF(20, 40), text);
        return true;
    }
};

// Returns a marker instead of an empty array when the file cannot be opened, so that a comparison
// tells a missing file from an empty one.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held, and creates the file but not its folder. Empty data also
// succeeds, since 0 bytes written equals a size of 0, and leaves an empty file behind.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Clicks the button of the shown question (a message box or panel of the document).
void answer(QWidget *dialog, const QString &button)
{
    // A fatal assertion leaves only this helper, not the test that called it, so the caller goes
    // on with its own checks after the failure is recorded.
    ASSERT_TRUE(dialog);
    for (QAbstractButton *candidate : dialog->findChildren<QAbstractButton *>()) {
        // The whole label must match, including the straight apostrophe in "Don't Save".
        if (candidate->text() == button) {
            candidate->click();
            // Leaves at once, because the click runs the dialog's handlers and may close it;
            // neither the dialog nor the list of its buttons is used after that.
            return;
        }
    }
    FAIL() << "no button " << button.toStdString();
}

class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        controller = std::make_shared<DocumentController>();
        // Registered before the controller becomes the shared one, so whoever asks for the shared
        // controller finds the note type in place.
        controller->registerDocumentType({TextType, {QStringLiteral("note")}, DocumentType::Role::Editor,
                                          [] { return std::make_shared<NoteDocument>(); }});
        DocumentController::setSharedDocumentController(controller);
    }
    void TearDown() override
    {
        for (const DocumentPtr &document : controller->documents())
            document->close();
        // The shared controller and the main window are global and would otherwise carry over into
        // the next test.
        DocumentController::setSharedDocumentController(nullptr);
        Application::setMainWindow(nullptr);
    }

    // Only joins the name to the temporary folder; nothing is created and the file need not exist.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Writes the file, then opens it through the controller, as an application would. The result
    // is null when the open fails, so callers assert on it. It also relies on the completion
    // running before the open call returns.
    std::shared_ptr<NoteDocument> openNote(const QString &name, const QByteArray &contents, bool display = false)
    {
        // A non-fatal check, since the fatal kind can only be used in functions that return
        // nothing.
        EXPECT_TRUE(writeFile(path(name), contents));
        DocumentPtr opened;
        controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path(name)), display,
                                                  [&](const DocumentPtr &document, bool, const Error *) { opened = document; });
        // The cast is unchecked. It holds because the type registered for "note" creates a
        // NoteDocument; use this helper with that extension only.
        return std::static_pointer_cast<NoteDocument>(opened);
    }

    // Declared before the controller and so destroyed after it: the folder goes away once the
    // fixture has let go of its documents.
    QTemporaryDir dir;
    std::shared_ptr<DocumentController> controller;
};

// ---- Saving ----

TEST_F(DocumentTest, savingWritesTheFileAndClearsTheChangeCountWhileSaveToLeavesTheDocumentAsItIs)
{
    auto note = openNote(QStringLiteral("a.note"), "first");
    ASSERT_TRUE(note);
    note->text = QStringLiteral("second \u00e9t\u00e9");
    note->updateChangeCount(DocumentChangeType::ChangeDone);
    ASSERT_TRUE(note->isDocumentEdited());

    Error error;
    // Writes a copy elsewhere without adopting it: the document keeps its own address and stays
    // edited, because its own file still holds the old text.
    ASSERT_TRUE(note->saveToURL(QUrl::fromLocalFile(path("copy.note")), TextType, SaveOperationType::SaveToOperation, &error));
    EXPECT_EQ(note->fileURL(), QUrl::fromLocalFile(path("a.note")));
    EXPECT_TRUE(note->isDocumentEdited());
    EXPECT_EQ(fileContents(path("copy.note")), QStringLiteral("second \u00e9t\u00e9").toUtf8());

    // The document already has a file, so this writes straight to it and no panel has to be
    // answered.
    note->saveDocument(nullptr);
    EXPECT_FALSE(note->isDocumentEdited());
    EXPECT_EQ(fileContents(path("a.note")), QStringLiteral("second \u00e9t\u00e9").toUtf8());
    // Nothing but the two documents: the temporary files are gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Covers a failure before any bytes exist (the content cannot be produced) and one at the
// destination (its folder is missing). Both must leave the address, the change count and the file
// as they were.
TEST_F(DocumentTest, aFailedSaveChangesNeitherTheFileNorTheDocument)
{
    struct Case
    {
        const char *name;
        bool failWrites;
        QString target;
    };
    const Case cases[] = {
        {"content that cannot be written", true, QStringLiteral("a.note")},
        {"a folder that does not exist", false, QStringLiteral("missing/a.note")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto note = openNote(QStringLiteral("a.note"), "kept");
        ASSERT_TRUE(note);
        note->text = QStringLiteral("lost");
        note->failWrites = c.failWrites;
        note->updateChangeCount(DocumentChangeType::ChangeDone);

        Error error;
        // Save As would move the document to the target on success, so the address check below
        // shows that a failed one does not move it.
        EXPECT_FALSE(note->saveToURL(QUrl::fromLocalFile(path(c.target)), TextType, SaveOperationType::SaveAsOperation, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_EQ(note->fileURL(), QUrl::fromLocalFile(path("a.note")));
        EXPECT_EQ(note->changeCount(), 1);
        EXPECT_EQ(fileContents(path("a.note")), QByteArray("kept"));
        // An exact list rather than a check for one name, so a temporary file left by the failed
        // save would show up.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.note")});
        // An open file is handed back as it is, not read again. Without this close the second pass
        // would get the same note with its change count already at 1, and one more change would
        // make it 2.
        note->close();
    }
}

TEST_F(DocumentTest, aFileThatCannotBeWrittenIsNamedInTheError)
{
    auto note = openNote(QStringLiteral("a.note"), "kept");
    ASSERT_TRUE(note);
    // A folder stands where the file should go: no write can replace it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.note")));
    Error error;
    EXPECT_FALSE(note->saveToURL(QUrl::fromLocalFile(path("taken.note")), TextType, SaveOperationType::SaveAsOperation, &error));
    // The message carries the bare file name in curly quotes; the full path travels separately in
    // the user info, which is checked next.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\u201Ctaken.note\u201D")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(error.userInfo().value(Error::FilePathKey).toString(), path("taken.note"));
    EXPECT_TRUE(QFileInfo(path("taken.note")).isDir());
    EXPECT_EQ(note->fileURL(), QUrl::fromLocalFile(path("a.note")));
}

// The helper saves a large document over the file and is killed while the bytes go out; the
// former file must still be there, whole, and open.
TEST_F(DocumentTest, aSaveKilledMidwayLeavesTheFormerFileOpening)
{
    const QByteArray before = "the note before the save";
    ASSERT_TRUE(writeFile(path("big.note"), before));
    QProcess helper;
    // The helper is looked up beside the test executable and must be built into the same folder.
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/DocumentSaveCrashHelper"));
    helper.setArguments({path("big.note")});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(30000));
    ASSERT_TRUE(helper.waitForFinished(120000));
    const QByteArray output = helper.readAllStandardOutput();
    // Death by a signal is reported as a crash exit. A helper that ran to its end, whether the
    // save worked or not, would exit normally and fail here, so this proves the kill came first.
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit) << output.toStdString();
    EXPECT_TRUE(output.contains("writing")) << output.toStdString();
    EXPECT_FALSE(output.contains("saved")) << output.toStdString();

    EXPECT_EQ(fileContents(path("big.note")), before);
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path("big.note")), false,
                                              [&](const DocumentPtr &document, bool, const Error *error) {
                                                  // Inside the lambda a fatal assertion returns from
                                                  // the lambda only, which is enough to keep the null
                                                  // document from being used in the next check.
                                                  ASSERT_TRUE(document) << (error ? error->description().toStdString() : "");
                                                  EXPECT_EQ(std::static_pointer_cast<NoteDocument>(document)->text,
                                                            QString::fromUtf8(before));
                                              });
}

TEST_F(DocumentTest, saveAsAsksForAFileAndACancelledPanelChangesNothing)
{
    Error error;
    auto note = std::static_pointer_cast<NoteDocument>(controller->openUntitledDocumentAndDisplay(true, &error));
    ASSERT_TRUE(note);
    note->text = QStringLiteral("fresh");
    note->updateChangeCount(DocumentChangeType::ChangeDone);

    // An untitled document has no file to write to, so a plain save brings up the same kind of
    // panel as Save As.
    note->saveDocument(nullptr);
    auto *panel = qobject_cast<QFileDialog *>(note->presentedDialog());
    ASSERT_TRUE(panel);
    panel->reject();
    EXPECT_TRUE(note->fileURL().isEmpty());
    EXPECT_TRUE(note->isDocumentEdited());

    note->saveDocumentAs(nullptr);
    panel = qobject_cast<QFileDialog *>(note->presentedDialog());
    ASSERT_TRUE(panel);
    panel->selectFile(path("chosen.note"));
    // QFileDialog makes accept() protected while QDialog has it public. The call goes through the
    // base class and, being virtual, still runs the file dialog's own version.
    static_cast<QDialog *>(panel)->accept();
    EXPECT_EQ(note->fileURL(), QUrl::fromLocalFile(path("chosen.note")));
    EXPECT_FALSE(note->isDocumentEdited());
    EXPECT_EQ(fileContents(path("chosen.note")), QByteArray("fresh"));
}

// ---- Autosaving ----

TEST_F(DocumentTest, autosaveWritesInPlaceOnceTheUserPausesAndOnlyForDocumentsThatAskForIt)
{
    // The delay is measured on a clock the test moves by hand, so seconds pass without waiting.
    // With a delay of 5 s, a change at 0 s and another at 3 s, the save is due at 8 s: nothing is
    // written at 6 s, and the step to 8.5 s triggers it.
    ManualClockScope clock;
    controller->setAutosavingDelay(5.0);
    auto saving = openNote(QStringLiteral("saving.note"), "one");
    auto keeping = openNote(QStringLiteral("keeping.note"), "one");
    ASSERT_TRUE(saving && keeping);
    // Set after opening but before the first change, which is the one that starts the countdown.
    saving->autosaves = true;
    for (const auto &note : {saving, keeping}) {
        note->text = QStringLiteral("two");
        note->updateChangeCount(DocumentChangeType::ChangeDone);
    }
    clock.advanceSeconds(3.0);
    // Moving the clock is not enough: the main loop has to run for due work to happen.
    moraveltest::runMainLoopFor(20);
    saving->text = QStringLiteral("three");
    saving->updateChangeCount(DocumentChangeType::ChangeDone);
    clock.advanceSeconds(3.0); // 6 s after the first change, 3 s after the last
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(fileContents(path("saving.note")), QByteArray("one"));

    clock.advanceSeconds(2.5);
    EXPECT_TRUE(runMainLoopUntil([&] { return fileContents(path("saving.note")) == "three"; }));
    EXPECT_FALSE(saving->isDocumentEdited());
    // Changed at the same time as the other note and left even longer, yet untouched, since it
    // does not ask for autosaving.
    EXPECT_EQ(fileContents(path("keeping.note")), QByteArray("one"));
    EXPECT_TRUE(keeping->isDocumentEdited());
}

// ---- Reverting ----

TEST_F(DocumentTest, revertAsksAndCancelKeepsTheChangesWhileRevertReadsTheFileAgain)
{
    auto note = openNote(QStringLiteral("r.note"), "saved", true);
    ASSERT_TRUE(note);
    note->text = QStringLiteral("changed");
    note->updateChangeCount(DocumentChangeType::ChangeDone);

    note->revertDocumentToSaved(nullptr);
    // The revert call has already returned with the question still showing; nothing is read until
    // it is answered.
    answer(note->presentedDialog(), QStringLiteral("Cancel"));
    EXPECT_EQ(note->text, QStringLiteral("changed"));
    EXPECT_TRUE(note->isDocumentEdited());

    note->revertDocumentToSaved(nullptr);
    ASSERT_TRUE(qobject_cast<QMessageBox *>(note->presentedDialog()));
    EXPECT_TRUE(qobject_cast<QMessageBox *>(note->presentedDialog())->text().contains(QStringLiteral("\u201Cr.note\u201D")));
    answer(note->presentedDialog(), QStringLiteral("Revert"));
    EXPECT_EQ(note->text, QStringLiteral("saved"));
    EXPECT_FALSE(note->isDocumentEdited());
}

// Calls the reading step directly, so no question appears. The file is damaged after the note was
// opened, which makes the second read fail where the first succeeded.
TEST_F(DocumentTest, aRevertThatCannotReadTheFileKeepsTheDocumentAsItWas)
{
    auto note = openNote(QStringLiteral("r.note"), "saved", true);
    ASSERT_TRUE(note);
    note->text = QStringLiteral("changed");
    note->updateChangeCount(DocumentChangeType::ChangeDone);
    ASSERT_TRUE(writeFile(path("r.note"), "BAD since"));
    Error error;
    EXPECT_FALSE(note->revertToContentsOfURL(note->fileURL(), TextType, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The note is damaged."));
    EXPECT_EQ(note->text, QStringLiteral("changed"));
    EXPECT_TRUE(note->isDocumentEdited());
}

// ---- Closing ----

TEST_F(DocumentTest, closingTheWindowOfAChangedDocumentAsksAndCancelKeepsItOpen)
{
    auto note = openNote(QStringLiteral("c.note"), "saved", true);
    ASSERT_TRUE(note);
    // Turns null when the window is destroyed, so the checks below can tell a window that was kept
    // from one that was closed and deleted.
    QPointer<WindowController> window = note->windowControllers().value(0);
    ASSERT_TRUE(window && window->isVisible());
    note->text = QStringLiteral("changed");
    note->updateChangeCount(DocumentChangeType::ChangeDone);

    // Does not close yet: the window turns the request into a question and stays until the answer
    // comes.
    window->close();
    QWidget *question = note->presentedDialog();
    ASSERT_TRUE(question);
    answer(question, QStringLiteral("Cancel"));
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_FALSE(note->isClosed());
    EXPECT_TRUE(controller->documents().contains(note));

    // Save on an untitled document asks for a file; a cancelled panel keeps it open too.
    Error error;
    // Has no file of its own, so answering Save leads on to a panel, and cancelling that panel
    // must cancel the close too.
    auto untitled = std::static_pointer_cast<NoteDocument>(controller->openUntitledDocumentAndDisplay(true, &error));
    untitled->updateChangeCount(DocumentChangeType::ChangeDone);
    untitled->windowControllers().value(0)->close();
    answer(untitled->presentedDialog(), QStringLiteral("Save"));
    ASSERT_TRUE(qobject_cast<QFileDialog *>(untitled->presentedDialog()));
    qobject_cast<QFileDialog *>(untitled->presentedDialog())->reject();
    EXPECT_FALSE(untitled->isClosed());
    EXPECT_TRUE(untitled->windowControllers().value(0)->isVisible());

    // Save closes after writing; Don't Save closes without.
    window->close();
    answer(note->presentedDialog(), QStringLiteral("Save"));
    EXPECT_TRUE(note->isClosed());
    EXPECT_FALSE(controller->documents().contains(note));
    // The file has the new text, so the write took place before the document went away.
    EXPECT_EQ(fileContents(path("c.note")), QByteArray("changed"));

    untitled->windowControllers().value(0)->close();
    answer(untitled->presentedDialog(), QStringLiteral("Don't Save"));
    EXPECT_TRUE(untitled->isClosed());
    EXPECT_TRUE(controller->documents().isEmpty());
}

// Two edited notes and an unedited one. The review asks about one document at a time, and a single
// Cancel ends it with the answer not to quit.
TEST_F(DocumentTest, reviewOnQuitStopsAtTheFirstDocumentThatIsKept)
{
    auto first = openNote(QStringLiteral("1.note"), "one", true);
    auto second = openNote(QStringLiteral("2.note"), "two", true);
    auto clean = openNote(QStringLiteral("3.note"), "three", true);
    ASSERT_TRUE(first && second && clean);
    first->updateChangeCount(DocumentChangeType::ChangeDone);
    second->updateChangeCount(DocumentChangeType::ChangeDone);

    // Empty until the review reports back, which separates "not decided yet" from a decision to
    // stay.
    std::optional<bool> terminate;
    controller->reviewUnsavedDocuments([&](bool shouldTerminate) { terminate = shouldTerminate; });
    EXPECT_FALSE(clean->presentedDialog());
    answer(first->presentedDialog(), QStringLiteral("Don't Save"));
    // The first answer only moves the review on to the second note; no verdict may come while a
    // question is open.
    EXPECT_FALSE(terminate.has_value());
    answer(second->presentedDialog(), QStringLiteral("Cancel"));
    ASSERT_TRUE(terminate.has_value());
    EXPECT_FALSE(*terminate);
    // What was decided before the Cancel is not undone: the first note stays closed and its file
    // keeps the old content.
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    EXPECT_FALSE(clean->isClosed());
    EXPECT_EQ(fileContents(path("1.note")), QByteArray("one"));
}

// ---- Opening ----

TEST_F(DocumentTest, openingFindsTheTypeByExtensionAndReportsFilesItCannotOpen)
{
    controller->registerDocumentType({QStringLiteral("Viewer Only"), {QStringLiteral("view")}, DocumentType::Role::Viewer,
                                      [] { return std::make_shared<NoteDocument>(); }});
    // The viewer type registered just above does not displace the editor type from the fixture as
    // the default.
    EXPECT_EQ(controller->defaultType(), TextType);
    EXPECT_EQ(controller->typeFromFileExtension(QStringLiteral("NOTE")), TextType);

    struct Case
    {
        const char *file;
        QByteArray contents;
        bool opens;
        // A part of the expected message, or null when the file should open.
        const char *errorText;
    };
    const Case cases[] = {
        {"Upper.NOTE", "upper", true, nullptr},
        {"seen.view", "viewed", true, nullptr},
        {"damaged.note", "BAD bytes", false, "The note is damaged."},
        {"other.txt", "text", false, "its type is unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(writeFile(path(c.file), c.contents));
        DocumentPtr opened;
        std::optional<Error> failure;
        int calls = 0;
        controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path(c.file)), false,
                                                  [&](const DocumentPtr &document, bool, const Error *error) {
                                                      ++calls;
                                                      opened = document;
                                                      // Copies the error, because the pointer is only used
                                                      // while the callback runs.
                                                      if (error)
                                                          failure = *error;
                                                  });
        // The completion must run exactly once, for failures as well as successes.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(bool(opened), c.opens);
        // For a failed open the pointer is null, so this also checks that the controller holds no
        // null entry.
        EXPECT_EQ(controller->documents().contains(opened), c.opens);
        if (c.errorText) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->localizedDescription().contains(QString::fromUtf8(c.errorText)))
                << failure->localizedDescription().toStdString();
        }
    }
    // A file that is open already is shown again, not read twice.
    bool already = false;
    DocumentPtr again;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path("Upper.NOTE")), false,
                                              [&](const DocumentPtr &document, bool wasOpen, const Error *) {
                                                  again = document;
                                                  already = wasOpen;
                                              });
    EXPECT_TRUE(already);
    // "Upper.NOTE" was opened by the first case and not closed since, so its one read is the one
    // from the loop.
    EXPECT_EQ(std::static_pointer_cast<NoteDocument>(again)->reads, 1);
}

// The second note is made current before the first, so the result cannot come from the order in
// which they were opened.
TEST_F(DocumentTest, theCurrentDocumentIsThatOfTheMainWindow)
{
    auto first = openNote(QStringLiteral("1.note"), "one", true);
    auto second = openNote(QStringLiteral("2.note"), "two", true);
    Application::setMainWindow(second->windowControllers().value(0));
    EXPECT_EQ(controller->currentDocument(), second);
    Application::setMainWindow(first->windowControllers().value(0));
    EXPECT_EQ(controller->currentDocument(), first);
    Application::setMainWindow(nullptr);
    EXPECT_EQ(controller->currentDocument(), nullptr);
}

// ---- Printing ----

TEST_F(DocumentTest, printingIntoAFileMakesAPdfOfTheDocumentsPages)
{
    auto note = openNote(QStringLiteral("p.note"), "printed words");
    ASSERT_TRUE(note);
    std::optional<bool> printed;
    // Given a file to save to and no panel, the job finishes before the call returns, so the
    // result can be checked right away.
    note->printDocumentWithSettings({{QStringLiteral("NSJobSavingURL"), QUrl::fromLocalFile(path("p.pdf"))}}, false,
                                    [&](bool didPrint) { printed = didPrint; });
    ASSERT_TRUE(printed.has_value());
    EXPECT_TRUE(*printed);
    EXPECT_TRUE(fileContents(path("p.pdf")).startsWith("%PDF"));

    PrintInfo info;
    info.pageLayout.setMargins(QMarginsF(10, 20, 30, 40));
    // The margins are left 10, top 20, right 30 and bottom 40. The origin is the lower left corner
    // of the page, so y is the bottom margin, 40, and not the top one. The width loses 10 + 30 =
    // 40 and the height 20 + 40 = 60.
    const QRectF bounds = info.imageablePageBounds();
    EXPECT_DOUBLE_EQ(bounds.x(), 10);
    EXPECT_DOUBLE_EQ(bounds.y(), 40);
    EXPECT_NEAR(bounds.width() + 40, info.paperSize().width(), 1e-9);
    EXPECT_NEAR(bounds.height() + 60, info.paperSize().height(), 1e-9);
}

// ---- One instance per user ----

class LaunchRecorder : public Object, public ApplicationDelegate
{
public:
    QStringList files;
    QStringList links;
    int reopens = 0;
    // Returned to the application when a launch brings no files or links; true lets it go on and
    // restore the windows itself.
    bool handleReopen = true;

    void openFiles(const QStringList &paths) override { files << paths; }
    void openURLText(const QString &text) override { links << text; }
    bool applicationShouldHandleReopen(bool) override
    {
        ++reopens;
        return handleReopen;
    }
};

TEST_F(DocumentTest, aLaterLaunchHandsItsFilesAndLinksToTheRunningInstance)
{
    const auto delegate = std::make_shared<LaunchRecorder>();
    Application::setDelegate(delegate);
    Application::setURLSchemes({QStringLiteral("moravix")});
    // A name inside the temporary folder keeps this test away from any real running instance and
    // from other tests.
    const QString server = path("instance");
    // The first launch finds nobody and listens.
    ASSERT_FALSE(Application::handOverToRunningInstance(server, {}));

    const auto handOver = [&](const QStringList &arguments) {
        // -1 while the launch is under way, then 1 if it was answered or 0 if not.
        std::atomic<int> result{-1};
        // The later launch is another process in life; here a thread, so that this thread's
        // event loop can answer it.
        std::thread later([&] { result = Application::sendToRunningInstance(server, arguments, 10000) ? 1 : 0; });
        // This thread must keep its event loop running to answer; joining first would block it
        // until the sender gave up. The 15 s limit outlasts the sender's own 10 s.
        const bool finished = runMainLoopUntil([&] { return result != -1; }, 15000);
        // Joins even after a timeout, since the thread writes to a local variable of this lambda.
        later.join();
        // The reply is sent before the launch is handled, so the loop runs a little longer to let
        // the delegate be called.
        runMainLoopFor(50);
        return finished && result == 1;
    };

    // The arguments are sorted by kind: the option is dropped, the path counts as a file, and the
    // text with a registered scheme counts as a link, passed on with its %20 still encoded.
    EXPECT_TRUE(handOver({QStringLiteral("-HVRunTests"), path("Run.trail"), QStringLiteral("moravix://tmp/Run%20x.trail")}));
    EXPECT_EQ(delegate->files, QStringList{path("Run.trail")});
    EXPECT_EQ(delegate->links, QStringList{QStringLiteral("moravix://tmp/Run%20x.trail")});

    // A bare launch brings the windows back.
    auto note = openNote(QStringLiteral("w.note"), "w", true);
    QWidget *window = note->windowControllers().value(0);
    window->showMinimized();
    EXPECT_TRUE(handOver({}));
    EXPECT_EQ(delegate->reopens, 1);
    EXPECT_FALSE(window->isMinimized());

    // A message that is not a hand-over is refused without reaching the delegate.
    std::thread stray([&] {
        QLocalSocket socket;
        socket.connectToServer(server);
        if (socket.waitForConnected(5000)) {
            // The length is given explicitly: 4 raw bytes, 8 characters and the closing zero byte
            // make 13.
            socket.write(QByteArray("\xff\xff\xff\xff garbage", 13));
            socket.waitForBytesWritten(5000);
            socket.waitForDisconnected(5000);
        }
    });
    // Runs the loop while the other thread waits, so that the listener gets to read the message
    // and react.
    runMainLoopFor(300);
    stray.join();
    // Both counts are still those of the valid launches above.
    EXPECT_EQ(delegate->files.size(), 1);
    EXPECT_EQ(delegate->reopens, 1);

    // The listener, the delegate and the schemes belong to the whole application. Listening stops
    // first, so no launch can arrive once the delegate is gone.
    Application::stopListeningForLaunches();
    Application::setDelegate({});
    Application::setURLSchemes({});
    // Nobody listens any more: a later launch would become the instance itself.
    EXPECT_FALSE(Application::sendToRunningInstance(server, {}, 1000));
}

// An ordinary file where the socket belongs must not be mistaken for a running instance, nor keep
// the new one from listening.
TEST_F(DocumentTest, aSocketLeftByACrashedInstanceIsTakenOver)
{
    const auto delegate = std::make_shared<LaunchRecorder>();
    Application::setDelegate(delegate);
    const QString server = path("stale");
    ASSERT_TRUE(writeFile(server, "")); // a leftover in place of the socket
    // False means that nobody answered and this process is now the instance; the launch sent next
    // proves that it really listens.
    EXPECT_FALSE(Application::handOverToRunningInstance(server, {}, 1000));
    std::atomic<int> result{-1};
    std::thread later([&] { result = Application::sendToRunningInstance(server, {}, 10000) ? 1 : 0; });
    EXPECT_TRUE(runMainLoopUntil([&] { return result != -1; }, 15000));
    later.join();
    EXPECT_EQ(result, 1);
    // The launch is answered before it is handled: wait for the handling, so that it reaches
    // this delegate and not one of a later test.
    EXPECT_TRUE(runMainLoopUntil([&] { return delegate->reopens == 1; }, 15000));
    Application::stopListeningForLaunches();
    Application::setDelegate({});
}

} // namespace DocumentTests
