/*
 * Carries a document from its file to its windows and back: reading, saving, autosaving,
 * reverting, printing and closing. Reads go from URL to bytes to readFromData(), writes from
 * dataOfType() through a QSaveFile, and saveToURL() then brings URL, type, modification date and
 * change count in line with what was written. Panels and questions do not block: they open, return
 * at once and report through a completion. Those handlers hold the document weakly, so they need
 * it to be owned by a shared_ptr, and check that it still exists before acting.
 */
#include "Platform/AppKit/Document.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

namespace DocumentFiles {

// The platform's codes of file errors.
constexpr qint64 FileReadUnknownError = 256;
constexpr qint64 FileReadNoSuchFileError = 260;
constexpr qint64 FileReadNoPermissionError = 257;
constexpr qint64 FileWriteUnknownError = 512;
constexpr qint64 FileWriteNoPermissionError = 513;
constexpr qint64 FileWriteOutOfSpaceError = 640;

// Large documents are written in pieces, so a disk that fills up is noticed at the piece that
// no longer fits rather than after the whole buffer was handed over.
constexpr qint64 WriteChunk = 1 << 20;

// Builds an error in the Cocoa domain with the description and the path. The reason is added only
// when there is one, so a reader of the info can tell "no reason known" from a reason.
platform::Error fileError(qint64 code, const QString &description, const QString &path, const QString &reason = {})
{
    QVariantMap info{{platform::Error::LocalizedDescriptionKey, description}, {platform::Error::FilePathKey, path}};
    if (!reason.isEmpty())
        info.insert(platform::Error::LocalizedFailureReasonKey, reason);
    return platform::Error(platform::Error::CocoaDomain, code, info);
}

// Gives the last path component in curly quotes for use in messages: "/home/a/notes.txt" becomes
// “notes.txt”.
QString quotedName(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
}

} // namespace DocumentFiles

using namespace DocumentFiles;

namespace platform {

// The commands of the File and Edit menus reach the document through the responder chain by
// these names.
static const auto documentRegistration =
    ClassRegistration<Document>(QStringLiteral("NSDocument"))
        .operation(QStringLiteral("saveDocument:"),
                   [](Document &self, const QVariant &sender) { self.saveDocument(sender.value<QObject *>()); })
        .operation(QStringLiteral("saveDocumentAs:"),
                   [](Document &self, const QVariant &sender) { self.saveDocumentAs(sender.value<QObject *>()); })
        .operation(QStringLiteral("revertDocumentToSaved:"),
                   [](Document &self, const QVariant &sender) { self.revertDocumentToSaved(sender.value<QObject *>()); })
        .operation(QStringLiteral("printDocument:"),
                   [](Document &self, const QVariant &sender) { self.printDocument(sender.value<QObject *>()); })
        .operation(QStringLiteral("undo:"),
                   [](Document &self, const QVariant &) {
                       // With nothing to undo the command is silently ignored.
                       // validateDocumentAction() asks the same question, so a menu item that
                       // follows it is disabled in just the cases where this does nothing.
                       UndoManager *manager = self.undoManager();
                       if (manager && manager->canUndo())
                           manager->undo();
                   })
        .operation(QStringLiteral("redo:"), [](Document &self, const QVariant &) {
            UndoManager *manager = self.undoManager();
            if (manager && manager->canRedo())
                manager->redo();
        });

// The size is in points and covers the full sheet, margins included.
QSizeF PrintInfo::paperSize() const
{
    return pageLayout.fullRect(QPageLayout::Point).size();
}

// The rectangle inside the margins, in points, measured from the lower left corner of the sheet:
// its y is the bottom margin, not the top one. For a sheet of 595 x 842 with margins of 72 on all
// sides it is x 72, y 72, width 451, height 698.
QRectF PrintInfo::imageablePageBounds() const
{
    const QSizeF paper = paperSize();
    const QMarginsF margins = pageLayout.margins(QPageLayout::Point);
    return QRectF(margins.left(), margins.bottom(), paper.width() - margins.left() - margins.right(),
                  paper.height() - margins.top() - margins.bottom());
}

Document::Document() = default;

// The document can end while a handler of the dialog's finished signal is running, because that
// handler may hold the last reference. deleteLater() leaves the dialog intact until the signal has
// been delivered.
Document::~Document()
{
    if (_presentedDialog)
        _presentedDialog->deleteLater();
}

// Passes the path on to the windows that are already attached; addWindowController() does the same
// for later ones. A URL that is not a local file gives the windows an empty path.
void Document::setFileURL(const QUrl &url)
{
    _fileURL = url;
    for (WindowController *controller : windowControllers())
        controller->setWindowFilePath(url.isLocalFile() ? url.toLocalFile() : QString());
}

QString Document::displayName() const
{
    if (_fileURL.isEmpty())
        return QStringLiteral("Untitled");
    return QFileInfo(_fileURL.toLocalFile()).fileName();
}

// Empty while no shared_ptr owns the document, which includes its constructor and destructor.
// Handlers made from an empty result find no document later and report false, and
// scheduleAutosave() does not schedule at all.
std::shared_ptr<Document> Document::selfDocument()
{
    return std::static_pointer_cast<Document>(weak_from_this().lock());
}

// ---- Reading ----

bool Document::initWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error)
{
    // URL and type are set before reading because readFromData() names the file in its error by
    // _fileURL. When reading fails both stay set, while the modification date is left alone.
    setFileURL(url);
    setFileType(typeName);
    if (!readFromURL(url, typeName, error))
        return false;
    _fileModificationDate = QFileInfo(url.toLocalFile()).lastModified();
    return true;
}

// Starts a new document without a file: only the type is recorded, and the empty URL is what makes
// the first save ask for a place.
bool Document::initWithType(const QString &typeName, Error *)
{
    setFileType(typeName);
    return true;
}

bool Document::readFromURL(const QUrl &url, const QString &typeName, Error *error)
{
    const QString path = url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Whether the file exists is asked first, since a failed open() of a missing file may
        // report no more than a general open error. Only then does the error state separate
        // missing permission from the rest.
        const qint64 code = !file.exists()                                   ? FileReadNoSuchFileError
                            : file.error() == QFileDevice::PermissionsError ? FileReadNoPermissionError
                                                                             : FileReadUnknownError;
        return setError(error, fileError(code, QStringLiteral("The document %1 could not be opened.").arg(quotedName(path)),
                                         path, file.errorString()));
    }
    // readAll() returns whatever it got and does not signal failure itself, so the error state has
    // to be checked to tell a read that broke off from a complete or empty file.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return setError(error, fileError(FileReadUnknownError,
                                         QStringLiteral("The document %1 could not be read.").arg(quotedName(path)), path,
                                         file.errorString()));
    return readFromData(data, typeName, error);
}

// Refuses the data whatever the type is; the bytes are not looked at. The message takes the file
// name from _fileURL, not from the URL given to readFromURL().
bool Document::readFromData(const QByteArray &, const QString &typeName, Error *error)
{
    const QString path = _fileURL.toLocalFile();
    return setError(error, fileError(FileReadUnknownError,
                                     QStringLiteral("The document %1 could not be read.").arg(quotedName(path)), path,
                                     QStringLiteral("Documents of the type \"%1\" cannot be read.").arg(typeName)));
}

// ---- Writing and saving ----

std::optional<QByteArray> Document::dataOfType(const QString &typeName, Error *error)
{
    // Refuses every type. The empty optional means failure, which keeps it apart from an empty
    // QByteArray: that is a valid result and is written as an empty file.
    setError(error, fileError(FileWriteUnknownError, QStringLiteral("The document could not be saved."),
                              _fileURL.toLocalFile(),
                              QStringLiteral("Documents of the type \"%1\" cannot be written.").arg(typeName)));
    return std::nullopt;
}

// Replaces the file as a whole or not at all. QSaveFile collects the data in a temporary file, and
// each return before commit() drops that one, so a former file at the path keeps its contents. The
// document's own state is not changed here; that is up to saveToURL().
bool Document::writeToURL(const QUrl &url, const QString &typeName, Error *error)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return setError(error, fileError(FileWriteUnknownError, QStringLiteral("The document could not be saved."), path,
                                         QStringLiteral("Only local files can be written.")));
    // The data is made before the file is opened, so a document that cannot be turned into bytes
    // does not touch the disk.
    const std::optional<QByteArray> data = dataOfType(typeName, error);
    if (!data)
        return false;
    const QString description = QStringLiteral("The document %1 could not be saved.").arg(quotedName(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const qint64 code = file.error() == QFileDevice::PermissionsError ? FileWriteNoPermissionError : FileWriteUnknownError;
        return setError(error, fileError(code, description, path, file.errorString()));
    }
    // The last piece is whatever remains: 2,621,440 bytes go out as 1,048,576, 1,048,576 and
    // 524,288. With no data the loop does not run and commit() puts an empty file in place.
    for (qint64 offset = 0; offset < data->size(); offset += WriteChunk) {
        const qint64 length = std::min<qint64>(WriteChunk, data->size() - offset);
        if (file.write(data->constData() + offset, length) != length) {
            // Kept before cancelWriting(), which replaces the error text with its own message
            // about the cancelled write.
            const QString reason = file.errorString();
            file.cancelWriting();
            const qint64 code = file.error() == QFileDevice::ResourceError ? FileWriteOutOfSpaceError : FileWriteUnknownError;
            return setError(error, fileError(code, description, path, reason));
        }
    }
    // commit() flushes, syncs and renames the whole file over the former one.
    if (!file.commit())
        return setError(error, fileError(FileWriteUnknownError, description, path, file.errorString()));
    return true;
}

// Writes first and changes the document's state only after that succeeded, so a failed save leaves
// URL, type, date and change count as they were and the document still counts as it did before.
bool Document::saveToURL(const QUrl &url, const QString &typeName, SaveOperationType operation, Error *error)
{
    Error failure;
    if (!writeToURL(url, typeName, &failure))
        return setError(error, failure);
    // Saving a copy ends here: the document keeps belonging to its former file, and its changes
    // remain unsaved with regard to that file.
    if (operation == SaveOperationType::SaveToOperation)
        return true;
    if (_fileURL != url)
        setFileURL(url);
    setFileType(typeName);
    // Read after the write, so it is the date of the file just put in place and not of the one it
    // replaced.
    _fileModificationDate = QFileInfo(url.toLocalFile()).lastModified();
    updateChangeCount(operation == SaveOperationType::AutosaveInPlaceOperation ? DocumentChangeType::ChangeAutosaved
                                                                              : DocumentChangeType::ChangeCleared);
    return true;
}

void Document::saveDocument(QObject *)
{
    saveDocumentWithDelegate({});
}

// The completion receives true only when the file was written. A document without a URL takes the
// way through the save panel, where cancelling gives false; a failed write is shown to the user
// before the completion runs.
void Document::saveDocumentWithDelegate(Completion completion)
{
    if (_fileURL.isEmpty()) {
        runModalSavePanelForSaveOperation(SaveOperationType::SaveOperation, std::move(completion));
        return;
    }
    Error error;
    const bool saved = saveToURL(_fileURL, _fileType, SaveOperationType::SaveOperation, &error);
    if (!saved)
        presentError(error);
    if (completion)
        completion(saved);
}

void Document::saveDocumentAs(QObject *)
{
    runModalSavePanelForSaveOperation(SaveOperationType::SaveAsOperation, {});
}

// A document with a local file proposes that very file. Otherwise the folder is the documents
// folder, or the home folder where that is not known or does not exist, and a name without a
// suffix gets the first extension of the type: "Untitled" with the extensions txt and md becomes
// "Untitled.txt".
QString Document::proposedSavePath() const
{
    if (_fileURL.isLocalFile())
        return _fileURL.toLocalFile();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString name = displayName();
    const QStringList extensions = DocumentController::sharedDocumentController()->fileExtensionsFromType(_fileType);
    if (!extensions.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + extensions.first();
    return QDir(folder).filePath(name);
}

// Opens the panel and returns; saving happens in the handler of its finished signal. The
// completion gets false when the panel is cancelled, the write fails or the document is gone by
// then.
void Document::runModalSavePanelForSaveOperation(SaveOperationType operation, Completion completion)
{
    auto *panel = new QFileDialog(windowForSheet());
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and reachable by tests off screen.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // Without a window to attach to, a window-modal panel would block nothing, so it blocks the
    // whole application instead.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    const QStringList extensions = DocumentController::sharedDocumentController()->fileExtensionsFromType(_fileType);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : extensions)
            patterns << QStringLiteral("*.") + extension;
        // The type name and its patterns form one filter: the type "Text" with txt and md reads
        // "Text (*.txt *.md)". The default suffix is added to a name typed without one.
        panel->setNameFilter(QStringLiteral("%1 (%2)").arg(_fileType, patterns.join(QLatin1Char(' '))));
        panel->setDefaultSuffix(extensions.first());
    }
    const QString proposed = proposedSavePath();
    panel->setDirectory(QFileInfo(proposed).absolutePath());
    panel->selectFile(QFileInfo(proposed).fileName());
    // Remembered so that showWindows() can raise the dialog and close() can close it. There is one
    // such place, shared by save panel, question and print panel.
    _presentedDialog = panel;
    const std::weak_ptr<Document> weakSelf = selfDocument();
    const auto finish = std::make_shared<Completion>(std::move(completion));
    // The panel is also the context object of the connection, so the handler cannot run after the
    // panel is destroyed and may use the raw pointer. The document is held weakly: an open panel
    // does not keep it alive.
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf, operation, finish](int result) {
        const DocumentPtr self = weakSelf.lock();
        const QStringList chosen = panel->selectedFiles();
        bool saved = false;
        if (self && result == QDialog::Accepted && !chosen.isEmpty()) {
            Error error;
            // Apart from SaveToOperation, which must leave the document with its former file, any
            // operation becomes SaveAsOperation here, because the user has just chosen the place.
            // A first save of an untitled document takes this way too.
            saved = self->saveToURL(QUrl::fromLocalFile(chosen.first()), self->fileType(),
                                    operation == SaveOperationType::SaveToOperation ? operation
                                                                                    : SaveOperationType::SaveAsOperation,
                                    &error);
            if (!saved)
                self->presentError(error);
        }
        if (*finish)
            (*finish)(saved);
    });
    panel->open();
}

// ---- Autosaving ----

double Document::autosavingDelay()
{
    return DocumentController::sharedDocumentController()->autosavingDelay();
}

// Writes over the document's own file, without panels. A failure is logged and handed to the
// caller but not presented.
bool Document::autosaveDocument(Error *error)
{
    // These cases answer false without touching the error, so false with no error means there was
    // nothing to do. The checks are needed although scheduleAutosave() makes similar ones: the
    // document may have been closed or its changes undone during the wait.
    if (_closed || !autosavesInPlace() || _fileURL.isEmpty() || !isDocumentEdited())
        return false;
    Error failure;
    if (!saveToURL(_fileURL, _fileType, SaveOperationType::AutosaveInPlaceOperation, &failure)) {
        systemLog(QStringLiteral("autosave of %1 failed: %2").arg(_fileURL.toLocalFile(), failure.description()));
        return setError(error, failure);
    }
    return true;
}

void Document::scheduleAutosave()
{
    // A delay of zero or less turns scheduled autosaving off. An untitled document is not
    // scheduled either, as there is no file to write to.
    const double delay = autosavingDelay();
    if (_closed || !autosavesInPlace() || _fileURL.isEmpty() || delay <= 0)
        return;
    // A later change restarts the wait: the document is written once the user pauses.
    const quint64 generation = ++_autosaveGeneration;
    const std::weak_ptr<Document> weakSelf = selfDocument();
    if (weakSelf.expired())
        return;
    // A queued call is not cancelled but made void by a newer generation. With a delay of 5
    // seconds and changes at 0 and 2 seconds, the call at 5 finds a newer number and does nothing,
    // and the one at 7 writes.
    DispatchQueue::main()->after(DispatchTime::afterSeconds(delay), [weakSelf, generation] {
        const DocumentPtr self = weakSelf.lock();
        if (self && self->_autosaveGeneration == generation)
            self->autosaveDocument();
    });
}

// ---- Change count ----

void Document::updateChangeCount(DocumentChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case DocumentChangeType::ChangeDone:
    case DocumentChangeType::ChangeRedone:
        ++_changeCount;
        break;
    case DocumentChangeType::ChangeUndone:
        --_changeCount;
        break;
    case DocumentChangeType::ChangeCleared:
    case DocumentChangeType::ChangeAutosaved:
        // An autosave resets the count just as a save by the user does, since both have written
        // the present state to the document's file.
        _changeCount = 0;
        ++_autosaveGeneration; // nothing left to autosave
        break;
    }
    if (wasEdited != isDocumentEdited()) {
        willChangeValueForKey(QStringLiteral("documentEdited"));
        didChangeValueForKey(QStringLiteral("documentEdited"));
    }
    showEditedState();
    // Only changes to the contents start the wait. When an undo leads back to the unedited state
    // nothing new is scheduled, and a call still pending is turned down by autosaveDocument().
    if (isDocumentEdited() && (change == DocumentChangeType::ChangeDone || change == DocumentChangeType::ChangeUndone
                               || change == DocumentChangeType::ChangeRedone))
        scheduleAutosave();
}

void Document::showEditedState()
{
    for (WindowController *controller : windowControllers())
        controller->setWindowModified(isDocumentEdited());
}

// ---- Questions ----

void Document::askQuestion(const QString &text, const QString &informativeText, const QStringList &buttons,
                           std::function<void(const QString &answer)> answer)
{
    // The question is attached to the document's window if there is one. The answer arrives later
    // as the title of the chosen button, so callers compare it with the same strings they passed
    // in.
    QWidget *window = windowForSheet();
    auto *box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("documentQuestion"));
    box->setIcon(QMessageBox::Warning);
    box->setText(text);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    for (int i = 0; i < buttons.size(); ++i) {
        const QString &title = buttons.at(i);
        // The role follows from title and position: {"Save", "Cancel", "Don't Save"} become
        // accept, reject and destructive. The first button is the default, so the answer that
        // Return should give has to come first; "Cancel" is recognised by its exact title and
        // answers Escape.
        const QMessageBox::ButtonRole role = title == QLatin1String("Cancel") ? QMessageBox::RejectRole
                                             : i == 0                         ? QMessageBox::AcceptRole
                                                                              : QMessageBox::DestructiveRole;
        QPushButton *button = box->addButton(title, role);
        if (i == 0)
            box->setDefaultButton(button);
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(button);
    }
    _presentedDialog = box;
    QObject::connect(box, &QDialog::finished, box, [box, answer = std::move(answer)] {
        QAbstractButton *clicked = box->clickedButton();
        // Without a clicked button the answer matches no title. Both callers in this class treat
        // that like "Cancel", so a new caller should act only on the titles it knows.
        runGuarded([&] { answer(clicked ? clicked->text() : QString()); });
    });
    box->open();
}

// ---- Reverting ----

void Document::revertDocumentToSaved(QObject *)
{
    // A document that was never saved has no version to go back to.
    if (_fileURL.isEmpty()) {
        Application::beep();
        return;
    }
    const std::weak_ptr<Document> weakSelf = selfDocument();
    askQuestion(QStringLiteral("Do you want to revert to the most recently saved version of the document %1?")
                    .arg(QStringLiteral("\u201C%1\u201D").arg(displayName())),
                QStringLiteral("Your current changes will be lost."), {QStringLiteral("Revert"), QStringLiteral("Cancel")},
                [weakSelf](const QString &answer) {
                    const DocumentPtr self = weakSelf.lock();
                    // The question does not hold the document, so it may have ended or been closed
                    // in the meantime; a closed one must not be read again.
                    if (!self || answer != QLatin1String("Revert") || self->isClosed())
                        return;
                    Error error;
                    if (!self->revertToContentsOfURL(self->fileURL(), self->fileType(), &error))
                        self->presentError(error);
                });
}

// Reads first: if that fails, date and change count stay as they were, so the document does not
// pass for unchanged. Clearing the count also voids a pending autosave.
bool Document::revertToContentsOfURL(const QUrl &url, const QString &typeName, Error *error)
{
    if (!readFromURL(url, typeName, error))
        return false;
    _fileModificationDate = QFileInfo(url.toLocalFile()).lastModified();
    updateChangeCount(DocumentChangeType::ChangeCleared);
    return true;
}

// ---- Closing ----

void Document::canCloseDocumentWithDelegate(Completion completion)
{
    if (!isDocumentEdited()) {
        if (completion)
            completion(true);
        return;
    }
    const std::weak_ptr<Document> weakSelf = selfDocument();
    askQuestion(QStringLiteral("Do you want to save the changes made to the document %1?")
                    .arg(QStringLiteral("\u201C%1\u201D").arg(displayName())),
                QStringLiteral("Your changes will be lost if you don't save them."),
                {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")},
                [weakSelf, completion = std::move(completion)](const QString &answer) {
                    const DocumentPtr self = weakSelf.lock();
                    if (!self) {
                        if (completion)
                            completion(false);
                        return;
                    }
                    // "Save" hands the completion on, so closing waits for the result: a cancelled
                    // save panel or a failed write gives false and the document stays open. Of the
                    // other answers only "Don't Save" permits closing.
                    if (answer == QLatin1String("Save"))
                        self->saveDocumentWithDelegate(completion);
                    else if (completion)
                        completion(answer == QLatin1String("Don't Save"));
                });
}

// A window that is not the last one may close without a question, because the document lives on in
// the others. With two windows, closing the first finds one other and gets true; closing the
// second finds none and goes through canCloseDocumentWithDelegate().
void Document::shouldCloseWindowController(WindowController *controller, Completion completion)
{
    int others = 0;
    for (WindowController *each : windowControllers())
        others += each != controller ? 1 : 0;
    if (others > 0) {
        if (completion)
            completion(true);
        return;
    }
    const std::weak_ptr<Document> weakSelf = selfDocument();
    canCloseDocumentWithDelegate([weakSelf, completion = std::move(completion)](bool shouldClose) {
        // The document closes itself, together with its remaining window, before the completion
        // hears true. The completion therefore must not count on the document still being open.
        if (shouldClose) {
            if (const DocumentPtr self = weakSelf.lock())
                self->close();
        }
        if (completion)
            completion(shouldClose);
    });
}

// Closes without asking, so unsaved changes are lost unless canCloseDocumentWithDelegate() was
// consulted before.
void Document::close()
{
    if (_closed)
        return;
    // Set before anything else, so a call that comes back here while the windows close returns at
    // once. The new generation voids a pending autosave.
    _closed = true;
    ++_autosaveGeneration;
    // Kept alive until the end: removing it from the controller may drop the last owner.
    const DocumentPtr keep = selfDocument();
    // The loop runs over a copy and the member is emptied first, so whatever a closing window
    // calls finds a document without windows. Each controller is detached before it closes.
    const QList<WindowController *> controllers = windowControllers();
    _windowControllers.clear();
    for (WindowController *controller : controllers) {
        controller->setDocument({});
        controller->close();
    }
    if (_presentedDialog)
        _presentedDialog->close();
    if (keep)
        DocumentController::sharedDocumentController()->removeDocument(this);
}

// ---- Windows ----

void Document::addWindowController(WindowController *controller)
{
    // Adding a controller twice would make shouldCloseWindowController() go by a wrong list, so
    // null and duplicates are ignored.
    if (!controller || _windowControllers.contains(controller))
        return;
    _windowControllers.append(controller);
    // The controller gets an empty document if no shared_ptr owns this one yet, so windows should
    // be added after construction. Path and edited mark are passed on now because later updates
    // come only with a change.
    controller->setDocument(selfDocument());
    controller->setWindowFilePath(_fileURL.isLocalFile() ? _fileURL.toLocalFile() : QString());
    controller->setWindowModified(isDocumentEdited());
}

void Document::removeWindowController(WindowController *controller)
{
    _windowControllers.removeAll(controller);
}

QList<WindowController *> Document::windowControllers() const
{
    QList<WindowController *> controllers;
    // The controllers are held by QPointer and not owned; those destroyed meanwhile are skipped.
    // The cast is sound because addWindowController() is the way in and takes only
    // WindowController. The order is that of adding, which makes the first one the window for
    // sheets.
    for (const QPointer<QObject> &controller : _windowControllers) {
        if (controller)
            controllers.append(static_cast<WindowController *>(controller.data()));
    }
    return controllers;
}

void Document::showWindows()
{
    for (WindowController *controller : windowControllers())
        controller->makeKeyAndOrderFront();
    // Raised after the windows, which would otherwise cover the dialog.
    if (_presentedDialog) {
        _presentedDialog->raise();
        _presentedDialog->activateWindow();
    }
}

// Falls back to the application's main window while the document has none of its own. Callers here
// choose application-wide modality when no window results.
QWidget *Document::windowForSheet() const
{
    const QList<WindowController *> controllers = windowControllers();
    return controllers.isEmpty() ? Application::mainWindow() : controllers.first();
}

bool Document::presentError(const Error &error)
{
    return Application::presentError(error, windowForSheet());
}

// ---- Printing ----

void Document::printDocument(QObject *)
{
    printDocumentWithSettings({}, true, {});
}

// Prints in up to three steps, each of which may end later: the panel, prepareToPrint() and
// printToPrinter(). The completion gets true only when the last one succeeded; a cancelled panel,
// a document that has gone or one not ready gives false without an error shown.
void Document::printDocumentWithSettings(const QVariantMap &settings, bool showPrintPanel, Completion completion)
{
    // Shared because the print panel only borrows the raw pointer and the later steps still need
    // it: the handlers' copies keep the printer alive until the last of them is done.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const PrintInfo info = printInfo();
    printer->setPageLayout(info.pageLayout);
    // A local URL turns the job into a PDF file at that path; otherwise the output stays as the
    // printer has it.
    const QUrl saving = settings.value(QStringLiteral("NSJobSavingURL")).toUrl();
    if (saving.isLocalFile()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(saving.toLocalFile());
    }
    if (settings.contains(QStringLiteral("NSCopies")))
        printer->setCopyCount(settings.value(QStringLiteral("NSCopies")).toInt());
    const std::weak_ptr<Document> weakSelf = selfDocument();
    const auto print = [weakSelf, printer, completion](bool confirmed) {
        const DocumentPtr self = weakSelf.lock();
        if (!self || !confirmed) {
            if (completion)
                completion(false);
            return;
        }
        self->prepareToPrint([weakSelf, printer, completion](bool ready) {
            // Looked up anew, since preparing may take a while and the outer reference is not kept
            // for it.
            const DocumentPtr self = weakSelf.lock();
            bool printed = false;
            if (self && ready) {
                Error error;
                printed = self->printToPrinter(*printer, &error);
                if (!printed)
                    self->presentError(error);
            }
            if (completion)
                completion(printed);
        });
    };
    if (!showPrintPanel) {
        print(true);
        return;
    }
    auto *panel = new QPrintDialog(printer.get(), windowForSheet());
    panel->setObjectName(QStringLiteral("printPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    _presentedDialog = panel;
    QObject::connect(panel, &QDialog::finished, panel, [print](int result) { print(result == QDialog::Accepted); });
    panel->open();
}

// Refuses to print; the error names the document by its display name, so an untitled one is
// covered too.
bool Document::printToPrinter(QPrinter &, Error *error)
{
    return setError(error, Error::withDescription(Error::CocoaDomain, 0,
                                                  QStringLiteral("The document %1 cannot be printed.")
                                                      .arg(QStringLiteral("\u201C%1\u201D").arg(displayName()))));
}

// ---- Undo ----

bool Document::validateDocumentAction(const QString &action)
{
    if (action == QLatin1String("undo:")) {
        UndoManager *manager = undoManager();
        return manager && manager->canUndo();
    }
    if (action == QLatin1String("redo:")) {
        UndoManager *manager = undoManager();
        return manager && manager->canRedo();
    }
    if (action == QLatin1String("revertDocumentToSaved:"))
        return isDocumentEdited() && !_fileURL.isEmpty();
    return true;
}

// Made on first use, which can be a mere validation of "undo:" or "redo:". The document owns it,
// so the pointer is valid only as long as the document.
UndoManager *Document::undoManager()
{
    if (!_undoManager)
        _undoManager = std::make_unique<UndoManager>();
    return _undoManager.get();
}

} // namespace platform
