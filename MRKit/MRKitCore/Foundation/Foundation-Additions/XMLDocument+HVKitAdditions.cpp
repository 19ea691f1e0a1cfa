#include "XMLDocument+HVKitAdditions.h"

#include "Platform/Foundation/FileData.h"

namespace HVKitAdditions {

std::optional<platform::XMLDocument> initWithContentsOfURL(const QUrl &url, int, platform::Error *error)
{
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile()) {
        const QByteArray data = platform::FileData::read(url.toLocalFile(), error);
        if (data.isNull())
            return std::nullopt;
        platform::XMLDocument document = platform::XMLDocument::fromData(data, error);
        if (document.isNull())
            return std::nullopt;
        return document;
    }
    QString description;
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        description = QStringLiteral("Loading XML from %1 is not available yet: web addresses need the download manager.")
                          .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    else
        description = QStringLiteral("XML is only read from files and web addresses, not from \"%1\" addresses.").arg(scheme);
    platform::Error failure =
        platform::Error::withDescription(platform::Error::CocoaDomain, XMLDocumentUnsupportedURLError, description);
    QVariantMap info = failure.userInfo();
    info.insert(platform::Error::UrlKey, url.toString(QUrl::RemoveUserInfo));
    platform::setError(error, platform::Error(failure.domain(), failure.code(), info));
    return std::nullopt;
}

} // namespace HVKitAdditions
