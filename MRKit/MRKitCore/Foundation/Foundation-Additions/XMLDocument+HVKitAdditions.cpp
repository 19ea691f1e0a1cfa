/*
 * Reads the bytes of an XML document from a file or a web server and hands them to the platform's
 * parser. The scheme of the URL picks the source; for a web address fetchSynchronously() starts a
 * task on the shared session and blocks until the completion fulfils a promise. Null bytes mean
 * failure from either source and end in std::nullopt.
 */
#include "XMLDocument+HVKitAdditions.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <future>

namespace HVKitAdditions {

namespace {

constexpr double WebLoadTimeout = 10;

// One session for every synchronous load: its completions run on its own serial queue, which
// nobody else waits on, so a caller blocking here cannot block the answer it waits for.
const std::shared_ptr<platform::URLSession> &webLoadSession()
{
    // A local static is initialised once, even when several threads make their first load
    // together.
    static const std::shared_ptr<platform::URLSession> session = platform::URLSession::create({});
    return session;
}

QByteArray fetchSynchronously(const QUrl &url, platform::Error *error)
{
    struct Answer
    {
        QByteArray data;
        std::shared_ptr<const platform::HTTPURLResponse> response;
        platform::Error error;
    };
    // A promise cannot be copied, so the completion holds it through a shared pointer. That also
    // keeps it alive while set_value() is still returning and the woken caller has already left
    // this function.
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    auto task = webLoadSession()->dataTask(platform::URLRequest(url, WebLoadTimeout),
                                           [promise](const QByteArray &data,
                                                     const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                     const platform::Error &failure) {
                                               promise->set_value({data, response, failure});
                                           });
    task->resume();
    // Blocks the calling thread until the completion has run, so it has to come after resume().
    Answer answer = future.get();
    if (answer.error) {
        platform::setError(error, answer.error);
        return {};
    }
    // An answer without a response counts as status 0 and is refused below like any other status
    // outside 200 to 299.
    const int status = answer.response ? answer.response->statusCode : 0;
    if (status < 200 || status > 299) {
        QVariantMap info;
        info.insert(platform::Error::LocalizedDescriptionKey,
                    QStringLiteral("The server answered %1 for %2.")
                        .arg(status)
                        .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        // User info and query can carry passwords or tokens, so both the message and this entry
        // leave them out.
        info.insert(platform::Error::UrlKey, url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        info.insert(QStringLiteral("statusCode"), status);
        platform::setError(error, platform::Error(platform::Error::UrlDomain, platform::URLError::BadServerResponse, info));
        return {};
    }
    // An empty body is a document of nothing; the parser says so.
    return answer.data.isNull() ? QByteArray("") : answer.data;
}

} // namespace

std::optional<platform::XMLDocument> initWithContentsOfURL(const QUrl &url, int, platform::Error *error)
{
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
    if (url.isLocalFile() || web) {
        const QByteArray data = web ? fetchSynchronously(url, error) : platform::FileData::read(url.toLocalFile(), error);
        // An empty web answer arrives here as an empty array that is not null, and goes on to the
        // parser.
        if (data.isNull())
            return std::nullopt;
        platform::XMLDocument document = platform::XMLDocument::fromData(data, error);
        if (document.isNull())
            return std::nullopt;
        return document;
    }
    const QString description =
        QStringLiteral("XML is only read from files and web addresses, not from \"%1\" addresses.").arg(scheme);
    platform::Error failure =
        platform::Error::withDescription(platform::Error::CocoaDomain, XMLDocumentUnsupportedURLError, description);
    // The new error is built from the first one's user info, so its description is kept beside the
    // URL.
    QVariantMap info = failure.userInfo();
    info.insert(platform::Error::UrlKey, url.toString(QUrl::RemoveUserInfo));
    platform::setError(error, platform::Error(failure.domain(), failure.code(), info));
    return std::nullopt;
}

} // namespace HVKitAdditions
