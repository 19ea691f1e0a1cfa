#include "String+Components.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

#include <QStringDecoder>

namespace Components {

bool scanner(const QString &text, platform::Scanner &scanner, const QString &start, const QString &end,
             QString *into)
{
    // The test looks at the whole text, not at the scanner's location: a scanner that stands on
    // a start delimiter later in the text does not pass it.
    if (!text.startsWith(start) && !scanner.scanUpToString(start, nullptr))
        return false;
    if (!scanner.scanString(start, nullptr))
        return false;
    QString candidate;
    if (!scanner.scanUpToString(end, &candidate) || candidate.isEmpty())
        return false;
    if (into)
        *into = candidate;
    return true;
}

QString contentsBetweenString(const QString &text, const QString &start, const QString &end)
{
    platform::Scanner s(text);
    QString result;
    if (!scanner(text, s, start, end, &result))
        return {};
    return result;
}

void enumerateMatchesForContentsBetweenString(const QString &text, const QString &start, const QString &end,
                                              const std::function<void(const QString &, bool *stop)> &block)
{
    platform::Scanner s(text);
    QString candidate;
    while (scanner(text, s, start, end, &candidate)) {
        bool stop = false;
        block(candidate, &stop);
        if (stop)
            break;
    }
}

QString stringFromArbitraryData(const QByteArray &data)
{
    if (data.isNull())
        return {};
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text.isNull() ? QStringLiteral("") : text;
    return QString::fromLatin1(data);
}

QByteArray stringDataFromArbitraryData(const QByteArray &data)
{
    return stringFromArbitraryData(data).toUtf8();
}

QString stringByStrippingSuffix(const QString &text, const QString &suffix)
{
    if (!suffix.isEmpty() && text.endsWith(suffix))
        return text.left(text.size() - suffix.size());
    return text;
}

QString stringByStrippingPrefix(const QString &text, const QString &prefix)
{
    if (!prefix.isEmpty() && text.startsWith(prefix))
        return text.mid(prefix.size());
    return text;
}

QString stringByStrippingDiacritics(const QString &text)
{
    // Decompose, drop the combining marks, compose what is left again.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

QString contentsOfTag(const QString &text, const QString &tag)
{
    const QString opening = QStringLiteral("<%1>").arg(tag);
    const QString closing = QStringLiteral("</%1>").arg(tag);
    platform::Scanner s(text);
    s.scanUpToString(opening, nullptr);
    s.scanString(opening, nullptr);
    QString contents;
    if (!s.scanUpToString(closing, &contents))
        contents = QString();
    contents = platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(contents);
    if (contents.isEmpty())
        return {};
    return contents;
}

QString stringByStrippingTags(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool insideTag = false;
    for (QChar c : text) {
        if (c == u'<')
            insideTag = true;
        else if (c == u'>')
            insideTag = false;
        else if (!insideTag)
            result.append(c);
    }
    return result;
}

bool containsSubString(const QString &text, const QString &part)
{
    return text.contains(part);
}

bool containedInStrings(const QString &text, const QStringList &strings)
{
    return strings.contains(text);
}

QString stringByAppendingString(const QString &text, const QString &appended, const QString &separator)
{
    if (appended.isEmpty())
        return text;
    if (text.isEmpty())
        return appended;
    return text + separator + appended;
}

} // namespace Components
