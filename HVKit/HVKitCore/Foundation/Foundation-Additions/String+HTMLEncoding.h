#pragma once

#include <QString>
#include <QStringList>

// Plain text from HTML snippets: a fixed set of character entities decoded, tags removed.
namespace HTMLEncoding {

// The text with the entities "&amp;" "&lt;" "&gt;" "&#xD;" "&auml;" "&Auml;" "&ouml;" "&Ouml;"
// "&uuml;" "&Uuml;" "&szlig;" "&quot;" "&nbsp;" "&ndash;" "&#39;" decoded, tags removed and
// CR LF made LF, repeated until nothing changes; then trimmed.
QString stringByDecodingHTMLEntities(const QString &text);
// The text with every tag whose name is not in `keep` replaced by a blank, trimmed. A text
// without "<" comes back unchanged (not trimmed).
QString stringByStrippingTagsIgnoring(const QString &text, const QStringList &keep = {});

} // namespace HTMLEncoding
