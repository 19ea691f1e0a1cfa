/*
 * Decodes the property list bytes and hands out tokens from them. setData loads the text, and the
 * reading methods then move one shared position forward through it. Line breaks they pass have to
 * add to _line, because error messages take their line number from it. A method that fails leaves
 * its message in _failure and returns false.
 */
#include "Platform/Foundation/OpenStepScanner.h"

#include <QStringDecoder>

namespace platform {

bool OpenStepScanner::setData(const QByteArray &data)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    // The byte-order mark picks the encoding and is left out of the decoded bytes; without one the
    // text is taken as UTF-8.
    if (data.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(QByteArrayView(data).sliced(skip));
    // The decoder keeps a lone last byte for a next chunk instead of reporting it, so UTF-16 of
    // odd length is caught here: FF FE 41 leaves one byte after the mark.
    if (decoder.hasError() || ((encoding != QStringDecoder::Utf8) && (data.size() - skip) % 2 != 0)) {
        // Comes before fail(), since setText() clears _failure and would wipe the message.
        setText({});
        return fail(encoding == QStringDecoder::Utf8 ? QStringLiteral("Text is not valid UTF-8")
                                                     : QStringLiteral("Text is not valid UTF-16"),
                    1);
    }
    setText(text);
    return true;
}

void OpenStepScanner::setText(const QString &text)
{
    _text = text;
    _position = 0;
    _line = 1;
    _failure.clear();
}

bool OpenStepScanner::skipWhitespaceAndComments()
{
    while (!atEnd()) {
        const QChar c = _text.at(_position);
        if (c == QLatin1Char('\n')) {
            ++_line;
            ++_position;
        } else if (c.isSpace()) {
            ++_position;
        } else if (c == QLatin1Char('/') && _position + 1 < _text.size() && _text.at(_position + 1) == QLatin1Char('/')) {
            // Stops at the line break, which the outer loop then counts.
            while (!atEnd() && _text.at(_position) != QLatin1Char('\n'))
                ++_position;
        } else if (c == QLatin1Char('/') && _position + 1 < _text.size() && _text.at(_position + 1) == QLatin1Char('*')) {
            const int startLine = _line;
            _position += 2;
            for (;;) {
                if (atEnd())
                    return fail(QStringLiteral("Comment is not closed"), startLine);
                if (_text.at(_position) == QLatin1Char('*') && _position + 1 < _text.size()
                    && _text.at(_position + 1) == QLatin1Char('/')) {
                    _position += 2;
                    break;
                }
                if (_text.at(_position) == QLatin1Char('\n'))
                    ++_line;
                ++_position;
            }
        } else {
            break;
        }
    }
    return true;
}

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

// The position must be on the opening quote, single or double; the same quote ends the string and
// the other is ordinary text. Line breaks inside are kept. On failure out is untouched.
bool OpenStepScanner::readQuotedString(QString *out)
{
    const QChar quote = _text.at(_position);
    const int startLine = _line;
    ++_position;
    QString result;
    for (;;) {
        if (atEnd())
            return fail(QStringLiteral("Quoted string is not closed"), startLine);
        QChar c = _text.at(_position++);
        if (c == quote)
            break;
        if (c == QLatin1Char('\n'))
            ++_line;
        if (c != QLatin1Char('\\')) {
            result.append(c);
            continue;
        }
        if (atEnd())
            return fail(QStringLiteral("Quoted string is not closed"), startLine);
        c = _text.at(_position++);
        switch (c.unicode()) {
        case 'a': result.append(QChar(0x07)); break;
        case 'b': result.append(QChar(0x08)); break;
        case 'f': result.append(QChar(0x0C)); break;
        case 'n': result.append(QChar(0x0A)); break;
        case 'r': result.append(QChar(0x0D)); break;
        case 't': result.append(QChar(0x09)); break;
        case 'v': result.append(QChar(0x0B)); break;
        case 'U':
        case 'u': {
            char16_t unit = 0;
            int digits = 0;
            // Takes one to four digits and stops at the first other character: "\U41g" gives 4 *
            // 16 + 1 = 65, an "A", followed by "g". Each escape appends one UTF-16 unit, so a
            // character beyond U+FFFF needs two of them.
            while (digits < 4 && !atEnd() && hexValue(_text.at(_position)) >= 0) {
                unit = char16_t(unit * 16 + hexValue(_text.at(_position++)));
                ++digits;
            }
            if (digits == 0)
                return fail(QStringLiteral("Escape \\%1 without hexadecimal digits").arg(c), _line);
            result.append(QChar(unit));
            break;
        }
        default:
            if (c.unicode() >= '0' && c.unicode() <= '7') {
                int value = c.unicode() - '0';
                // Reads up to three octal digits in all: "\101" gives 64 + 0 + 1 = 65, an "A".
                // Three digits can reach 511, so only the low eight bits are kept and "\777"
                // becomes 255.
                for (int digits = 1; digits < 3 && !atEnd(); ++digits) {
                    const char16_t d = _text.at(_position).unicode();
                    if (d < '0' || d > '7')
                        break;
                    value = value * 8 + (d - '0');
                    ++_position;
                }
                result.append(QChar(char16_t(value & 0xFF)));
            } else {
                // The check at the top of the loop saw only the backslash, so an escaped line
                // break is counted here.
                if (c == QLatin1Char('\n'))
                    ++_line;
                result.append(c);
            }
            break;
        }
    }
    *out = result;
    return true;
}

bool OpenStepScanner::isUnquotedCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '_': case '$': case '+': case '/': case ':': case '.': case '-':
        return true;
    default:
        return false;
    }
}

// Returns an empty string and stays in place if the current character cannot be part of a plain
// string. "a/b" is read whole, but "a//b" gives "a".
QString OpenStepScanner::readUnquotedString()
{
    const qsizetype start = _position;
    while (!atEnd() && isUnquotedCharacter(_text.at(_position))) {
        // A comment may follow a plain string without a blank between them.
        if (_text.at(_position) == QLatin1Char('/') && _position + 1 < _text.size()
            && (_text.at(_position + 1) == QLatin1Char('/') || _text.at(_position + 1) == QLatin1Char('*')))
            break;
        ++_position;
    }
    return _text.mid(start, _position - start);
}

QString OpenStepScanner::messageAtLine(const QString &message, int line)
{
    // One arg() for both: the message quotes the text, whose own "%2" must stay as it is.
    return QStringLiteral("%1 at line %2").arg(message, QString::number(line));
}

bool OpenStepScanner::fail(const QString &message, int line)
{
    _failure = messageAtLine(message, line);
    return false;
}

} // namespace platform
