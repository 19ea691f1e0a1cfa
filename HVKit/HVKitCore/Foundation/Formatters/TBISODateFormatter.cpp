/*
 * Writes dates as ISO text and reads them back, with style_ deciding how much of the time counts.
 * The text carries no time zone: both directions take it as wall-clock time in the zone of
 * calendar(), so a text gives the same instant back only under the same zone. The other string
 * methods end in stringFromDate for a platform::Date, and dateFromString ends in getObjectValue.
 */
#include "TBISODateFormatter.h"

#include "String+TBExtensions.h"

#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QRegularExpression>

#include <cmath>

// One formatter shared by the whole process and never deleted; a setting changed through the
// returned reference changes it for every date formatter. The fixed locale and point keep the
// output independent of the user's locale. With no integer digits required, 0.25 comes out as
// ".25" and can be appended straight to the seconds.
platform::NumberFormatter &TBISODateFormatter::fractionFormatter()
{
    static platform::NumberFormatter *const formatter = [] {
        auto *f = new platform::NumberFormatter();
        f->setNumberStyle(platform::NumberFormatter::Style::Decimal);
        f->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        f->setMinimumFractionDigits(1);
        f->setMaximumFractionDigits(8);
        f->setMinimumIntegerDigits(0);
        f->setDecimalSeparator(QStringLiteral("."));
        f->setAlwaysShowsDecimalSeparator(true);
        return f;
    }();
    return *formatter;
}

QTimeZone TBISODateFormatter::calendar()
{
    // The system zone is read on first use and then kept, so this formatter does not follow a
    // later change of it.
    if (!calendar_)
        calendar_ = QTimeZone::systemTimeZone();
    return *calendar_;
}

QString TBISODateFormatter::stringFromDate(platform::Date date)
{
    // The fraction is rounded once, to the fraction formatter's eight digits, and a fraction
    // that rounds up to a whole second is carried into the seconds: 09.999999999 is written
    // as 10, never as 09 followed by a fraction of 1.
    // Split at the reference date, where the double is most precise.
    const double seconds = date.timeIntervalSinceReferenceDate();
    // Floor, not truncation, keeps the fraction positive before the reference date: -0.25 splits
    // into -1 and 0.75.
    double whole = std::floor(seconds);
    long long hundredMillionths = std::llround((seconds - whole) * 1e8);
    if (hundredMillionths >= 100'000'000LL) {
        whole += 1;
        hundredMillionths = 0;
    }
    const qint64 sinceEpoch = static_cast<qint64>(whole) + static_cast<qint64>(platform::Date::referenceDateSince1970);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(sinceEpoch, calendar());
    const QDate day = local.date();
    // The carry has already happened, so a time that rounds up to midnight gives the next day here
    // as well.
    if (style_ == DateOnly)
        return QString::asprintf("%.4li-%.2li-%.2li", long(day.year()), long(day.month()), long(day.day()));
    const QTime time = local.time();
    QString text = QString::asprintf("%.04li-%.02li-%.02liT%.02li:%.02li:%.02li", long(day.year()), long(day.month()),
                                     long(day.day()), long(time.hour()), long(time.minute()), long(time.second()));
    const long long nanoseconds = hundredMillionths * 10;
    // A zero fraction is left out, because the formatter would write at least one fraction digit.
    // A quarter second is 25,000,000 hundred-millionths, so 250,000,000 nanoseconds, and is
    // written as ".25".
    if (style_ == DateAndTimeWithFraction && nanoseconds > 0)
        text += fractionFormatter().stringFromNumber(double(nanoseconds) / 1e9);
    return text;
}

QString TBISODateFormatter::stringFromDate(const QDateTime &date)
{
    // An invalid QDateTime gives a null string, whereas stringForObjectValue raises for nil. A
    // valid one is written in the zone of calendar(), not in its own.
    if (!date.isValid())
        return QString();
    return stringFromDate(platform::Date::fromDateTime(date));
}

QString TBISODateFormatter::stringForObjectValue(const QVariant &value)
{
    // The types must match exactly; nothing is converted, so a date held as text raises below.
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return stringFromDate(value.value<platform::Date>());
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return stringFromDate(value.toDateTime());
    throw platform::InvalidArgumentException(
        QStringLiteral("TBISODateFormatter can not format a %1.")
            .arg(value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("nil")));
}

std::optional<platform::Date> TBISODateFormatter::dateFromString(const QString &string)
{
    QVariant value;
    // An empty text parses successfully to nil, so validity is checked apart from success; both
    // cases end as nullopt.
    if (!getObjectValue(&value, string, nullptr) || !value.isValid())
        return std::nullopt;
    return value.value<platform::Date>();
}

bool TBISODateFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    if (string.isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    // Each time part needs the one before it: "2024-05-06T10" is accepted, and a fraction requires
    // seconds. T, t or white space may separate date and time. A zone suffix such as Z does not
    // match.
    static const QRegularExpression expression(QStringLiteral(
        "^([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2})(?:[tT\\s]\\s*([0-9]{1,2})(?::([0-9]{2})(?::([0-9]{2})(\\.[0-9]+)?)?)?)?$"));
    const QRegularExpressionMatch match = expression.match(string);
    if (!match.hasMatch()) {
        if (errorDescription)
            *errorDescription = QStringLiteral("Invalid ISO date string: %1").arg(string);
        return false;
    }
    const auto group = [&](int index) { return TBExtensions::substringWithMatch(string, &match, index); };
    const int year = group(1).toInt();
    const int month = group(2).toInt();
    const int dayOfMonth = group(3).toInt();
    int hour = 0;
    int minute = 0;
    int second = 0;
    qint64 nanoseconds = 0;
    // In the DateOnly style a time in the text must still be well formed, but it is ignored and
    // the result is the start of that day. A null group means that part was not written, and it
    // stays 0.
    if (style_ != DateOnly && !group(4).isNull()) {
        hour = group(4).toInt();
        if (!group(5).isNull()) {
            minute = group(5).toInt();
            if (!group(6).isNull()) {
                second = group(6).toInt();
                // The group includes its point, so ".25" reads as 0.25 and gives 250,000,000. The
                // cast drops whatever is smaller than a nanosecond.
                if (!group(7).isNull())
                    nanoseconds = static_cast<qint64>(group(7).toDouble() * 1e9);
            }
        }
    }
    // Components out of their range carry over, as calendar arithmetic does: month 13 is
    // January of the next year.
    const int secondsOfDay = hour * 3600 + minute * 60 + second;
    // Counting from the first of January lets addMonths move without shortening the day, as each
    // month has a first. "2024-02-30T25:00" starts at 1 February, adds 29 days and one more for
    // the 90,000 seconds, and ends on 2 March at 01:00.
    const QDate day = QDate(year, 1, 1).addMonths(month - 1).addDays(dayOfMonth - 1 + secondsOfDay / 86400);
    // The wall-clock time of that day in the calendar's zone, so that the day a zone switches to
    // summer time keeps the time that was written.
    const QDateTime local(day, QTime::fromMSecsSinceStartOfDay(secondsOfDay % 86400 * 1000), calendar());
    // Whole seconds are subtracted as integers and the fraction is added last, to the smaller
    // number, where a double keeps more of its digits.
    if (value)
        *value = QVariant::fromValue(
            platform::Date(double(local.toSecsSinceEpoch() - static_cast<qint64>(platform::Date::referenceDateSince1970))
                           + double(nanoseconds) / 1e9));
    return true;
}
