#include "Platform/AppKit/DocumentController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace DocumentControllerShared {

std::shared_ptr<platform::DocumentController> &sharedReference()
{
    static std::shared_ptr<platform::DocumentController> controller;
    return controller;
}

} // namespace DocumentControllerShared

namespace platform {

// The New and Open commands reach the controller, the last responder, by these names.
static const auto documentControllerRegistration =
    ClassRegistration<DocumentController>(QStringLiteral("NSDocumentController"))
        .operation(QStringLiteral("newDocument:"),
                   [](DocumentController &self, const QVariant &sender) { self.newDocument(sender.value<QObject *>()); })
        .operation(QStringLiteral("openDocument:"), [](DocumentController &self, const QVariant &sender) {
            self.openDocument(sender.value<QObject *>());
        });

DocumentController::DocumentController() = default;
DocumentController::~DocumentController() = default;

std::shared_ptr<DocumentController> DocumentController::sharedDocumentController()
{
    std::shared_ptr<DocumentController> &shared = DocumentControllerShared::sharedReference();
    if (!shared)
        shared = std::make_shared<DocumentController>();
    return shared;
}

void DocumentController::setSharedDocumentController(const std::shared_ptr<DocumentController> &controller)
{
    DocumentControllerShared::sharedReference() = controller;
}

// ---- Types ----

void DocumentController::registerDocumentType(const DocumentType &type)
{
    for (DocumentType &existing : _types) {
        if (existing.name == type.name) {
            existing = type;
            return;
        }
    }
    _types.append(type);
}

void DocumentController::registerDocumentClass(const QString &typeName, DocumentFactory factory)
{
    DocumentType type;
    if (const DocumentType *existing = typeNamed(typeName))
        type = *existing;
    type.name = typeName;
    type.factory = std::move(factory);
    registerDocumentType(type);
}

const DocumentType *DocumentController::typeNamed(const QString &name) const
{
    for (const DocumentType &type : _types) {
        if (type.name == name)
            return &type;
    }
    return nullptr;
}

QString DocumentController::defaultType() const
{
    for (const DocumentType &type : _types) {
        if (type.role == DocumentType::Role::Editor && type.factory)
            return type.name;
    }
    return {};
}

QStringList DocumentController::fileExtensionsFromType(const QString &typeName) const
{
    const DocumentType *type = typeNamed(typeName);
    return type ? type->extensions : QStringList();
}

QString DocumentController::typeFromFileExtension(const QString &extension) const
{
    for (const DocumentType &type : _types) {
        if (type.extensions.contains(extension, Qt::CaseInsensitive))
            return type.name;
    }
    return {};
}

QString DocumentController::typeForContentsOfURL(const QUrl &url, Error *error) const
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        // 260: the platform's code for a file that does not exist.
        setError(error, Error(Error::CocoaDomain, 260,
                              {{Error::LocalizedDescriptionKey,
                                QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.")
                                    .arg(info.fileName())},
                               {Error::FilePathKey, path}}));
        return {};
    }
    const QString type = typeFromFileExtension(info.suffix());
    if (type.isEmpty()) {
        // 256: the platform's code for a file that could not be read.
        setError(error, Error(Error::CocoaDomain, 256,
                              {{Error::LocalizedDescriptionKey,
                                QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because its type is unknown.")
                                    .arg(info.fileName())},
                               {Error::FilePathKey, path}}));
    }
    return type;
}

// ---- Documents ----

void DocumentController::addDocument(const DocumentPtr &document)
{
    if (document && !_documents.contains(document))
        _documents.append(document);
}

void DocumentController::removeDocument(Document *document)
{
    _documents.removeIf([document](const DocumentPtr &each) { return each.get() == document; });
}

DocumentPtr DocumentController::documentForURL(const QUrl &url) const
{
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    for (const DocumentPtr &document : _documents) {
        if (document->fileURL().isLocalFile() && QFileInfo(document->fileURL().toLocalFile()).absoluteFilePath() == path)
            return document;
    }
    return nullptr;
}

DocumentPtr DocumentController::currentDocument() const
{
    auto *window = qobject_cast<WindowController *>(Application::mainWindow());
    if (!window || !window->document())
        return nullptr;
    for (const DocumentPtr &document : _documents) {
        if (document.get() == window->document())
            return document;
    }
    return nullptr;
}

bool DocumentController::hasEditedDocuments() const
{
    for (const DocumentPtr &document : _documents) {
        if (document->isDocumentEdited())
            return true;
    }
    return false;
}

// ---- Making and opening ----

DocumentPtr DocumentController::makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error)
{
    const DocumentType *type = typeNamed(typeName);
    DocumentPtr document = type && type->factory ? type->factory() : nullptr;
    if (!document) {
        // 256: the platform's code for a file that could not be read.
        setError(error, Error(Error::CocoaDomain, 256,
                              {{Error::LocalizedDescriptionKey,
                                QStringLiteral("No document class opens documents of the type \"%1\".").arg(typeName)},
                               {Error::FilePathKey, url.toLocalFile()}}));
        return nullptr;
    }
    Error failure;
    if (!document->initWithContentsOfURL(url, typeName, &failure)) {
        setError(error, failure);
        return nullptr;
    }
    return document;
}

DocumentPtr DocumentController::makeUntitledDocumentOfType(const QString &typeName, Error *error)
{
    const DocumentType *type = typeNamed(typeName);
    DocumentPtr document = type && type->factory ? type->factory() : nullptr;
    if (!document) {
        setError(error, Error::withDescription(Error::CocoaDomain, 256,
                                               QStringLiteral("No document class makes documents of the type \"%1\".")
                                                   .arg(typeName)));
        return nullptr;
    }
    Error failure;
    if (!document->initWithType(typeName, &failure)) {
        setError(error, failure);
        return nullptr;
    }
    return document;
}

DocumentPtr DocumentController::openUntitledDocumentAndDisplay(bool displayDocument, Error *error)
{
    DocumentPtr document = makeUntitledDocumentOfType(defaultType(), error);
    if (!document)
        return nullptr;
    addDocument(document);
    if (displayDocument) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool displayDocument, OpenCompletion completion)
{
    if (DocumentPtr open = documentForURL(url)) {
        if (displayDocument)
            open->showWindows();
        if (completion)
            completion(open, true, nullptr);
        return;
    }
    Error error;
    const QString type = typeForContentsOfURL(url, &error);
    DocumentPtr document = type.isEmpty() ? nullptr : makeDocumentWithContentsOfURL(url, type, &error);
    if (!document) {
        if (completion)
            completion(nullptr, false, &error);
        return;
    }
    addDocument(document);
    if (displayDocument) {
        document->makeWindowControllers();
        document->showWindows();
    }
    if (completion)
        completion(document, false, nullptr);
}

void DocumentController::newDocument(QObject *)
{
    Error error;
    if (!openUntitledDocumentAndDisplay(true, &error))
        presentError(error);
}

void DocumentController::openDocument(QObject *)
{
    const std::weak_ptr<DocumentController> weakSelf =
        std::static_pointer_cast<DocumentController>(weak_from_this().lock());
    beginOpenPanel([weakSelf](const QList<QUrl> &urls) {
        const std::shared_ptr<DocumentController> self = weakSelf.lock();
        if (!self)
            return;
        for (const QUrl &url : urls) {
            self->openDocumentWithContentsOfURL(url, true, [self](const DocumentPtr &, bool, const Error *error) {
                if (error)
                    self->presentError(*error);
            });
        }
    });
}

void DocumentController::beginOpenPanel(std::function<void(const QList<QUrl> &urls)> completion)
{
    auto *panel = new QFileDialog(Application::mainWindow());
    panel->setObjectName(QStringLiteral("openPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    QStringList filters;
    for (const DocumentType &type : _types) {
        if (type.extensions.isEmpty() || type.role == DocumentType::Role::None)
            continue;
        QStringList own;
        for (const QString &extension : type.extensions)
            own << QStringLiteral("*.") + extension;
        patterns << own;
        filters << QStringLiteral("%1 (%2)").arg(type.name, own.join(QLatin1Char(' ')));
    }
    if (!patterns.isEmpty())
        filters.prepend(QStringLiteral("All Documents (%1)").arg(patterns.join(QLatin1Char(' '))));
    panel->setNameFilters(filters);
    panel->setDirectory(QDir::homePath());
    QObject::connect(panel, &QDialog::finished, panel, [panel, completion = std::move(completion)](int result) {
        QList<QUrl> urls;
        if (result == QDialog::Accepted) {
            for (const QString &path : panel->selectedFiles())
                urls << QUrl::fromLocalFile(path);
        }
        if (completion)
            completion(urls);
    });
    panel->open();
}

// ---- Closing and quitting ----

void DocumentController::reviewUnsavedDocuments(std::function<void(bool shouldTerminate)> completion)
{
    QList<std::weak_ptr<Document>> pending;
    for (const DocumentPtr &document : _documents) {
        if (document->isDocumentEdited())
            pending.append(document);
    }
    reviewNext(std::move(pending), std::move(completion));
}

void DocumentController::reviewNext(QList<std::weak_ptr<Document>> pending, std::function<void(bool)> completion)
{
    while (!pending.isEmpty() && pending.first().expired())
        pending.removeFirst();
    if (pending.isEmpty()) {
        if (completion)
            completion(true);
        return;
    }
    const DocumentPtr document = pending.takeFirst().lock();
    const std::weak_ptr<DocumentController> weakSelf =
        std::static_pointer_cast<DocumentController>(weak_from_this().lock());
    document->canCloseDocumentWithDelegate(
        [weakSelf, document, pending = std::move(pending), completion = std::move(completion)](bool shouldClose) mutable {
            if (!shouldClose) {
                if (completion)
                    completion(false);
                return;
            }
            document->close();
            if (const std::shared_ptr<DocumentController> self = weakSelf.lock())
                self->reviewNext(std::move(pending), std::move(completion));
            else if (completion)
                completion(true);
        });
}

void DocumentController::closeAllDocuments(std::function<void(bool didCloseAll)> completion)
{
    const std::weak_ptr<DocumentController> weakSelf =
        std::static_pointer_cast<DocumentController>(weak_from_this().lock());
    reviewUnsavedDocuments([weakSelf, completion = std::move(completion)](bool all) {
        if (all) {
            if (const std::shared_ptr<DocumentController> self = weakSelf.lock()) {
                for (const DocumentPtr &document : self->documents())
                    document->close();
            }
        }
        if (completion)
            completion(all);
    });
}

bool DocumentController::presentError(const Error &error)
{
    return Application::presentError(error, Application::mainWindow());
}

} // namespace platform
