/*
 * Parses the text by recursive descent into nested QVariants. Tokens come from the scanner, and
 * readValue picks the reader by the next character: "{" for a dictionary, "(" for an array, "<"
 * for data, anything else for a string. The two container readers start past the opening character
 * and call readValue again for their members. The first failure returns false through every level,
 * and parse turns the message left behind into the caller's error.
 */
#include "Platform/Foundation/OpenStepPropertyListReader.h"

#include "Platform/Foundation/OpenStepScanner.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <cctype>

namespace platform {

namespace {

class Parser
{
public:
    explicit Parser(PropertyList::ReadOptions options)
        : _ordered(options.testFlag(PropertyList::OrderedDictionaries))
    {
    }

    QVariant parse(const QByteArray &data, Error *error)
    {
        QVariant value;
        // One top-level value must fill the whole text, so input that is empty or holds only
        // comments fails in readValue, and a second value fails in expectEnd.
        const bool ok = _scanner.setData(data) && readValue(0, &value) && expectEnd();
        if (!ok) {
            // An empty _message means the scanner itself failed and holds the reason.
            setError(error, PropertyListValue::readError(_message.isEmpty() ? _scanner.failure() : _message));
            return {};
        }
        return value;
    }

private:
    bool fail(const QString &message)
    {
        _message = _scanner.messageAtLine(message);
        return false;
    }

    bool skip()
    {
        return _scanner.skipWhitespaceAndComments();
    }

    bool expectEnd()
    {
        if (!skip())
            return false;
        if (!_scanner.atEnd())
            return fail(QStringLiteral("Unexpected \"%1\" after the property list").arg(_scanner.peek()));
        return true;
    }

    bool readString(QString *out)
    {
        if (_scanner.peek() == QLatin1Char('"') || _scanner.peek() == QLatin1Char('\''))
            return _scanner.readQuotedString(out);
        *out = _scanner.readUnquotedString();
        if (out->isEmpty()) {
            if (_scanner.atEnd())
                return fail(QStringLiteral("Unexpected end of text"));
            return fail(QStringLiteral("Unexpected \"%1\"").arg(_scanner.peek()));
        }
        return true;
    }

    bool readValue(int depth, QVariant *out)
    {
        if (!skip())
            return false;
        if (_scanner.atEnd())
            return fail(QStringLiteral("Unexpected end of text"));
        const QChar c = _scanner.peek();
        if (c == QLatin1Char('{') || c == QLatin1Char('(')) {
            // The top value has depth 0, so containers may nest exactly MaximumDepth levels, which
            // bounds the recursion. Strings and data are not checked.
            if (depth >= PropertyList::MaximumDepth)
                return fail(QStringLiteral("Nested deeper than %1").arg(PropertyList::MaximumDepth));
            _scanner.advance();
            return c == QLatin1Char('{') ? readDictionary(depth, out) : readArray(depth, out);
        }
        if (c == QLatin1Char('<')) {
            _scanner.advance();
            return readData(out);
        }
        QString text;
        if (!readString(&text))
            return false;
        *out = text;
        return true;
    }

    bool readDictionary(int depth, QVariant *out)
    {
        QVariantMap map;
        OrderedDictionary dictionary;
        for (;;) {
            if (!skip())
                return false;
            if (_scanner.peek() == QLatin1Char('}')) {
                _scanner.advance();
                break;
            }
            QString key;
            if (!readString(&key) || !skip())
                return false;
            if (_scanner.peek() != QLatin1Char('='))
                return fail(QStringLiteral("Missing \"=\" after dictionary key \"%1\"").arg(key));
            _scanner.advance();
            QVariant value;
            if (!readValue(depth + 1, &value))
                return false;
            const int valueLine = _scanner.line();
            if (!skip())
                return false;
            if (_scanner.peek() != QLatin1Char(';')) {
                _message = _scanner.messageAtLine(
                    QStringLiteral("Missing \";\" after the value of \"%1\"").arg(key), valueLine);
                return false;
            }
            _scanner.advance();
            // QVariantMap sorts by key and lets a repeated key replace the earlier value.
            if (_ordered)
                dictionary.insert(key, value);
            else
                map.insert(key, value);
        }
        *out = _ordered ? QVariant::fromValue(dictionary) : QVariant(map);
        return true;
    }

    bool readArray(int depth, QVariant *out)
    {
        QVariantList items;
        for (;;) {
            if (!skip())
                return false;
            if (_scanner.peek() == QLatin1Char(')')) {
                _scanner.advance();
                break;
            }
            QVariant item;
            if (!readValue(depth + 1, &item) || !skip())
                return false;
            items.append(item);
            // A comma before the closing bracket is accepted, so "( a, b, )" gives two items,
            // while "( , )" fails because readValue finds no string at the comma.
            if (_scanner.peek() == QLatin1Char(',')) {
                _scanner.advance();
            } else if (_scanner.peek() != QLatin1Char(')')) {
                return fail(_scanner.atEnd() ? QStringLiteral("Array is not closed")
                                             : QStringLiteral("Missing \",\" between array items"));
            }
        }
        *out = items;
        return true;
    }

    bool readData(QVariant *out)
    {
        QByteArray hex;
        for (;;) {
            // Blanks and comments may stand between any two digits, so "<0f bd>" collects "0fbd"
            // and gives two bytes.
            if (!skip())
                return false;
            if (_scanner.atEnd())
                return fail(QStringLiteral("Data is not closed"));
            const QChar c = _scanner.peek();
            _scanner.advance();
            if (c == QLatin1Char('>'))
                break;
            // isxdigit is defined only for unsigned char values and EOF, so a character beyond
            // ASCII is passed as 0, which is no digit.
            if (!isxdigit(c.unicode() < 0x80 ? int(c.unicode()) : 0))
                return fail(QStringLiteral("Unexpected \"%1\" in data").arg(c));
            hex.append(char(c.unicode()));
        }
        // fromHex would accept an odd count by assuming a leading zero, so it is refused first.
        if (hex.size() % 2 != 0)
            return fail(QStringLiteral("Data has an odd number of hexadecimal digits"));
        *out = QByteArray::fromHex(hex);
        return true;
    }

    OpenStepScanner _scanner;
    bool _ordered;
    QString _message;
};

} // namespace

QVariant OpenStepPropertyListReader::read(const QByteArray &data, Error *error, PropertyList::ReadOptions options)
{
    return Parser(options).parse(data, error);
}

} // namespace platform
