#include "String+HTMLEncoding.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

namespace HTMLEncoding {

QString stringByStrippingTagsIgnoring(const QString &text, const QStringList &keep)
{
    if (text.isEmpty() || !text.contains(u'<'))
        return text;
    QString result = text;
    platform::Scanner scanner(text);
    QString tag;
    while (!scanner.isAtEnd()) {
        scanner.scanUpToString(QStringLiteral("<"), nullptr);
        // The tag text keeps its previous value when nothing is taken.
        scanner.scanUpToString(QStringLiteral(">"), &tag);
        QString name;
        if (!tag.contains(QStringLiteral("</"))) {
            name = tag.mid(1);
            const qsizetype blank = name.indexOf(u' ');
            if (blank >= 0)
                name.truncate(blank);
        } else {
            name = tag.mid(2);
        }
        if (!name.isEmpty() && !keep.contains(name))
            result.replace(tag + u'>', QStringLiteral(" "));
    }
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(result);
}

QString stringByDecodingHTMLEntities(const QString &text)
{
    QString result = text;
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
