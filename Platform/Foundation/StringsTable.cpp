/*
 * Turns the bytes of a strings table into a hash of texts in one pass over an OpenStepScanner.
 * parseFile reads the bytes and hands them to parse, which runs a StringsParser made for that call
 * and wraps its message in the error. Entries go into the table as they are read, so parse drops
 * the partly filled table when a later entry fails.
 */
#include "Platform/Foundation/StringsTable.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/OpenStepScanner.h"
#include "Platform/Foundation/PropertyList.h"

#include <QFile>

namespace platform {

namespace {

class StringsParser
{
public:
    bool parse(const QByteArray &data, QHash<QString, QString> *table, QStringList *duplicateKeys)
    {
        if (!_scanner.setData(data))
            return false;
        for (;;) {
            if (!_scanner.skipWhitespaceAndComments())
                return false;
            if (_scanner.atEnd())
                return true;
            QString key;
            if (!readString(&key, QStringLiteral("a key")))
                return false;
            // Noted before blanks and comments are skipped, so that a missing semicolon is
            // reported on the line where the entry ended, not where the next text begins.
            int entryEnd = _scanner.line();
            if (!_scanner.skipWhitespaceAndComments())
                return false;
            QString value = key;
            if (_scanner.peek() == QLatin1Char('=')) {
                _scanner.advance();
                if (!_scanner.skipWhitespaceAndComments() || !readString(&value, QStringLiteral("a value")))
                    return false;
                entryEnd = _scanner.line();
                if (!_scanner.skipWhitespaceAndComments())
                    return false;
            }
            if (_scanner.peek() != QLatin1Char(';'))
                return fail(QStringLiteral("Missing \";\" after the entry \"%1\"").arg(key), entryEnd);
            _scanner.advance();
            // Looked up before the insert, which replaces the earlier value. A key given three
            // times is appended twice.
            if (duplicateKeys && table->contains(key))
                duplicateKeys->append(key);
            table->insert(key, value);
        }
    }

    QString message() const { return _message.isEmpty() ? _scanner.failure() : _message; }

private:
    bool fail(const QString &message, int line)
    {
        _message = OpenStepScanner::messageAtLine(message, line);
        return false;
    }

    // A quoted text returns before the check for emptiness, so "" is accepted, while an empty
    // plain text means that no plain character stands here.
    bool readString(QString *out, const QString &what)
    {
        if (_scanner.peek() == QLatin1Char('"'))
            return _scanner.readQuotedString(out);
        *out = _scanner.readUnquotedString();
        if (!out->isEmpty())
            return true;
        if (_scanner.atEnd())
            return fail(QStringLiteral("Unexpected end of text where %1 belongs").arg(what), _scanner.line());
        return fail(QStringLiteral("Unexpected \"%1\" where %2 belongs").arg(QString(_scanner.peek()), what),
                    _scanner.line());
    }

    OpenStepScanner _scanner;
    QString _message;
};

} // namespace

QHash<QString, QString> StringsTable::parse(const QByteArray &data, Error *error, QStringList *duplicateKeys)
{
    StringsParser parser;
    QHash<QString, QString> table;
    if (!parser.parse(data, &table, duplicateKeys)) {
        setError(error, Error::withDescription(Error::CocoaDomain, PropertyList::ReadCorruptError, parser.message()));
        return {};
    }
    return table;
}

QHash<QString, QString> StringsTable::parseFile(const QString &path, Error *error, QStringList *duplicateKeys)
{
    const QByteArray data = FileData::read(path, error);
    // Tests for null, not for empty: an empty array that is not null still goes to the parser.
    if (data.isNull())
        return {};
    return parse(data, error, duplicateKeys);
}

} // namespace platform
