/*
 * Builds link texts by laying two attributes over one range spanning the whole string, and wraps
 * plain text before appending it.
 */
#include "AttributedString+MRKitAdditions.h"

namespace NSMutableAttributedStringAdditions {

platform::AttributedString attributedStringWithURL(const QString &text, const QUrl &url)
{
    platform::AttributedString string(text);
    const platform::AttributedString::Range whole{0, string.length()};
    // The link is stored as percent-encoded text, not as a QUrl.
    string.addAttribute(platform::AttributedString::LinkAttributeName, url.toString(QUrl::FullyEncoded), whole);
    string.addAttribute(platform::AttributedString::UnderlineStyleAttributeName, 1, whole);
    return string;
}

void appendString(platform::AttributedString &receiver, const QString &text)
{
    receiver.appendAttributedString(platform::AttributedString(text));
}

} // namespace NSMutableAttributedStringAdditions
