/*
 * Formats dates in two ways. The static functions mostly pick a process-wide formatter from
 * SharedFormatters by member pointer; made() creates it on first request, and later requests get
 * the same object with the locale and styles of that first time. An instance formats through its
 * DateFormatter base and puts the weekday and the week label in front, borrowing static functions
 * for both. Reading takes the weekday off again before the base class parses the rest.
 */
#include "LocalizedShortDateFormatter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QDateTime>

#include <functional>
#include <mutex>

namespace {

using Style = platform::DateFormatter::Style;

// The process-wide formatters, each made on first use under the lock; formatting with them
// takes no lock, as nothing changes them once made.
struct SharedFormatters
{
    // One mutex for all the pointers below, held while one is looked up or made and while they are
    // reset.
    std::mutex lock;
    std::unique_ptr<platform::DateFormatter> fileNameDateTime;
    std::unique_ptr<platform::DateFormatter> fileNameDate;
    std::unique_ptr<platform::DateFormatter> shortDateTime;
    std::unique_ptr<platform::DateFormatter> shortDate;
    std::unique_ptr<platform::DateFormatter> time;
    std::unique_ptr<platform::DateFormatter> monthAndYear;
    std::unique_ptr<platform::DateFormatter> shortWeekDay;
    std::unique_ptr<LocalizedShortDateFormatter> sharedShortDate;
    std::unique_ptr<LocalizedShortDateFormatter> sharedMediumDate;
};

SharedFormatters &shared()
{
    // A local static is built on the first call, and the language makes concurrent first calls
    // wait for it.
    static SharedFormatters formatters;
    return formatters;
}

// Answers the formatter in the given slot, making it if the slot is empty. setUp runs once for
// each formatter made and with the lock held: the mutex is not recursive, so neither setUp nor the
// Formatter's constructor may call made() or a static function that uses it. The reference stays
// valid until resetSharedFormattersForTesting().
template<typename Formatter>
Formatter &made(std::unique_ptr<Formatter> SharedFormatters::*member, const std::function<void(Formatter &)> &setUp)
{
    SharedFormatters &formatters = shared();
    const std::lock_guard locker(formatters.lock);
    std::unique_ptr<Formatter> &formatter = formatters.*member;
    if (!formatter) {
        formatter = std::make_unique<Formatter>();
        // QLocale() is the default locale at this moment; a later change of the default does not
        // reach a formatter already made.
        formatter->setLocale(QLocale());
        setUp(*formatter);
    }
    return *formatter;
}

// The format counts only while the slot is empty. A second caller with the same member and another
// format would get the first one's formatter, so each format needs a member of its own.
platform::DateFormatter &withFormat(std::unique_ptr<platform::DateFormatter> SharedFormatters::*member,
                                    const QString &format)
{
    return made<platform::DateFormatter>(member, [&](platform::DateFormatter &f) { f.setDateFormat(format); });
}

// As with the patterns, the two styles are applied only on creation, so each pair belongs to one
// member.
platform::DateFormatter &withStyles(std::unique_ptr<platform::DateFormatter> SharedFormatters::*member,
                                    Style dateStyle, Style timeStyle)
{
    return made<platform::DateFormatter>(member, [&](platform::DateFormatter &f) {
        f.setDateStyle(dateStyle);
        f.setTimeStyle(timeStyle);
    });
}

QString text(platform::DateFormatter &formatter, platform::Date date)
{
    return formatter.stringForObjectValue(QVariant::fromValue(date));
}

} // namespace

LocalizedShortDateFormatter::LocalizedShortDateFormatter()
{
    setLocale(QLocale());
    setDateStyle(Style::Short);
    setTimeStyle(Style::None);
}

std::shared_ptr<LocalizedShortDateFormatter> LocalizedShortDateFormatter::localizedShortDateFormatter()
{
    return std::make_shared<LocalizedShortDateFormatter>();
}

// The weekday style stays 0, so 5 March 2015 reads "W10-3/5/15" under US settings.
std::shared_ptr<LocalizedShortDateFormatter> LocalizedShortDateFormatter::localizedWeekFormatter()
{
    auto formatter = localizedShortDateFormatter();
    formatter->setWeekOfYearStyle(1);
    return formatter;
}

LocalizedShortDateFormatter &LocalizedShortDateFormatter::sharedLocalizedShortDateFormatter()
{
    // Nothing is left to set up, as the constructor has already chosen the short style.
    return made<LocalizedShortDateFormatter>(&SharedFormatters::sharedShortDate, [](LocalizedShortDateFormatter &) {});
}

LocalizedShortDateFormatter &LocalizedShortDateFormatter::sharedLocalizedMediumDateFormatter()
{
    // Replaces the constructor's short date style; the time style stays None.
    return made<LocalizedShortDateFormatter>(&SharedFormatters::sharedMediumDate,
                                             [](LocalizedShortDateFormatter &f) { f.setDateStyle(Style::Medium); });
}

QString LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(platform::Date date)
{
    return text(withFormat(&SharedFormatters::fileNameDateTime, QStringLiteral("yyyy-MM-dd-HHmmss")), date);
}

QString LocalizedShortDateFormatter::stringForFileNameWithShortDateFormatForDate(platform::Date date)
{
    return text(withFormat(&SharedFormatters::fileNameDate, QStringLiteral("yyyy-MM-dd")), date);
}

QString LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(platform::Date date)
{
    return text(withStyles(&SharedFormatters::shortDateTime, Style::Short, Style::Medium), date);
}

QString LocalizedShortDateFormatter::stringWithShortDateFormatForDate(platform::Date date)
{
    return text(withStyles(&SharedFormatters::shortDate, Style::Short, Style::None), date);
}

QString LocalizedShortDateFormatter::stringWithTimeFormatForDate(platform::Date date)
{
    return text(withStyles(&SharedFormatters::time, Style::None, Style::Medium), date);
}

QString LocalizedShortDateFormatter::stringWithMediumMonthAndYearFormatForDate(platform::Date date)
{
    return text(withFormat(&SharedFormatters::monthAndYear, QStringLiteral("MMM yy")), date);
}

QString LocalizedShortDateFormatter::stringWithShortWeekDayFormatForDate(platform::Date date)
{
    return text(withFormat(&SharedFormatters::shortWeekDay, QStringLiteral("EEE")), date);
}

QString LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(platform::Date date)
{
    // The week is that of the local day: 23:30 UTC on a Sunday is already Monday one hour further
    // east, which may begin a new week.
    const QDate day = date.toDateTime().toLocalTime().date();
    return QString::asprintf("W%02d", platform::Calendar::autoupdatingCurrentCalendar().weekOfYear(day));
}

QString LocalizedShortDateFormatter::stringWithShortDateTimeFormatForTimeInterval(double seconds)
{
    return stringWithShortDateTimeFormatForDate(platform::Date(seconds));
}

QString LocalizedShortDateFormatter::stringWithShortDateFormatForTimeInterval(double seconds)
{
    return stringWithShortDateFormatForDate(platform::Date(seconds));
}

QString LocalizedShortDateFormatter::stringWithTimeFormatForTimeInterval(double seconds)
{
    return stringWithTimeFormatForDate(platform::Date(seconds));
}

// Brings the accepted kinds of value to one Date first, so the steps after that need no case for
// each. A number is taken as seconds, so 0 is the reference date itself and not a missing value.
QString LocalizedShortDateFormatter::stringForObjectValue(const QVariant &value)
{
    platform::Date date;
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        date = value.value<platform::Date>();
    else if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        date = platform::Date::fromDateTime(value.toDateTime());
    else if (platform::NumberFormatter::isNumber(value))
        date = platform::Date(value.toDouble());
    else
        return QString();

    // The class name is needed: an unqualified call would come back here without end.
    QString result = DateFormatter::stringForObjectValue(QVariant::fromValue(date));
    // The weekday goes on before the week label, which fixes their order: "3/5/15" becomes "Thu,
    // 3/5/15" and then "W10-Thu, 3/5/15".
    if (_weekDayStyle != 0)
        result = QStringLiteral("%1, %2").arg(stringWithShortWeekDayFormatForDate(date), result);
    if (_weekOfYearStyle != 0) {
        const QString week = stringWithWeekOfYearFormatForDate(date);
        // With the weekday off, a null text from the base class leaves the label alone, without a
        // trailing dash.
        result = result.isNull() ? week : QStringLiteral("%1-%2").arg(week, result);
    }
    return result;
}

bool LocalizedShortDateFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    // A cleared field counts as a successful entry of no date, so the base class never sees the
    // empty text.
    if (string.isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    QString text = string;
    if (_weekDayStyle != 0 && text.contains(QLatin1Char(','))) {
        // Only the part before the first comma goes. Joining the rest with commas keeps those
        // inside the date: "Thu, Mar 5, 2015" becomes " Mar 5, 2015".
        QStringList parts = text.split(QLatin1Char(','));
        parts.removeFirst();
        text = parts.join(QLatin1Char(','));
    }
    return DateFormatter::getObjectValue(value, text, errorDescription);
}

// Destroys the shared objects, so references handed out earlier must no longer be in use. The next
// request for each makes it anew with the default locale of that time.
void LocalizedShortDateFormatter::resetSharedFormattersForTesting()
{
    SharedFormatters &formatters = shared();
    const std::lock_guard locker(formatters.lock);
    formatters.fileNameDateTime.reset();
    formatters.fileNameDate.reset();
    formatters.shortDateTime.reset();
    formatters.shortDate.reset();
    formatters.time.reset();
    formatters.monthAndYear.reset();
    formatters.shortWeekDay.reset();
    formatters.sharedShortDate.reset();
    formatters.sharedMediumDate.reset();
}
