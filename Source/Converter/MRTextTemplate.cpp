/*
 * Splits a text once into literal pieces, each followed by the index of a key written as @key@,
 * then fills it by walking those pieces without searching the text again. Values are matched to
 * keys by position, so a caller's list must follow the order of the key list given at
 * construction. The static helpers stand apart from that state: they cut out tagged blocks, make
 * text fit for XML, shorten it and load it from bundles.
 */
#include "MRTextTemplate.h"

#include "Platform/Foundation/Bundle.h"

#include <QFile>

#include <algorithm>

MRTextTemplate::MRTextTemplate(QStringView text, const QStringList &keys)
    : _keys(keys)
{
    qsizetype literalStart = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'@', at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'@', open + 1);
        if (close < 0)
            break;
        const qsizetype key = keys.indexOf(text.mid(open + 1, close - open - 1));
        // An unknown name stays in the literal, because literalStart does not move. In the example
        // "b" is no key, so the search resumes at the second sign and finds "author" after the
        // literal "a@b".
        if (key < 0) {
            // The closing sign may open the next placeholder ("a@b@author@").
            at = close;
            continue;
        }
        _pieces.append(Piece{text.mid(literalStart, open - literalStart).toString(), key});
        at = close + 1;
        literalStart = at;
    }
    // The tail is stored even when empty; its key of -1 tells appendFilled that no value follows.
    _pieces.append(Piece{text.mid(literalStart).toString(), -1});
}

void MRTextTemplate::appendFilled(QString &out, const QList<QString> &values) const
{
    for (const Piece &piece : _pieces) {
        out += piece.literal;
        if (piece.key < 0)
            continue;
        const QString &value = values.at(piece.key);
        // A null value puts the placeholder back as written, while an empty one removes it.
        if (value.isNull())
            out += u'@' + _keys.at(piece.key) + u'@';
        else
            out += value;
    }
}

QString MRTextTemplate::filled(const QList<QString> &values) const
{
    QString out;
    appendFilled(out, values);
    return out;
}

MRTextTemplate::Block MRTextTemplate::blockNamed(QStringView text, const QString &name)
{
    Block block;
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype begin = text.indexOf(open);
    // The closing tag is sought only behind the opening one; without both, the default Block is
    // returned.
    const qsizetype closing = begin < 0 ? -1 : text.indexOf(close, begin + open.size());
    if (closing < 0)
        return block;
    block.begin = begin;
    block.end = closing + close.size();
    block.content = text.mid(begin + open.size(), closing - begin - open.size()).toString();
    return block;
}

QString MRTextTemplate::escaped(const QString &text)
{
    return withoutForbiddenCharacters(text).toHtmlEscaped();
}

QString MRTextTemplate::withoutForbiddenCharacters(const QString &text)
{
    const auto forbidden = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
    };
    if (std::none_of(text.cbegin(), text.cend(), forbidden))
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!forbidden(c))
            kept.append(c);
    return kept;
}

QString MRTextTemplate::escapedName(const QString &name)
{
    QString underscored = name;
    // Must precede escaping, which brings in ampersands of its own: "A&B" becomes "A_B".
    underscored.replace(u'&', u'_');
    return escaped(underscored);
}

QString MRTextTemplate::leftAtCharacterBoundary(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // Cutting between two surrogates would leave half a character, so the result may be one unit
    // shorter than asked.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString MRTextTemplate::resourceText(const QString &name, const QString &type)
{
    for (const platform::Bundle *bundle : platform::Bundle::allBundles()) {
        const QString path = bundle->pathForResource(name, type);
        if (path.isEmpty())
            continue;
        QFile file(path);
        // A file that does not open passes the search on to the next bundle.
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}
