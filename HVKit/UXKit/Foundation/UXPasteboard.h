#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QIcon>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class HVDownloadManager3;

// Turns a URL into a short title a person can read and, for https addresses, the site's icon.
//
// For an https address the favicon ("/favicon.ico" of the host and port) is downloaded into
// the cache folder "UXPasteboard" as "<host>.ico", then the page is read and the text of its
// first title element is cleaned and answered. Every other address, and a page that gives no title, gets a
// title made from the address alone (host and last path component). Titles pass through fixed
// clean-up rules: common host prefixes, a video site's title suffix, and issue-tracker and shop
// addresses reduced to their essential part.
//
// Both downloads go through the download manager, within its size bound: each gives up after
// 15 s, a redirect never leaves https, the title is looked for in the page's first 256 KiB
// only, and an icon above 1024 pixels a side is refused before it is decoded. Holds no
// pasteboard contents: callers hand it the URL.
//
// Started on the main thread; the answers arrive on the main queue (a non-https address's at
// once, within the call). The page's decoding and cleaning run on the low-priority queue.
class UXPasteboard : public platform::Object
{
public:
    using TitleCompletionHandler =
        std::function<void(const QString &title, const QIcon &favicon, const platform::Error &error)>;
    using FaviconCompletionHandler = std::function<void(const QIcon &image, const platform::Error &error)>;

    // How long the favicon's and the page's downloads may take, in seconds.
    static constexpr double DownloadTimeout = 15;
    // The title is looked for in this much of the page: a title sits at a page's start, and
    // decoding and searching a huge page would be wasted.
    static constexpr std::uint64_t MaximumPageBytes = 256 * 1024;
    // Larger icons are refused before their pixels are allocated.
    static constexpr int MaximumFaviconPixelSize = 1024;

    UXPasteboard() = default;

    static const std::shared_ptr<UXPasteboard> &generalPasteboard();

    // The block runs once with a title, the favicon (null when none) and no error; only when not
    // even the address gives a title (no host) does it get the generic error.
    void fetchTitleFromURL(const QUrl &url, TitleCompletionHandler completionHandler);
    // The block runs once with the image and no error, or a null image and the error (the
    // generic one for a non-https address or data that is no image).
    void fetchFaviconForURL(const QUrl &url, FaviconCompletionHandler completionHandler);

    // The host, with the path's last component (without its extension) appended after a "/",
    // cleaned; null without a host.
    QString tileFromURLComponents(const QUrl &url) const;
    // Entities decoded, line feeds made blanks, trimmed, the prefixes "www.", "blog." and "app."
    // and the suffix " - YouTube" removed, issue-tracker and shop addresses reduced.
    QString titleFromURLBeautified(const QString &string) const;
    // The string percent-encoded for a URL path, matched case-insensitively against the pattern:
    // the first capture group of the first match (still encoded), after "<prefix>: " when a
    // prefix is given; the string unchanged without a match.
    QString titleFromString(const QString &string, const QString &resultPrefix, const QString &regexp) const;

    // The page's first MaximumPageBytes, cut back to the start of a UTF-8 character cut in two.
    static QByteArray pageHead(const QByteArray &data);

    // The folder the favicons are kept in, created on first use.
    static QString faviconFolder();
    // The file of the host's favicon in that folder: the host as a safe file name plus ".ico";
    // null for a host that gives no name.
    static QString faviconPathForHost(const QString &host);

    // The download manager of both downloads: the main manager unless another is set (one that
    // trusts a private certificate authority, for instance).
    std::shared_ptr<HVDownloadManager3> downloadManager() const;
    void setDownloadManager(std::shared_ptr<HVDownloadManager3> downloadManager);
    // DownloadTimeout unless set.
    double downloadTimeout() const { return _downloadTimeout; }
    void setDownloadTimeout(double seconds) { _downloadTimeout = seconds; }

private:
    void fetchPageTitle(const QUrl &url, const QIcon &favicon, TitleCompletionHandler completionHandler);
    QString titleFromPageData(const QByteArray &data) const;

    std::shared_ptr<HVDownloadManager3> _downloadManager;
    double _downloadTimeout = DownloadTimeout;
};
