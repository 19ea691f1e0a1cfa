#include "String+URLEncoding.h"

#include "Platform/Foundation/CharacterSet.h"

#include <QStringEncoder>

namespace URLEncoding {

QString stringByEncodedURLString(const QString &text)
{
    return encodedURLStringUsingEncoding(text, QStringConverter::Utf8);
}

QString encodedURLStringUsingEncoding(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    // First the escaping of a whole URL, which leaves its punctuation alone; then the
    // punctuation that would end or split a query value is escaped as well.
    QString escaped = QString::fromLatin1(bytes.toPercentEncoding("!*'()#$&+,/:;=?@"));
    static const std::pair<const char16_t *, const char16_t *> replacements[] = {
        {u"#", u"%23"}, {u"$", u"%24"}, {u"&", u"%26"}, {u"+", u"%2B"}, {u",", u"%2C"}, {u"/", u"%2F"},
        {u":", u"%3A"}, {u";", u"%3B"}, {u"=", u"%3D"}, {u"?", u"%3F"}, {u"@", u"%40"},
    };
    for (const auto &[from, to] : replacements)
        escaped.replace(QString::fromUtf16(from), QString::fromUtf16(to));
    return escaped;
}

QString stringByStrippingURLComponents(const QString &text)
{
    QString result = text;
    for (QChar c : u"#$&+,/\\:;=?@")
        result.remove(c);
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(result);
}

} // namespace URLEncoding
