#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// A file named relative to a base item that may be moved or renamed while the reference lives.
// The base is held by an open descriptor of the item itself (O_PATH), so the kernel answers its
// current path wherever it went on the same file system. Immutable; appending makes a new
// reference sharing the base.
class HVURLFileReference
{
public:
    // A reference to the item at the URL; one to an item that does not exist resolves to nothing.
    explicit HVURLFileReference(const QUrl &url);

    // A reference with the same base and the component appended; without extension.
    HVURLFileReference referenceURLByAppendingPathComponent(const QString &component) const;
    // A reference with the same base, the file name appended and the extension given.
    HVURLFileReference referenceURLByAppendingFilename(const QString &filename, const QString &extension) const;

    // The base's current path with the components appended and then, when set, the extension;
    // an empty URL when the base item no longer exists.
    QUrl resolvedURL() const;

    // The base's current location, or an empty URL.
    QUrl baseURL() const;
    const QStringList &pathComponents() const { return _pathComponents; }
    const QString &extension() const { return _extension; }

private:
    struct Base;
    HVURLFileReference(std::shared_ptr<const Base> base, QStringList components, QString extension);

    std::shared_ptr<const Base> _base;
    QStringList _pathComponents;
    QString _extension;
};

namespace HVURLFileReferenceAdditions {

// A file reference to the item at the URL.
HVURLFileReference fileReference(const QUrl &url);

} // namespace HVURLFileReferenceAdditions
