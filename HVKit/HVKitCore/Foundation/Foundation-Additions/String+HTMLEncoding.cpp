/*
 * Reduces HTML snippets to text by plain string search, without building a document tree. The
 * decoder runs entity replacement, tag stripping and line-break conversion in a loop, because
 * decoding can produce new entities or tags, and it calls the stripper with an empty keep list.
 * The stripper can also be used alone to let chosen tags through. Both work on copies and hold no
 * state.
 */
#include "String+HTMLEncoding.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

namespace HTMLEncoding {

QString stringByStrippingTagsIgnoring(const QString &text, const QStringList &keep)
{
    if (text.isEmpty() || !text.contains(u'<'))
        return text;
    // One pass from the left: a tag runs from "<" to the next ">". Replacing each tag's text
    // throughout the text instead would cost the text's length per tag, which a description
    // made of many tags turns into minutes.
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(u'<', position);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open);
        // With no further "<", or one that has no ">" after it, the rest is copied as it stands.
        if (close < 0) {
            result.append(QStringView(text).sliced(position));
            break;
        }
        const QStringView tag = QStringView(text).sliced(open, close - open);
        QStringView name;
        if (!tag.contains(u"</")) {
            // The name of an opening tag ends at the first blank: "<a href=x>" is "a", but "<br/>"
            // is "br/".
            name = tag.sliced(1);
            const qsizetype blank = name.indexOf(u' ');
            if (blank >= 0)
                name.truncate(blank);
        } else {
            name = tag.sliced(std::min<qsizetype>(2, tag.size()));
        }
        result.append(QStringView(text).sliced(position, open - position));
        // An empty name, as in "<>" or "< b>", counts as no tag and is kept. A removed tag leaves
        // a blank so that "a<br>b" becomes "a b" and the words stay apart.
        if (!name.isEmpty() && !keep.contains(name))
            result.append(u' ');
        else
            result.append(QStringView(text).sliced(open, close - open + 1));
        position = close + 1;
    }
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(result);
}

QString stringByDecodingHTMLEntities(const QString &text)
{
    QString result = text;
    // A text without "&" skips the loop and is only trimmed, so its tags and CR LF pairs stay.
    if (result.contains(u'&')) {
        static const std::pair<QString, QString> entities[] = {
            {QStringLiteral("&amp;"), QStringLiteral("&")},    {QStringLiteral("&lt;"), QStringLiteral("<")},
            {QStringLiteral("&gt;"), QStringLiteral(">")},     {QStringLiteral("&#xD;"), QString()},
            {QStringLiteral("&auml;"), QStringLiteral("ä")},   {QStringLiteral("&Auml;"), QStringLiteral("Ä")},
            {QStringLiteral("&ouml;"), QStringLiteral("ö")},   {QStringLiteral("&Ouml;"), QStringLiteral("Ö")},
            {QStringLiteral("&uuml;"), QStringLiteral("ü")},   {QStringLiteral("&Uuml;"), QStringLiteral("Ü")},
            {QStringLiteral("&szlig;"), QStringLiteral("ß")},  {QStringLiteral("&quot;"), QStringLiteral("\"")},
            {QStringLiteral("&nbsp;"), QStringLiteral(" ")},   {QStringLiteral("&ndash;"), QStringLiteral("-")},
            {QStringLiteral("&#39;"), QStringLiteral("'")},
        };
        qsizetype length;
        // Comparing lengths is enough to detect a change because every replacement is shorter than
        // what it replaces; a new table entry must keep to this. "&amp;" comes first, so
        // "&amp;lt;" becomes "&lt;" and then "<" within one pass.
        do {
            length = result.size();
            for (const auto &[entity, replacement] : entities)
                result.replace(entity, replacement);
            result = stringByStrippingTagsIgnoring(result, {});
            result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        } while (result.size() != length);
    }
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(result);
}

} // namespace HTMLEncoding
