#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

// A kept reference to a file the user chose. Linux has no bookmarks and no scoped access: the
// bookmark data are the file's absolute path (UTF-8), which resolve while an item exists there,
// and access needs no grant. Used from one thread at a time.
class HVURLBookmark
{
public:
    // Keeps the URL, which should be a file URL of an existing item (each failed expectation is
    // reported; the bookmark is made all the same).
    static std::shared_ptr<HVURLBookmark> initWithFileURL(const QUrl &fileURL);
    // Keeps the data; empty data are reported.
    static std::shared_ptr<HVURLBookmark> initWithBookmarkData(const QByteArray &bookmarkData);

    const QUrl &fileURL() const { return _fileURL; }
    const QByteArray &bookmarkData() const { return _bookmarkData; }

    // Makes bookmark data of fileURL: true and the data, or false and the error (Cocoa 260 for
    // a file that is not there).
    bool bookmarkData(QByteArray *data, platform::Error *error) const;
    // True when data are held; otherwise makes and keeps them.
    bool ensureBookmarkDataWithError(platform::Error *error);
    // The file the data lead to: true and the URL, or false and the error (Cocoa 260 when
    // nothing is at the path any more).
    bool resolvedFileURL(QUrl *url, platform::Error *error);
    // Calls the block once with the resolved URL and a null error, or with an empty URL and the error.
    void performAccess(const std::function<void(const QUrl &url, const platform::Error &error)> &block);

private:
    HVURLBookmark() = default;

    QUrl _fileURL;
    QByteArray _bookmarkData;
};
