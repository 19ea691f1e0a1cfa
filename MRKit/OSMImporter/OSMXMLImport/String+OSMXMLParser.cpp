/*
 * Reads attributes and start tags out of raw XML text without parsing the whole of it. An
 * attribute read cuts out the first start tag, closes it so that it forms a complete document, and
 * hands that to the platform's XML reader; the typed readers then convert the string that comes
 * back. Listing elements uses the same scan for a tag's end but returns raw text, which can be
 * passed back in to read its attributes. No state is kept between calls.
 */
#include "String+OSMXMLParser.h"

#include "HVDebug.h"
#include "HVRange.h"

#include "Platform/XML/XMLStreamReader.h"

#include <optional>

namespace {

bool isXMLNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

// The index just past the ">" that ends the start tag opening at start, skipping quoted values;
// -1 when the tag does not end.
qsizetype endOfXMLStartTag(const QString &text, qsizetype start)
{
    // Holds the quote character that opened the current value and is null outside one. In v="a>b"
    // the ">" is met while it is set and so is skipped, and an apostrophe inside double quotes
    // does not close them.
    QChar quote;
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return -1;
}

// The first start tag of the text, made self-closing so that it reads as a whole document.
std::optional<QString> firstXMLStartTag(const QString &text)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        // Passes over "<?", "<!" and "</", so that a declaration or a closing tag ahead of the
        // element is not taken for its start tag.
        if (at + 1 >= text.size() || !isXMLNameStart(text[at + 1]))
            continue;
        const qsizetype end = endOfXMLStartTag(text, at);
        if (end < 0)
            return std::nullopt;
        QString tag = text.mid(at, end - at);
        // The slash goes in before the final ">", so a tag ending in id="5"> ends in id="5"/> and
        // the reader needs no closing tag.
        if (!tag.endsWith(u"/>"))
            tag.insert(tag.size() - 1, u'/');
        return tag;
    }
    return std::nullopt;
}

std::optional<QString> startTagAttributeValue(const QString &text, const QString &name)
{
    const std::optional<QString> tag = firstXMLStartTag(text);
    if (!tag)
        return std::nullopt;
    const auto reader = platform::XMLStreamReader::fromText(*tag);
    // Asking hasAttribute first keeps an absent attribute apart from one with an empty value.
    if (reader->readNext() != platform::XMLStreamReader::Event::StartElement || !reader->hasAttribute(name))
        return std::nullopt;
    return reader->attribute(name);
}

} // namespace

namespace OSMXMLParserStrings {

bool attributeForKey(const QString &text, const QString &key,
                     const std::function<void(const QString &value)> &parseValueBlock)
{
    if (!HVEnsureNotNil(key) || !HVEnsureNotNil(parseValueBlock))
        return false;
    const std::optional<QString> value = startTagAttributeValue(text, key);
    if (!value)
        return false;
    parseValueBlock(*value);
    return true;
}

bool attributeForKeyResultUInteger(const QString &text, const QString &key,
                                   const std::function<void(long long value)> &block)
{
    return attributeForKey(text, key, [&](const QString &value) { block(value.trimmed().toLongLong()); });
}

bool attributeForKeyResultDouble(const QString &text, const QString &key,
                                 const std::function<void(double value)> &block)
{
    return attributeForKey(text, key, [&](const QString &value) { block(value.trimmed().toDouble()); });
}

bool attributeForKeyResultString(const QString &text, const QString &key,
                                 const std::function<void(const QString &value)> &block)
{
    return attributeForKey(text, key, block);
}

QString stringAttributeForName(const QString &text, const QString &name)
{
    QString result;
    // A null string is reserved for "absent", so a present value that comes back null is turned
    // into an empty one.
    attributeForKey(text, name, [&](const QString &value) { result = value.isNull() ? QStringLiteral("") : value; });
    return result;
}

long long unsigedIntegerAttributeForName(const QString &text, const QString &name)
{
    // Overwritten only when the attribute exists: text that is no number gives 0, not NSNotFound.
    long long result = static_cast<long long>(NSNotFound);
    attributeForKeyResultUInteger(text, name, [&](long long value) { result = value; });
    return result;
}

QStringList elementsWithName(const QString &text, const QString &name)
{
    QStringList elements;
    const QString opening = QStringLiteral("<%1").arg(name);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(opening, from);
        if (at < 0)
            break;
        const qsizetype after = at + opening.size();
        // "<nd" is not the start of "<ndx".
        if (after < text.size() && !(text[after].isSpace() || text[after] == u'/' || text[after] == u'>')) {
            from = after;
            continue;
        }
        const qsizetype end = endOfXMLStartTag(text, at);
        if (end < 0)
            break;
        elements.append(text.mid(at, end - at));
        // Only the start tag is stepped over, so elements nested inside this one are found as
        // well.
        from = end;
    }
    return elements;
}

} // namespace OSMXMLParserStrings
