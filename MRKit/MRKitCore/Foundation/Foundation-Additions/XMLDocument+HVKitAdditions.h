#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QUrl>

#include <optional>

namespace HVKitAdditions {

// Error codes of initWithContentsOfURL in Error::CocoaDomain.
inline constexpr qint64 XMLDocumentUnsupportedURLError = 262;

// The document at a file URL or a web address (http, https). A web address is fetched while the
// caller waits, always from the network and for at most 10 seconds; an answer other than 2xx is
// an error (-1011 in the URL domain, with its "statusCode"), never a document made of an error
// page. Every other scheme is refused. The document is parsed by the platform's guarded reader whatever the options:
// nothing is fetched from the network, no external entity or document type definition is
// loaded, and entity expansion is bounded; `options` exists for the callers of the older
// interface and changes none of that.
std::optional<platform::XMLDocument> initWithContentsOfURL(const QUrl &url, int options, platform::Error *error);

} // namespace HVKitAdditions
