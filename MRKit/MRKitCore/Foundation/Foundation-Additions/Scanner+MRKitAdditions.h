#pragma once

#include "Platform/Foundation/Scanner.h"

#include <QDateTime>
#include <QString>

// Line scanning and key/value scanning for the readers of other programs' workout files, which
// store lines of a key, a separator and a value ("Version = 106 ;"). The key/value separator
// (initially "=") and the property separator (initially ";", every character of which ends a
// value) belong to the calling thread, so readers running at once on other threads never see
// each other's: a reader sets them, scans, and restores the defaults when it is done.
namespace MRKitAdditions {

// ---- Lines ----

// Takes the text up to the next line break (not consumed; the scanner's skipping passes it
// before the next read); false when there is none. `into` may be nullptr.
bool scanLineIntoString(platform::Scanner &scanner, QString *into);
// The same, answering the text or a null string.
QString scanLine(platform::Scanner &scanner);
// Whether the rest of the current line, trimmed, begins with the string; the scanner does not
// move. A null string is reported and answers false.
bool isBeforeString(platform::Scanner &scanner, const QString &string);

// ---- Key/value scanning ----

// From the scan location onwards: past the key and the key/value separator, then the text up to
// a character of the property separator or a line break, trimmed of double quotes, white space
// and line breaks. A null string when the key does not follow or the value is empty.
QString scanValueForKey(platform::Scanner &scanner, const QString &key);
// The value's number reading; 0 when there is no value.
double scanDoubleForKey(platform::Scanner &scanner, const QString &key);
qint64 scanIntForKey(platform::Scanner &scanner, const QString &key);
// The value read with the strftime-style format as a time in the local time zone; an invalid
// QDateTime when there is no value or it does not match the format whole.
QDateTime scanDateForKey(platform::Scanner &scanner, const QString &key, const QString &calendarFormat);
// After the next marker: the text from the start text through the end text, or a null string
// when the end text does not follow.
QString scanAfterString(platform::Scanner &scanner, const QString &marker, const QString &start, const QString &end);

// ---- Key/value scanning with separators of the reader's own ----

// The separators of one reading: a reader that keeps them beside its scanner changes nothing
// that another reader, on this thread or another, relies on.
struct KeyValueSeparators
{
    QString keyValue = QStringLiteral("=");
    QString property = QStringLiteral(";");
};

QString scanValueForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators);
double scanDoubleForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators);
qint64 scanIntForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators);
QDateTime scanDateForKey(platform::Scanner &scanner, const QString &key, const QString &calendarFormat,
                         const KeyValueSeparators &separators);

// ---- Separators ----

// Store a copy for the calling thread.
void setKeyValueSeparator(const QString &separator);
void setPropertySeparator(const QString &separator);
// "=" and ";" again.
void restoreDefaultKeyValueSeparator();

} // namespace MRKitAdditions
