/*
 * Text operations that work on their arguments alone and answer a new string or set. The base-24
 * hash functions all end in stringAsBase24ForInteger(), fed with the djb2 hash, so equal texts
 * give equal names. The tag functions look for literal opening and closing tags instead of parsing
 * XML, and then replace by plain text search. The URL functions likewise search the text for the
 * parameter and do not take the URL apart.
 */
#include "String+MRKitAdditions.h"

#include "HVDebug.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "String+URLEncoding.h"

#include "Platform/Foundation/Scanner.h"

namespace MRKitAdditions {

QString stringAsBase24ForInteger(std::uint64_t value)
{
    QString text;
    // Answered early because the loop below writes at least one digit and would give "A" for 0.
    if (value == 0)
        return text;
    for (;;) {
        // The digit is taken before the test, so the last quotient, already below 24, still gets
        // its own. For 30 the remainder 6 gives "H", then the quotient 1 gives "C": "HC".
        text.append(QChar(__base24[value % 24]));
        if (value < 24)
            break;
        value /= 24;
    }
    return text;
}

QString stringAsBase24ForHash(const QString &text)
{
    // Names made with this text are stored and published, so the hash must not change between
    // runs: Qt's own string hash is seeded per process. The djb2 hash serves as the string hash.
    return stringAsBase24Hash(text);
}

QString stringAsBase24Hash(const QString &text)
{
    return stringAsBase24ForInteger(Crypto::djb2Hash(text));
}

QString encodedBase24String(const QString &text)
{
    return stringAsBase24Hash(text);
}

QString stringAsBase24HashWithLength(const QString &text, std::size_t)
{
    return stringAsBase24Hash(text);
}

QString encodedXMLString(const QString &text)
{
    return QString(text).replace(u'&', u'_');
}

QString decodedXMLString(const QString &text)
{
    return QString(text).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
}

QString encodedURLString(const QString &text)
{
    return URLEncoding::stringByEncodedURLString(text);
}

QString stripCharacters(const QString &text, const QString &characters, bool onlyBeginningAndEnd)
{
    if (onlyBeginningAndEnd)
        return platform::CharacterSet::characterSetWithCharactersInString(characters).trim(text);
    QString result = text;
    // Every pass removes one character throughout the text, so neither the order of the passes nor
    // a repeated character changes the result.
    for (qsizetype i = characters.size() - 1; i >= 0; --i)
        result.remove(characters.at(i));
    return result;
}

QString stringByRemovingCharactersInSet(const QString &text, const platform::CharacterSet &set)
{
    QString result;
    result.reserve(text.size());
    // The set is asked about one UTF-16 unit at a time.
    for (QChar c : text) {
        if (!set.characterIsMember(c))
            result.append(c);
    }
    return result;
}

QString contentsIncludingTag(const QString &text, const QString &tag)
{
    // The tag name must be followed directly by ">", so an opening tag with attributes is not
    // found.
    const QString openingTag = QStringLiteral("<%1>").arg(tag);
    const QString closingTag = QStringLiteral("</%1>").arg(tag);
    platform::Scanner scanner(text);
    scanner.scanUpToString(openingTag);
    QString element;
    // Both scans stop before the text they look for: the element therefore starts with its opening
    // tag, while the closing tag has to be added again below.
    scanner.scanUpToString(closingTag, &element);
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(element + closingTag);
}

QString replaceTag(const QString &text, const QString &tag, const QString &string)
{
    return QString(text).replace(contentsIncludingTag(text, tag), string);
}

QString replaceContentsOfTag(const QString &text, const QString &tag, const QString &string)
{
    if (string.isEmpty())
        return QString(text).replace(contentsIncludingTag(text, tag), QString());
    const QString contents = Components::contentsOfTag(text, tag);
    // Replacing an empty text would put the string between every two characters.
    if (contents.isEmpty())
        return text;
    return QString(text).replace(contents, string);
}

QSet<QString> tagsEnclosedByString(const QString &text, const QString &delimiter)
{
    QSet<QString> tags;
    // An empty delimiter encloses nothing and would never move the scanner.
    if (text.isEmpty() || delimiter.isEmpty())
        return tags;
    platform::Scanner scanner(text);
    // With nothing to skip, white space at the start of an enclosed text stays part of it.
    scanner.setCharactersToBeSkipped(platform::CharacterSet());
    QString enclosed;
    for (;;) {
        // A text that starts with the delimiter has nothing in front of it to scan, and such a
        // scan fails, so it is left out at the start. Later the same failure ends the loop:
        // "$a$$b$" gives only {a}.
        if (!(scanner.scanLocation() == 0 && text.startsWith(delimiter))) {
            if (!scanner.scanUpToString(delimiter))
                break;
        }
        scanner.scanString(delimiter);
        QString scanned;
        if (scanner.scanUpToString(delimiter, &scanned))
            enclosed = scanned;
        scanner.scanString(delimiter);
        if (!enclosed.isEmpty())
            tags.insert(enclosed);
        if (scanner.isAtEnd())
            break;
    }
    return tags;
}

QString contentsOfURLParam(const QString &text, const QString &name)
{
    if (name.isNull())
        return {};
    QString parameter = QStringLiteral("?%1").arg(name);
    // For "?a=1&b=2" and the name "b", "?b" is not found but "&b" is; the scan then passes "&b"
    // and "=" and reads "2" up to the end.
    if (!text.contains(parameter)) {
        parameter = QStringLiteral("&%1").arg(name);
        if (!text.contains(parameter))
            return {};
    }
    platform::Scanner scanner(text);
    scanner.scanUpToString(parameter);
    scanner.scanString(parameter);
    scanner.scanString(QStringLiteral("="));
    QString value;
    if (!scanner.scanUpToString(QStringLiteral("&"), &value) || value.isEmpty())
        return {};
    return value;
}

QString stringByAppendingURLParameter(const QString &text, const QString &name, const QString &value)
{
    const QString separator = text.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
    // contentsOfURLParam() does not undo this encoding: it answers the value as it stands in the
    // text.
    return text + separator + QStringLiteral("%1=%2").arg(name, encodedURLString(value));
}

QString stringByReplacingTemplate(const QString &text, const QString &placeholder, const QString &string)
{
    if (placeholder.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for template");
        return text;
    }
    // Nothing to find in an empty placeholder; QString would insert the string everywhere.
    if (placeholder.isEmpty())
        return text;
    return QString(text).replace(placeholder, string);
}

QString replaceRange(const QString &text, NSRange range, const QString &string)
{
    const auto length = std::size_t(text.size());
    // The length is compared with what remains after the location, because the sum of the two
    // could wrap round; the first test keeps the subtraction from going below zero. In a text of
    // 10, location 8 with length 3 fails, as only 2 remain.
    if (!HVEnsure(range.location <= length && range.length <= length - range.location))
        return text;
    // One arg() call with three texts fills the places in a single pass, so a "%1" inside the text
    // itself is not taken for a place to fill.
    return QStringLiteral("%1%2%3")
        .arg(text.left(qsizetype(range.location)), string, text.mid(qsizetype(NSMaxRange(range))));
}

QString stringByAppendingNewLineAndString(const QString &text, const QString &string)
{
    return Components::stringByAppendingString(text, string, QStringLiteral("\n"));
}

QString stringByRepeatingString(const QString &text, std::size_t times)
{
    // Empty but not null, since a null string would mean that there is no text.
    if (times == 0)
        return QStringLiteral("");
    return text.repeated(qsizetype(times));
}

} // namespace MRKitAdditions
