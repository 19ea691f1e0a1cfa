#include "UXPasteboard.h"

#include "Bundle+HVKitAdditions.h"
#include "Error+TBExtensions.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVFileManager.h"
#include "HVTraceLog.h"
#include "String+Components.h"
#include "String+HTMLEncoding.h"
#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>

#include <exception>
#include <mutex>

namespace {

// The characters a URL path keeps as they are: besides letters, digits and "-._~", the
// sub-delimiters and ":", "@" and "/".
const QByteArray PasteboardPathAllowedCharacters = QByteArrayLiteral("!$&'()*+,;=:@/");

// Decodes an image through Qt's readers; one announcing a size above the bound is refused
// before its pixels are allocated, and one that tells its size only while decoding, after.
QImage boundedFaviconImage(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int bound = UXPasteboard::MaximumFaviconPixelSize;
    const QSize announced = reader.size();
    if (announced.isValid() && (announced.width() > bound || announced.height() > bound))
        return {};
    QImage image = reader.read();
    if (image.width() > bound || image.height() > bound)
        return {};
    return image;
}

} // namespace

QByteArray UXPasteboard::pageHead(const QByteArray &data)
{
    if (std::uint64_t(data.size()) <= MaximumPageBytes)
        return data;
    QByteArray head = data.left(qsizetype(MaximumPageBytes));
    // A UTF-8 character cut in two would make the whole head undecodable as UTF-8 (and read as
    // Latin-1): the cut moves back to the start of that character.
    qsizetype lead = head.size() - 1;
    while (lead > 0 && head.size() - lead < 4 && (uchar(head[lead]) & 0xC0) == 0x80)
        --lead;
    const uchar first = uchar(head[lead]);
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (head.size() - lead < length)
        head.truncate(lead);
    return head;
}

const std::shared_ptr<UXPasteboard> &UXPasteboard::generalPasteboard()
{
    static const std::shared_ptr<UXPasteboard> instance = std::make_shared<UXPasteboard>();
    return instance;
}

QString UXPasteboard::faviconFolder()
{
    static std::once_flag once;
    static QString folder;
    std::call_once(once, [] {
        folder = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("UXPasteboard"));
        // A folder that cannot be made shows as a failed download later; nothing to do here.
        HVFileManager::sharedInstance().prepareIntermediateDirectoriesAtPath(folder);
    });
    return folder;
}

QString UXPasteboard::faviconPathForHost(const QString &host)
{
    // The host becomes a file name of letters, digits, "-" and "." only: an internationalised
    // name in its ASCII form, anything else (the colons of an IPv6 address, say) as "_". A name
    // of dots alone would name the folder or its parent.
    const QByteArray ace = QUrl::toAce(host);
    QString name = ace.isEmpty() ? host : QString::fromLatin1(ace);
    for (QChar &c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'-' || c == u'.';
        if (!plain)
            c = u'_';
    }
    if (name.isEmpty() || name.count(u'.') == name.size())
        return {};
    return QDir(faviconFolder()).filePath(name + QStringLiteral(".ico"));
}

std::shared_ptr<HVDownloadManager3> UXPasteboard::downloadManager() const
{
    return _downloadManager ? _downloadManager : HVDownloadManager3::mainManager();
}

void UXPasteboard::setDownloadManager(std::shared_ptr<HVDownloadManager3> downloadManager)
{
    _downloadManager = std::move(downloadManager);
}

void UXPasteboard::fetchTitleFromURL(const QUrl &url, TitleCompletionHandler completionHandler)
{
    if (url.isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for url != nil");
    if (!completionHandler) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for completionHandler != nil");
        completionHandler = [](const QString &, const QIcon &, const platform::Error &) {};
    }

    if (url.scheme() != QStringLiteral("https")) {
        completionHandler(tileFromURLComponents(url), QIcon(), platform::Error());
        return;
    }

    auto self = std::static_pointer_cast<UXPasteboard>(shared_from_this());
    fetchFaviconForURL(url, [self, url, completionHandler](const QIcon &image, const platform::Error &) {
        // Whatever became of the icon, the title is fetched.
        self->fetchPageTitle(url, image, completionHandler);
    });
}

void UXPasteboard::fetchPageTitle(const QUrl &url, const QIcon &favicon, TitleCompletionHandler completionHandler)
{
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setTimeout(_downloadTimeout);
    configuration.setMaximumRetries(0);
    // An unreadable page is not remembered: the next ask reads it again.
    configuration.setNotAvailableCacheDuration(0);
    configuration.setServerErrorCacheDuration(0);

    auto self = std::static_pointer_cast<UXPasteboard>(shared_from_this());
    downloadManager()->downloadURLRequest(
        HVURLRequest::requestWithURL(url), configuration,
        [self, url, favicon, completionHandler](const QByteArray &data, const platform::Error &, std::uint64_t *,
                                                HVDownloadResultStats) {
            // Decoding and cleaning a page of up to 256 KiB is kept off the main thread.
            TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock(
                [self, url, favicon, completionHandler, data] {
                    QString title = self->titleFromPageData(data);
                    if (title.isEmpty())
                        title = self->tileFromURLComponents(url);
                    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([title, favicon, completionHandler] {
                        if (title.isEmpty())
                            completionHandler(QString(), favicon, TBExtensions::ensureError(platform::Error()));
                        else
                            completionHandler(title, favicon, platform::Error());
                    });
                });
        });
}

QString UXPasteboard::titleFromPageData(const QByteArray &data) const
{
    if (data.isEmpty())
        return {};
    const QString text = Components::stringFromArbitraryData(pageHead(data));
    if (text.isEmpty())
        return {};
    const QString between = Components::contentsBetweenString(text, QStringLiteral("<title>"), QStringLiteral("</title>"));
    if (between.isEmpty())
        return {};
    return titleFromURLBeautified(between);
}

void UXPasteboard::fetchFaviconForURL(const QUrl &url, FaviconCompletionHandler completionHandler)
{
    if (!completionHandler) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for completionHandler != nil");
        completionHandler = [](const QIcon &, const platform::Error &) {};
    }
    const QString folder = faviconFolder();
    const QString path = faviconPathForHost(url.host());
    if (url.scheme() != QStringLiteral("https") || folder.isEmpty() || path.isEmpty()) {
        completionHandler(QIcon(), TBExtensions::ensureError(platform::Error()));
        return;
    }

    // Path, query and fragment of the page's address are dropped. The port stays: a site served
    // on another port has its icon there, not on the default port of whatever else runs on
    // the host.
    QUrl iconURL;
    iconURL.setScheme(url.scheme());
    iconURL.setHost(url.host());
    iconURL.setPort(url.port());
    iconURL.setPath(QStringLiteral("/favicon.ico"));

    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    configuration.setTimeout(_downloadTimeout);
    // The title waits for the icon: a failed icon is not tried again seconds later.
    configuration.setMaximumRetries(0);
    downloadManager()->downloadURL(iconURL, path, configuration,
                                   [completionHandler](const QByteArray &data, const platform::Error &error,
                                                       std::uint64_t *, HVDownloadResultStats) {
                                       if (error) {
                                           completionHandler(QIcon(), error);
                                           return;
                                       }
                                       const QImage image = boundedFaviconImage(data);
                                       if (image.isNull())
                                           completionHandler(QIcon(), TBExtensions::ensureError(platform::Error()));
                                       else
                                           completionHandler(QIcon(QPixmap::fromImage(image)), platform::Error());
                                   });
}

QString UXPasteboard::tileFromURLComponents(const QUrl &url) const
{
    QString title = url.host();
    if (title.isEmpty())
        return {};
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    QString last = path.mid(path.lastIndexOf(u'/') + 1);
    // The extension goes; a leading dot starts a hidden name, not an extension.
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0)
        last.truncate(dot);
    if (!last.isEmpty()) {
        title += QLatin1Char('/');
        title += last;
    }
    return titleFromURLBeautified(title);
}

QString UXPasteboard::titleFromURLBeautified(const QString &string) const
{
    QString title = HTMLEncoding::stringByDecodingHTMLEntities(string);
    title.replace(u'\n', u' ');
    title = title.trimmed();
    for (const char *prefix : {"www.", "blog.", "app."})
        title = Components::stringByStrippingPrefix(title, QString::fromLatin1(prefix));
    title = Components::stringByStrippingSuffix(title, QStringLiteral(" - YouTube"));
    title = titleFromString(title, QStringLiteral("jira"), QStringLiteral("/jira/.*/(.+)$"));
    title = titleFromString(title, QStringLiteral("amazon"), QStringLiteral("amazon\\.\\w+/(.+)/dp/"));
    return title;
}

QString UXPasteboard::titleFromString(const QString &string, const QString &resultPrefix, const QString &regexp) const
{
    if (string.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for in_string != nil");
        return {};
    }
    if (regexp.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for pattern != nil");
        return {};
    }
    try {
        const QString encoded = QString::fromLatin1(string.toUtf8().toPercentEncoding(PasteboardPathAllowedCharacters));
        const QRegularExpression expression(regexp, QRegularExpression::CaseInsensitiveOption);
        // An invalid pattern finds nothing.
        if (!expression.isValid())
            return string;
        const QRegularExpressionMatch match = expression.match(encoded);
        if (!match.hasMatch() || expression.captureCount() < 1 || match.capturedStart(1) < 0)
            return string;
        const QString group = match.captured(1);
        if (resultPrefix.isEmpty())
            return group;
        return QStringLiteral("%1: %2").arg(resultPrefix, group);
    } catch (const std::exception &exception) {
        const QString what = QString::fromUtf8(exception.what());
        _TraceLog(QStringLiteral("UXPasteboard"), QStringLiteral("titleFromString:resultPrefix:regexp:"), __FILE__,
                  __LINE__,
                  QStringLiteral("exception 0x%1 %2")
                      .arg(quintptr(&exception), 0, 16)
                      .arg(what));
        return string;
    }
}
