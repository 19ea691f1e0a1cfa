#include "Scanner+HVKitAdditions.h"

#include "CharacterSet+HVKitAdditions.h"
#include "HVDebug.h"

namespace HVKitAdditions {

const platform::CharacterSet &characterSetWithNewLine()
{
    static const platform::CharacterSet set =
        platform::CharacterSet::characterSetWithCharactersInString(QStringLiteral("\n\r\u0085"));
    return set;
}

bool isAtEndOfLine(const platform::Scanner &scanner)
{
    const QString &text = scanner.string();
    const qsizetype location = scanner.scanLocation();
    if (location >= text.size())
        return true;
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().characterIsMember(text.at(location));
}

namespace {

void takeTrailingLineBreaks(platform::Scanner &scanner)
{
    if (isAtEndOfLine(scanner))
        scanner.scanCharactersFromSet(characterSetWithNewLine(), nullptr);
}

} // namespace

bool scanBeyondString(platform::Scanner &scanner, const QString &string, QString *into)
{
    QString *outString = into;
    const bool haveOut = HVEnsureNotNil(outString);
    const bool haveString = HVEnsureNotNil(string);
    const bool notEmpty = HVEnsure(!string.isEmpty());
    // Going on without an out text or with an empty string would answer nonsense; stop here.
    if (!haveOut || !haveString || !notEmpty)
        return false;
    QString skipped;
    if (!QStringView(scanner.string()).mid(scanner.scanLocation()).startsWith(string)
        && !scanner.scanUpToString(string, &skipped))
        return false;
    if (!scanner.scanString(string, nullptr))
        return false;
    takeTrailingLineBreaks(scanner);
    *outString = skipped + string;
    return true;
}

bool scanBeyondString(platform::Scanner &scanner, const QString &string)
{
    if (!scanner.scanUpToString(string, nullptr))
        return false;
    if (!scanner.scanString(string, nullptr))
        return false;
    takeTrailingLineBreaks(scanner);
    return true;
}

bool scanContentsBetweenString(platform::Scanner &scanner, const QString &start, const QString &end, QString *into)
{
    QString passed;
    if (!scanBeyondString(scanner, start, &passed))
        return false;
    QString text;
    if (!scanner.scanUpToString(end, &text) || text.isEmpty())
        return false;
    if (into)
        *into = text;
    return true;
}

bool scanContentsFromString(platform::Scanner &scanner, const QString &start, const QString &end, QString *into)
{
    const QString lookAhead = scanner.charactersToBeSkipped().trim(
        scanner.string().mid(scanner.scanLocation(), start.size() + 50));
    if (!lookAhead.startsWith(start) && !scanner.scanUpToString(start, nullptr))
        return false;
    QString text;
    if (!scanBeyondString(scanner, end, &text) || text.isEmpty())
        return false;
    if (into)
        *into = text;
    return true;
}

namespace {

bool scanPastMarker(platform::Scanner &scanner, const QString &marker)
{
    QString text;
    scanner.scanUpToString(marker, &text);
    scanBeyondString(scanner, marker, &text);
    return !text.isEmpty();
}

} // namespace

QString scanAfterStringContentsBetweenString(platform::Scanner &scanner, const QString &marker,
                                             const QString &start, const QString &end)
{
    if (!scanPastMarker(scanner, marker))
        return {};
    QString passed;
    scanBeyondString(scanner, start, &passed);
    QString result;
    if (!scanner.scanUpToString(end, &result) || result.isEmpty())
        return {};
    return result;
}

QString scanAfterStringContentsFromString(platform::Scanner &scanner, const QString &marker, const QString &start,
                                          const QString &end)
{
    if (!scanPastMarker(scanner, marker))
        return {};
    scanner.scanUpToString(start, nullptr);
    QString result;
    if (!scanBeyondString(scanner, end, &result) || result.isEmpty())
        return {};
    return result;
}

} // namespace HVKitAdditions
