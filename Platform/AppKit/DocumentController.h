#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

namespace platform {

// One document type the application declares: its name, the file extensions (without dot,
// compared without regard to case) that have it, and how documents of it are made. A viewer
// type opens but is not offered for new documents; an editor type is, the first one being the
// default type of untitled documents.
struct DocumentType
{
    enum class Role { Editor, Viewer, None };

    QString name;
    QStringList extensions;
    Role role = Role::Editor;
    std::function<DocumentPtr()> factory;
};

// Keeps the application's open documents and makes them: each document type has a factory, and
// opening a file finds its type, makes a document of the type's class and reads the file into
// it. The first controller installed is the shared one; without one a plain controller is made
// on first request. Main thread only.
class DocumentController : public Object
{
public:
    using DocumentFactory = std::function<DocumentPtr()>;
    // Called with the document (nullptr on failure), whether it was open already, and the
    // error (nullptr without one).
    using OpenCompletion = std::function<void(const DocumentPtr &document, bool documentWasAlreadyOpen, const Error *error)>;

    DocumentController();
    ~DocumentController() override;

    // The application's controller.
    static std::shared_ptr<DocumentController> sharedDocumentController();
    // Makes the controller the shared one (nullptr forgets it; the next request makes a plain one).
    static void setSharedDocumentController(const std::shared_ptr<DocumentController> &controller);

    // ---- Types ----

    void registerDocumentType(const DocumentType &type);
    // A type with only a factory, reached by name.
    void registerDocumentClass(const QString &typeName, DocumentFactory factory);
    const QList<DocumentType> &documentTypes() const { return _types; }
    // The first editor type: the type of untitled documents; null without one.
    QString defaultType() const;
    QStringList fileExtensionsFromType(const QString &typeName) const;
    // The first declared type for the extension; null for none.
    QString typeFromFileExtension(const QString &extension) const;
    // The type of the file, from its extension; an error naming the file when it has no
    // declared type or does not exist.
    virtual QString typeForContentsOfURL(const QUrl &url, Error *error) const;

    // ---- Documents ----

    QList<DocumentPtr> documents() const { return _documents; }
    virtual void addDocument(const DocumentPtr &document);
    virtual void removeDocument(Document *document);
    // The open document of the file, or nullptr.
    DocumentPtr documentForURL(const QUrl &url) const;
    // The document of the main window, or nullptr.
    virtual DocumentPtr currentDocument() const;
    // Whether an open document has unsaved changes.
    bool hasEditedDocuments() const;

    // ---- Making and opening ----

    // A new document of the type's class with the file's content; nullptr and the error when the
    // type is unknown or reading fails.
    virtual DocumentPtr makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error);
    // A new untitled document of the type's class.
    virtual DocumentPtr makeUntitledDocumentOfType(const QString &typeName, Error *error);
    // Makes an untitled document of the default type, adds it and, with display, shows its
    // windows. nullptr and the error on failure.
    virtual DocumentPtr openUntitledDocumentAndDisplay(bool displayDocument, Error *error);
    // Opens the file: the open document of the file is shown again; otherwise a document of the
    // file's type is made, added and (with display) shown. The completion runs once, before
    // this returns, with the document or the error (the caller presents it).
    virtual void openDocumentWithContentsOfURL(const QUrl &url, bool displayDocument, OpenCompletion completion);

    // The New command.
    virtual void newDocument(QObject *sender);
    // The Open command: the open panel, then every chosen file is opened; failures are presented.
    virtual void openDocument(QObject *sender);
    // Runs the open panel for the declared types and hands the chosen files (none when
    // cancelled) to the completion.
    void beginOpenPanel(std::function<void(const QList<QUrl> &urls)> completion);

    // ---- Closing and quitting ----

    // Asks every edited document in turn whether it may close (Save / Cancel / Don't Save) and
    // closes those that agree; the first that refuses ends the review. The completion tells
    // whether all of them agreed, so that quitting may go on.
    virtual void reviewUnsavedDocuments(std::function<void(bool shouldTerminate)> completion);
    // Closes every document that may close, asking as above.
    void closeAllDocuments(std::function<void(bool didCloseAll)> completion);

    // Presents the error on the main window.
    virtual bool presentError(const Error &error);

    // Seconds between a change of a document that autosaves in place and the autosave; 0
    // switches autosaving off. 5 unless set.
    double autosavingDelay() const { return _autosavingDelay; }
    void setAutosavingDelay(double seconds) { _autosavingDelay = seconds; }

private:
    const DocumentType *typeNamed(const QString &name) const;
    void reviewNext(QList<std::weak_ptr<Document>> pending, std::function<void(bool)> completion);

    QList<DocumentType> _types;
    QList<DocumentPtr> _documents;
    double _autosavingDelay = 5.0;
};

} // namespace platform
