#include "Date+GMTDateScanners.h"

#include "Scanner+GMTDateScanners.h"

#include <QStringList>

#include <mutex>

namespace GMTDateScanners {

double secondsWithTimeString(const QString &text)
{
    if (text.isNull())
        return 0;
    platform::Scanner scanner(text);
    double seconds = 0;
    return scanTimeAsSeconds(scanner, &seconds) ? seconds : 0;
}

std::optional<platform::Date> dateWithISO8601DateString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    platform::Scanner scanner(text);
    double seconds = 0;
    // A date before 1970 reads, but gives no date.
    if (!scanISO8601DateAsSeconds(scanner, &seconds) || seconds < 0)
        return std::nullopt;
    return platform::Date::fromTimeIntervalSince1970(seconds);
}

std::optional<platform::Date> dateWithEXIFDateString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    platform::Scanner scanner(text);
    platform::Date date;
    if (!scanEXIFDate(scanner, &date))
        return std::nullopt;
    return date;
}

namespace {

std::once_flag formattersOnce;
const DateTextFormatters *sharedFormatters = nullptr;

} // namespace

void initFormatters()
{
    // Kept until the process ends, like every once-made value of the kit.
    std::call_once(formattersOnce, [] {
        sharedFormatters = new DateTextFormatters{QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")};
    });
}

const DateTextFormatters &dateTextFormatters()
{
    initFormatters();
    return *sharedFormatters;
}

} // namespace GMTDateScanners

double HVSecondsForTimeString(const QString &text)
{
    if (text.isNull())
        return 0;
    const QStringList pieces = text.split(u':');
    const qsizetype n = pieces.size();
    double seconds = platform::Scanner::doubleValueOfString(pieces.at(n - 1));
    if (n >= 2)
        seconds += platform::Scanner::doubleValueOfString(pieces.at(n - 2)) * 60.0;
    if (n >= 3)
        seconds += platform::Scanner::doubleValueOfString(pieces.at(n - 3)) * 3600.0;
    return seconds;
}
