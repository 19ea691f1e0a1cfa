#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace platform {

// The lexical layer of the platform's old text formats: the "OpenStep" property-list text and
// strings tables. It turns bytes into text (UTF-8, or UTF-16 of either byte order after its
// byte-order mark), skips white space and comments, reads quoted and unquoted strings, and
// counts lines so that errors can say where the text went wrong.
class OpenStepScanner
{
public:
    // Decodes the bytes. Answers false with a message when they are not valid UTF-8 (without
    // a UTF-16 byte-order mark).
    bool setData(const QByteArray &data);
    void setText(const QString &text);

    // Skips white space, "//" comments to the end of the line and "/* */" comments. Answers
    // false when a comment is not closed.
    bool skipWhitespaceAndComments();

    bool atEnd() const { return _position >= _text.size(); }
    QChar peek() const { return atEnd() ? QChar() : _text.at(_position); }
    void advance() { ++_position; }
    int line() const { return _line; }

    // A string in double or single quotes, at a quote character. Escapes: \a \b \f \n \r \t
    // \v \" \' \\, \U or \u with up to four hexadecimal digits (a UTF-16 unit), \ with up to
    // three octal digits; any other escaped character stands for itself.
    bool readQuotedString(QString *out);
    // A run of plain characters (letters, digits and _ $ + / : . -); empty when there is none.
    QString readUnquotedString();
    static bool isUnquotedCharacter(QChar c);

    // "<message> at line <n>", for the current line or a given one.
    QString messageAtLine(const QString &message) const { return messageAtLine(message, _line); }
    static QString messageAtLine(const QString &message, int line);
    // The last failure of setData, skipWhitespaceAndComments or readQuotedString.
    const QString &failure() const { return _failure; }

private:
    bool fail(const QString &message, int line);

    QString _text;
    qsizetype _position = 0;
    int _line = 1;
    QString _failure;
};

} // namespace platform
