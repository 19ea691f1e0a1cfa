// The capabilities document of a WMS service: a few of its fields, for the service list's
// maintainer (no map path asks for them).

#include "WorldMapServicesServer.h"

#include "String+Components.h"
#include "WMSService.h"
#include "XMLDocument+HVKitGDataAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"
#include "Platform/XML/XMLDocument.h"

#include <chrono>
#include <future>

namespace WorldMapServicesServerCapabilities {

// How long a capabilities fetch may block its caller.
constexpr double FetchTimeout = 30;

} // namespace WorldMapServicesServerCapabilities

// Makes an asynchronous fetch blocking: the handler fulfils a promise while the calling thread
// waits on its future. An unusable address, a transport error, a status outside 200 to 299 and a
// timeout all come back as an empty array, so a caller cannot tell these apart from an empty body.
QByteArray WorldMapServicesServer::capabilitiesDocumentAtURL(const QUrl &url)
{
    using WorldMapServicesServerCapabilities::FetchTimeout;
    if (!url.isValid() || url.isEmpty())
        return {};
    // The session answers on a queue of its own, so the caller may wait on any thread.
    static const std::shared_ptr<platform::URLSession> session
        = platform::URLSession::create(platform::URLSessionConfiguration());
    // Shared and captured by value, so a handler that runs after the wait below has given up still
    // finds a live promise to fulfil.
    auto answer = std::make_shared<std::promise<QByteArray>>();
    std::future<QByteArray> body = answer->get_future();
    const auto task = session->dataTask(platform::URLRequest(url, FetchTimeout),
                                        [answer](const QByteArray &data, const auto &response, const platform::Error &error) {
                                            const bool ok = error.isNull() && response && response->statusCode >= 200
                                                            && response->statusCode < 300;
                                            answer->set_value(ok ? data : QByteArray());
                                        });
    task->resume();
    // Waits 35 seconds, five more than the limit given to the request, so the request's own
    // timeout normally reports first and this wait is the backstop.
    if (body.wait_for(std::chrono::duration<double>(FetchTimeout + 5)) != std::future_status::ready) {
        task->cancel();
        return {};
    }
    return body.get();
}

QString WorldMapServicesServer::copyrightFromCapabilities(const QByteArray &document)
{
    const platform::XMLDocument xml = platform::XMLDocument::fromData(document);
    if (xml.isNull())
        return {};
    const QList<platform::XMLNode> nodes = xml.nodesForXPath(
        QStringLiteral("./WMT_MS_Capabilities/Service/ContactInformation/ContactPersonPrimary/ContactOrganization"));
    if (nodes.isEmpty())
        return {};
    // The list is known to hold a node here; where several match, the last one is taken.
    return nodes.last().stringValue();
}

QString WorldMapServicesServer::accessConstraintsFromCapabilities(const QByteArray &document)
{
    const platform::XMLDocument xml = platform::XMLDocument::fromData(document);
    if (xml.isNull())
        return {};
    if (!xml.nodesForXPath(QStringLiteral("./WMT_MS_Capabilities/Service/AccessConstraints")).isEmpty())
        return {};
    return Components::contentsOfTag(QString::fromLatin1(document), QStringLiteral("Abstract"));
}

// A document that does not parse still gives all three lines, with empty values such as title =
// "", because the lambda checks for the null document before it runs a path.
QStringList WorldMapServicesServer::testLinesForCapabilities(const QByteArray &document)
{
    const platform::XMLDocument xml = platform::XMLDocument::fromData(document);
    const auto value = [&xml](const QString &path) {
        return xml.isNull() ? QString() : HVKitGDataAdditions::stringForXPath(xml, path);
    };
    return {QStringLiteral("title = \"%1\"").arg(value(QStringLiteral("./WMT_MS_Capabilities/Service/Title"))),
            QStringLiteral("comment = \"%1\"").arg(value(QStringLiteral("./WMT_MS_Capabilities/Capability/Layer/Title"))),
            QStringLiteral("SRS = \"%1\"").arg(value(QStringLiteral("./WMT_MS_Capabilities/Capability/Layer/SRS")))};
}

// Blocks for the length of the fetch. For a null service the address builder reports a failed
// check and hands back an invalid address, for which nothing is fetched.
QString WorldMapServicesServer::copyrightForService(const std::shared_ptr<WMSService> &service)
{
    return copyrightFromCapabilities(capabilitiesDocumentAtURL(capabilitiesURLForWMSService(service)));
}

QString WorldMapServicesServer::accessConstraintsForService(const std::shared_ptr<WMSService> &service)
{
    return accessConstraintsFromCapabilities(capabilitiesDocumentAtURL(capabilitiesURLForWMSService(service)));
}

// Uses the address exactly as given, without adding request parameters, and blocks until the
// answer or the timeout before it logs the lines.
void WorldMapServicesServer::testServiceWithCapabilitiesURL(const QUrl &url)
{
    for (const QString &line : testLinesForCapabilities(capabilitiesDocumentAtURL(url)))
        platform::systemLog(line);
}
