#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace platform {

class Document;
using DocumentPtr = std::shared_ptr<Document>;

// A document: the content of one file of a type. Document classes read their content in
// readFromURL; a document controller makes them by type.
class Document : public Object
{
public:
    Document();
    ~Document() override;

    QUrl fileURL() const { return _fileURL; }
    void setFileURL(const QUrl &url) { _fileURL = url; }
    QString fileType() const { return _fileType; }
    void setFileType(const QString &type) { _fileType = type; }

    // Sets the file and type and reads the content; false with the reading's error.
    bool initWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error);
    // Reads the content of the file. The base reads nothing and fails: a document class that
    // opens files overrides it.
    virtual bool readFromURL(const QUrl &url, const QString &typeName, Error *error);

    // The name of the layout of the document's window, which also names its strings table; a
    // null name for a document without a window of its own.
    virtual QString windowNibName() const { return {}; }

    // The document's undo manager, made on first use.
    UndoManager *undoManager();
    bool hasUndoManager() const { return _undoManager != nullptr; }

private:
    QUrl _fileURL;
    QString _fileType;
    std::unique_ptr<UndoManager> _undoManager;
};

} // namespace platform
