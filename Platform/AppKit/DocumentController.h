#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Makes documents: each document type has a registered document class (a factory), and opening
// a file makes a document of the type's class and reads the file into it.
class DocumentController : public Object
{
public:
    using DocumentFactory = std::function<DocumentPtr()>;

    DocumentController();
    ~DocumentController() override;

    void registerDocumentClass(const QString &typeName, DocumentFactory factory);

    // A new document of the type's class with the file's content; nullptr and the error when the
    // type is unknown or reading fails.
    virtual DocumentPtr makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error);

private:
    QHash<QString, DocumentFactory> _documentClasses;
};

} // namespace platform
