#include "Platform/AppKit/DocumentController.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace platform {

static const auto registration = ClassRegistration<DocumentController>(QStringLiteral("NSDocumentController"));

DocumentController::DocumentController() = default;
DocumentController::~DocumentController() = default;

void DocumentController::registerDocumentClass(const QString &typeName, DocumentFactory factory)
{
    _documentClasses.insert(typeName, std::move(factory));
}

DocumentPtr DocumentController::makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error)
{
    const DocumentFactory factory = _documentClasses.value(typeName);
    DocumentPtr document = factory ? factory() : nullptr;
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

} // namespace platform
