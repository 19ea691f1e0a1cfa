#include "Platform/AppKit/Document.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace platform {

static const auto registration = ClassRegistration<Document>(QStringLiteral("NSDocument"));

Document::Document() = default;
Document::~Document() = default;

UndoManager *Document::undoManager()
{
    if (!_undoManager)
        _undoManager = std::make_unique<UndoManager>();
    return _undoManager.get();
}

bool Document::initWithContentsOfURL(const QUrl &url, const QString &typeName, Error *error)
{
    setFileURL(url);
    setFileType(typeName);
    return readFromURL(url, typeName, error);
}

bool Document::readFromURL(const QUrl &url, const QString &typeName, Error *error)
{
    Q_UNUSED(typeName)
    // 256: the platform's code for a file that could not be read.
    return setError(error, Error(Error::CocoaDomain, 256,
                                 {{Error::LocalizedDescriptionKey, QStringLiteral("The document could not be read.")},
                                  {Error::FilePathKey, url.toLocalFile()}}));
}

} // namespace platform
