/*
 * Reads lines and "key = value" entries from a scanner, turning the values into text, numbers or
 * dates. The typed readers all go through scanValueForKey, which moves the scanner forward, so
 * keys must be asked for in the order they stand in the text. The separators come either from the
 * caller or from settings kept per thread; the setters change those settings for later calls on
 * the same thread, until they are restored.
 */
#include "Scanner+MRKitAdditions.h"

#include "CharacterSet+HVKitAdditions.h"
#include "HVDebug.h"
#include "Scanner+HVKitAdditions.h"


#include <ctime>
#include <iomanip>
#include <sstream>

namespace MRKitAdditions {

namespace {

// Each thread has separators of its own: readers of different file kinds run at once on
// background operations, and one reader's ":" must not end up in another's "=" file.
struct Separators
{
    QString keyValue = QStringLiteral("=");
    QString property = QStringLiteral(";");
};

Separators &separators()
{
    // Starts with the defaults on a thread's first use. A change outlives the task that made it,
    // so work on a reused thread must restore the defaults when it is done.
    thread_local Separators own;
    return own;
}

const QString &keyValueSeparator()
{
    return separators().keyValue;
}

const QString &propertySeparator()
{
    return separators().property;
}

} // namespace

bool scanLineIntoString(platform::Scanner &scanner, QString *into)
{
    QString line;
    if (!scanner.scanUpToCharactersFromSet(HVKitAdditions::characterSetWithNewLine(), &line))
        return false;
    // The target is written only on success; on failure it keeps its old content.
    if (into)
        *into = line;
    return true;
}

QString scanLine(platform::Scanner &scanner)
{
    QString line;
    if (!scanLineIntoString(scanner, &line))
        return {};
    return line;
}

bool isBeforeString(platform::Scanner &scanner, const QString &string)
{
    if (!HVEnsureNotNil(string))
        return false;
    // The line is only looked at: the location is saved here and put back before the answer, so
    // the caller can still scan the same line.
    const qsizetype location = scanner.scanLocation();
    const QString rest =
        platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(scanLine(scanner));
    scanner.setScanLocation(location);
    // The string must open the trimmed line: "  Lap 3" is before "Lap" but not before "3".
    return !rest.isEmpty() && rest.startsWith(string);
}

QString scanValueForKey(platform::Scanner &scanner, const QString &key)
{
    return scanValueForKey(scanner, key, KeyValueSeparators{keyValueSeparator(), propertySeparator()});
}

QString scanValueForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators)
{
    const QString &separator = separators.keyValue;
    // Goes to the key, then to the next separator, then past it. With the default separators, name
    // = "Run"; leaves the scanner just before the semicolon and returns Run.
    scanner.scanUpToString(key);
    scanner.scanUpToString(separator);
    scanner.scanString(separator);
    // The line end always closes a value too, so an entry without a property separator does not
    // run into the next line.
    const platform::CharacterSet valueEnd = platform::CharacterSet::characterSetWithCharactersInString(
                                                separators.property)
                                                .unionWithSet(HVKitAdditions::characterSetWithNewLine());
    QString value;
    if (!scanner.scanUpToCharactersFromSet(valueEnd, &value))
        return {};
    // Quotes are trimmed at the ends only; those inside the value stay.
    static const platform::CharacterSet trimmed =
        platform::CharacterSet::characterSetWithCharactersInString(QStringLiteral("\""))
            .unionWithSet(platform::CharacterSet::whitespaceAndNewlineCharacterSet());
    value = trimmed.trim(value);
    // An empty value becomes a null string, so the typed readers need a single test for both a
    // missing and an empty value.
    return value.isEmpty() ? QString() : value;
}

double scanDoubleForKey(platform::Scanner &scanner, const QString &key)
{
    return scanDoubleForKey(scanner, key, KeyValueSeparators{keyValueSeparator(), propertySeparator()});
}

double scanDoubleForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators)
{
    const QString value = scanValueForKey(scanner, key, separators);
    // A missing key and a stored 0 give the same answer; callers that must tell them apart use
    // scanValueForKey.
    return value.isNull() ? 0.0 : platform::Scanner::doubleValueOfString(value);
}

qint64 scanIntForKey(platform::Scanner &scanner, const QString &key)
{
    return scanIntForKey(scanner, key, KeyValueSeparators{keyValueSeparator(), propertySeparator()});
}

qint64 scanIntForKey(platform::Scanner &scanner, const QString &key, const KeyValueSeparators &separators)
{
    const QString value = scanValueForKey(scanner, key, separators);
    return value.isNull() ? 0 : platform::Scanner::integerValueOfString(value);
}

QDateTime scanDateForKey(platform::Scanner &scanner, const QString &key, const QString &calendarFormat)
{
    return scanDateForKey(scanner, key, calendarFormat, KeyValueSeparators{keyValueSeparator(), propertySeparator()});
}

QDateTime scanDateForKey(platform::Scanner &scanner, const QString &key, const QString &calendarFormat,
                         const KeyValueSeparators &separators)
{
    const QString value = scanValueForKey(scanner, key, separators);
    if (value.isNull())
        return {};
    // The C++ library's strftime-style reader, in the C locale: files of other programs write
    // month names in English whatever the user's language.
    std::istringstream input(value.toStdString());
    input.imbue(std::locale::classic());
    std::tm fields{};
    // Day 0 would make the date invalid, so a format without a day means the first of the month:
    // "2015" read with "%Y" gives 1 January 2015.
    fields.tm_mday = 1;
    // get_time keeps only a pointer to the format, and the temporary string behind it lives until
    // the end of this statement; the two must not be split up.
    input >> std::get_time(&fields, calendarFormat.toStdString().c_str());
    if (input.fail())
        return {};
    // Trailing blanks are allowed, but any other rest rejects the value: "2015-03-05 x" does not
    // match "%Y-%m-%d".
    input >> std::ws;
    if (!input.eof())
        return {};
    // The tm fields count years from 1900 and months from 0: 115 and 2 stand for March 2015.
    const QDate date(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    const QTime time(fields.tm_hour, fields.tm_min, fields.tm_sec);
    const QDateTime local(date, time, Qt::LocalTime);
    return local.isValid() ? local : QDateTime();
}

QString scanAfterString(platform::Scanner &scanner, const QString &marker, const QString &start, const QString &end)
{
    return HVKitAdditions::scanAfterStringContentsFromString(scanner, marker, start, end);
}

void setKeyValueSeparator(const QString &separator)
{
    separators().keyValue = separator;
}

void setPropertySeparator(const QString &separator)
{
    separators().property = separator;
}

void restoreDefaultKeyValueSeparator()
{
    // Resets both separators of this thread, the property separator included.
    separators() = Separators();
}

} // namespace MRKitAdditions
