/*
 * Turns diary text into markup and fills templates, without keeping any state between calls.
 * Escaping and filling each walk their input once and append to a new string, so nothing already
 * written is processed again. Filling inserts values exactly as given, so user text has to be
 * escaped before it becomes a placeholder's value.
 */
#include "WebLogMarkup.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QUrl>

namespace WebLogMarkup {

// Existing references are not recognised: "&lt;" in the input becomes "&amp;lt;" and so reads as
// typed.
QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '\'':
            result += QLatin1String("&#39;");
            break;
        default:
            // Control characters other than tab and line ends are not allowed in XML at all.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                break;
            result += c;
        }
    }
    return result;
}

QString htmlForComment(const QString &comment)
{
    QString text = comment;
    // The pair goes first; otherwise "a\r\nb" would turn into two line ends and give two breaks
    // instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Escaped first, so the line breaks added are the only markup.
    return escaped(text).replace(QLatin1Char('\n'), QLatin1String("<br />"));
}

QString settingText(const QString &key)
{
    const QVariant value = platform::UserDefaults::standard().objectForKey(key);
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

bool isAcceptableStyleLocation(const QString &location)
{
    const QString trimmed = location.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // A text without a scheme counts as relative and needs no host; "http:style.css" has a scheme
    // but no host, so the last test rejects it.
    if (url.scheme().isEmpty())
        return true;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString filled(const QString &text, const QList<Placeholder> &placeholders)
{
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        const Placeholder *match = nullptr;
        for (const Placeholder &placeholder : placeholders) {
            // An empty name has no first character to compare, and matching it would never advance
            // the position. The first-character test spares most positions the full comparison.
            // List order decides between names sharing a beginning, so a longer name must precede
            // its own prefix.
            if (!placeholder.name.isEmpty() && text.at(position) == placeholder.name.at(0)
                && QStringView(text).mid(position).startsWith(placeholder.name)) {
                match = &placeholder;
                break;
            }
        }
        if (match) {
            // Only the template position moves, past the name: with A→B and B→C, "AB" becomes
            // "BC", not "CC".
            result += match->value;
            position += match->name.size();
        } else {
            result += text.at(position);
            ++position;
        }
    }
    return result;
}

} // namespace WebLogMarkup
