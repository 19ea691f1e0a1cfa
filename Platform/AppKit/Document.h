#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"

#include <QDateTime>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QPrinter;

namespace platform {

class Document;
class WindowController;
using DocumentPtr = std::shared_ptr<Document>;

// What a change did to a document, as its change count sees it. The values are the platform's.
enum class DocumentChangeType {
    ChangeDone = 0,
    ChangeUndone = 1,
    ChangeCleared = 2,
    ChangeAutosaved = 4,
    ChangeRedone = 5,
};

// Why a document is written. The values are the platform's.
enum class SaveOperationType {
    SaveOperation = 0,
    SaveAsOperation = 1,
    SaveToOperation = 2,
    AutosaveInPlaceOperation = 4,
};

// How a document is laid out on paper: the page (size, orientation, margins in points) and how
// its content is spread over pages.
struct PrintInfo
{
    enum class Pagination { Automatic = 0, Fit = 1, Clip = 2 };

    QPageLayout pageLayout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(72, 72, 72, 72),
                           QPageLayout::Point};
    Pagination horizontalPagination = Pagination::Clip;
    Pagination verticalPagination = Pagination::Automatic;
    bool horizontallyCentered = true;
    bool verticallyCentered = true;

    // The part of the paper a printer can print on, in points, y-up from the paper's bottom left
    // (the platform's "imageable page bounds").
    QRectF imageablePageBounds() const;
    QSizeF paperSize() const;
};

// A document: the content of one file of a type, shown in the windows of its window
// controllers. It counts the changes made since it was last saved, writes itself atomically (a
// save that fails or is killed midway leaves the former file as it was), saves in place on its
// own after changes when its class asks for it, and asks the user before a close or a revert
// would lose changes. Questions and panels are window-modal on the document's window and answer
// through completion blocks; the event loop goes on meanwhile. Main thread only.
class Document : public Object
{
public:
    using Completion = std::function<void(bool success)>;

    Document();
    ~Document() override;

    QUrl fileURL() const { return _fileURL; }
    virtual void setFileURL(const QUrl &url);
    QString fileType() const { return _fileType; }
    void setFileType(const QString &type) { _fileType = type; }
    // The modification date of the file when the document last read or wrote it.
    QDateTime fileModificationDate() const { return _fileModificationDate; }
    void setFileModificationDate(const QDateTime &date) { _fileModificationDate = date; }

    // The file's name, or "Untitled" for a document without a file.
    virtual QString displayName() const;

    // ---- Reading ----

    // Sets the file and type and reads the content; false with the reading's error.
    bool initWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error);
    // Makes an untitled document of the type: the base only sets the type.
    virtual bool initWithType(const QString &typeName, Error *error);
    // Reads the content of the file: the base reads the file's bytes and hands them to
    // readFromData; a file that cannot be read fails with an error that names it.
    virtual bool readFromURL(const QUrl &url, const QString &typeName, Error *error);
    // Takes the content from the file's bytes. The base takes nothing and fails: a document
    // class that reads files overrides it or readFromURL.
    virtual bool readFromData(const QByteArray &data, const QString &typeName, Error *error);

    // ---- Writing and saving ----

    // The file's bytes for the type; nothing with an error when the content cannot be written.
    // The base writes nothing.
    virtual std::optional<QByteArray> dataOfType(const QString &typeName, Error *error);
    // Writes the content to the file through a temporary file that replaces the file only once
    // it is whole: a failure, or a process killed in the middle, leaves the former file intact.
    virtual bool writeToURL(const QUrl &url, const QString &typeName, Error *error);
    // Writes the document for the operation (through writeToURL). On success a save, a save-as
    // and an autosave in place make the URL and type the document's own and clear the change
    // count; a save-to leaves the document as it is. On failure nothing of the document
    // changes.
    virtual bool saveToURL(const QUrl &url, const QString &typeName, SaveOperationType operation, Error *error);

    // The Save command: writes the document's file, or asks for one through the save panel when
    // it has none. A failure is presented. The completion tells whether the document was saved.
    virtual void saveDocument(QObject *sender);
    void saveDocumentWithDelegate(Completion completion);
    // The Save As command: asks for a file through the save panel and saves there; a cancelled
    // panel changes nothing.
    virtual void saveDocumentAs(QObject *sender);
    void runModalSavePanelForSaveOperation(SaveOperationType operation, Completion completion);
    // The panel's folder and name proposed for the document.
    virtual QString proposedSavePath() const;

    // ---- Autosaving ----

    // Whether documents of the class save their own file after changes, without asking. No in
    // the base.
    virtual bool autosavesInPlace() const { return false; }
    // Whether the document holds changes that an autosave would write.
    bool hasUnautosavedChanges() const { return isDocumentEdited(); }
    // Saves the document in place when it has a file and unsaved changes; failures are logged,
    // the changes stay counted. Answers whether a save ran and succeeded.
    virtual bool autosaveDocument(Error *error = nullptr);
    // Seconds between a change and the autosave it causes (see DocumentController).
    static double autosavingDelay();

    // ---- Change count ----

    int changeCount() const { return _changeCount; }
    bool isDocumentEdited() const { return _changeCount != 0; }
    // Counts the change; the windows show the edited state and an autosave is scheduled.
    virtual void updateChangeCount(DocumentChangeType change);

    // ---- Reverting ----

    // The Revert command: asks whether to give up the changes ("Revert" / "Cancel") and reads the
    // file again; a failure is presented and the document is left as it was before the revert.
    virtual void revertDocumentToSaved(QObject *sender);
    // Reads the file again and clears the change count. The base reads through readFromURL.
    virtual bool revertToContentsOfURL(const QUrl &url, const QString &typeName, Error *error);

    // ---- Closing ----

    // Whether the document may close: without changes at once; with changes after asking
    // "Save" (saves; closes only when the save succeeded), "Cancel" (stays open) or "Don't Save".
    virtual void canCloseDocumentWithDelegate(Completion completion);
    // Asked when a window of the document is closed by the user: the last window of the
    // document asks canCloseDocumentWithDelegate and closes the document when it may.
    virtual void shouldCloseWindowController(WindowController *controller, Completion completion);
    // Closes the document's windows and removes it from the document controller. Once only.
    virtual void close();
    bool isClosed() const { return _closed; }

    // ---- Windows ----

    // Makes the document's window controllers; the base makes none.
    virtual void makeWindowControllers() {}
    // Attaches the controller: it shows this document and closing its window asks the document.
    void addWindowController(WindowController *controller);
    void removeWindowController(WindowController *controller);
    QList<WindowController *> windowControllers() const;
    // Shows every window of the document in front.
    virtual void showWindows();
    // The window that the document's questions and panels attach to: its first window, else
    // the application's main window; nullptr for none.
    virtual QWidget *windowForSheet() const;
    // The name of the layout of the document's window, which also names its strings table; a
    // null name for a document without a window of its own.
    virtual QString windowNibName() const { return {}; }

    // Presents the error on the document's window.
    virtual bool presentError(const Error &error);

    // ---- Printing ----

    virtual PrintInfo printInfo() const { return _printInfo; }
    void setPrintInfo(const PrintInfo &info) { _printInfo = info; }
    // The Print command: printDocumentWithSettings with no settings, showing the print panel.
    virtual void printDocument(QObject *sender);
    // Prints with the print information and the settings ("NSJobSavingURL": a file URL to print
    // into as PDF; "NSCopies": a number), showing the print panel first when asked. The
    // completion tells whether the document was printed; a failure is presented.
    void printDocumentWithSettings(const QVariantMap &settings, bool showPrintPanel, Completion completion);
    // Draws the document's pages on the printer. The base draws nothing and fails.
    virtual bool printToPrinter(QPrinter &printer, Error *error);
    // Runs before the pages are drawn, once the user confirmed the print: a document whose
    // content still loads (a map's tiles) calls ready when it has come in, without blocking the
    // main loop; false cancels the print without an error. The base is ready at once.
    virtual void prepareToPrint(std::function<void(bool ready)> ready) { ready(true); }

    // ---- Undo ----

    // The document's undo manager, made on first use. A subclass that keeps an undo manager of
    // its own answers that one, so that the Undo and Redo commands reach its changes.
    virtual UndoManager *undoManager();
    bool hasUndoManager() const { return _undoManager != nullptr; }
    // Installs the undo manager (a subclass's own kind); the document owns it.
    void setUndoManager(std::unique_ptr<UndoManager> manager) { _undoManager = std::move(manager); }

    // ---- Commands ----

    // The document's commands as the menus send them: "saveDocument:", "saveDocumentAs:",
    // "revertDocumentToSaved:", "printDocument:", "undo:" and "redo:". Whether one of them is
    // enabled now: Undo and Redo while the undo manager has something to undo or redo, Revert
    // while the document has a file and unsaved changes; the others always. Other actions: true.
    virtual bool validateDocumentAction(const QString &action);

    // The question the document is asking now (a close, revert or save-panel dialog), or
    // nullptr. Lets the application bring it to front when the user asks for the window.
    QWidget *presentedDialog() const { return _presentedDialog.data(); }

protected:
    // Asks the question on the document's window; the block gets the clicked button's text, or
    // an empty text when the dialog was dismissed.
    void askQuestion(const QString &text, const QString &informativeText, const QStringList &buttons,
                     std::function<void(const QString &answer)> answer);

private:
    void scheduleAutosave();
    void showEditedState();
    std::shared_ptr<Document> selfDocument();

    QUrl _fileURL;
    QString _fileType;
    QDateTime _fileModificationDate;
    int _changeCount = 0;
    bool _closed = false;
    quint64 _autosaveGeneration = 0;
    PrintInfo _printInfo;
    std::unique_ptr<UndoManager> _undoManager;
    // Held as QObjects: the window controller's class is not complete here.
    QList<QPointer<QObject>> _windowControllers;
    QPointer<QWidget> _presentedDialog;
};

} // namespace platform
