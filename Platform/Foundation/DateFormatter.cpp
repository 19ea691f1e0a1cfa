/*
 * Builds one QLocale pattern from the formatter's settings and uses it both to write and to parse,
 * so the two directions agree on the layout. format() makes the pattern anew on each call, from
 * the fixed format if there is one and else from the styles, so the setters can be called in any
 * order. The time zone is not taken from the pattern: writing converts into it first, parsing
 * attaches it afterwards.
 */
#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/Date.h"

namespace platform {

namespace {

// Qt knows short and long formats only. The medium date is the long one without the weekday
// and with the month abbreviated ("Mar 5, 2014"); the medium time the long one without the zone.
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    const qsizetype weekday = format.indexOf(QStringLiteral("dddd"));
    if (weekday >= 0) {
        qsizetype end = weekday + 4;
        // Takes the separators after the weekday too, so "dddd, MMMM d, yyyy" becomes "MMMM d,
        // yyyy". A quote stops the loop because it opens literal text that must stay whole.
        while (end < format.size() && !format.at(end).isLetter() && format.at(end) != u'\'')
            ++end;
        format.remove(weekday, end - weekday);
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString mediumTimeFormat(const QLocale &locale)
{
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (const QChar c : longFormat) {
        if (c == u'\'')
            quoted = !quoted;
        // Drops the zone letters only outside quotes: "h:mm:ss AP t" becomes "h:mm:ss AP", while a
        // t in literal text stays.
        if (quoted || c != u't')
            format.append(c);
    }
    return format.trimmed();
}

QString styleFormat(DateFormatter::Style style, const QLocale &locale, bool date)
{
    switch (style) {
    case DateFormatter::Style::Short:
        return date ? locale.dateFormat(QLocale::ShortFormat) : locale.timeFormat(QLocale::ShortFormat);
    case DateFormatter::Style::Medium:
        return date ? mediumDateFormat(locale) : mediumTimeFormat(locale);
    // Full shares the long format; None does not get here, as format() tests for it first.
    default:
        return date ? locale.dateFormat(QLocale::LongFormat) : locale.timeFormat(QLocale::LongFormat);
    }
}

// The platform's pattern letters in Qt's: weekday names ("EEE", "EEEE") and the AM/PM marker
// differ; quoted text and the other letters read alike.
QString qtFormat(const QString &pattern)
{
    QString format;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            format.append(c);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        if (!quoted && c == u'E')
            format.append(run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd"));
        else if (!quoted && c == u'a')
            format.append(QStringLiteral("AP"));
        else
            format.append(QString(run, c));
        i += run;
    }
    return format;
}

// Whether the year of the format has two digits only.
bool hasTwoDigitYear(const QString &format)
{
    const qsizetype at = format.indexOf(QStringLiteral("yy"));
    return at >= 0 && !format.mid(at).startsWith(QStringLiteral("yyyy"));
}

} // namespace

DateFormatter::DateFormatter() = default;

QString DateFormatter::format() const
{
    if (!_dateFormat.isEmpty())
        return qtFormat(_dateFormat);
    QStringList parts;
    if (_dateStyle != Style::None)
        parts.append(styleFormat(_dateStyle, _locale, true));
    if (_timeStyle != Style::None)
        parts.append(styleFormat(_timeStyle, _locale, false));
    return parts.join(QLatin1Char(' '));
}

QString DateFormatter::stringForObjectValue(const QVariant &value)
{
    QDateTime dateTime;
    if (value.metaType() == QMetaType::fromType<Date>())
        dateTime = value.value<Date>().toDateTime();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        dateTime = value.toDateTime();
    if (!dateTime.isValid())
        return QString();
    return _locale.toString(dateTime.toTimeZone(_timeZone), format());
}

bool DateFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    const QString pattern = format();
    QDateTime dateTime = _locale.toDateTime(string.trimmed(), pattern);
    if (!dateTime.isValid()) {
        if (errorDescription)
            *errorDescription = QStringLiteral("Invalid date");
        return false;
    }
    QDate date = dateTime.date();
    if (hasTwoDigitYear(pattern)) {
        // Qt reads "15" as 1915; people mean the year closest to now.
        const int now = Date::now().toDateTime().date().year();
        // Picks the one year with these last two digits from now - 80 to now + 19. With now at
        // 2024 the window starts at 1944: 15 gives (15 - 44 + 100) % 100 = 71, so 2015, and 50
        // gives 6, so 1950. Adding 100 keeps the left side of % from going negative.
        const int year = now - 80 + ((date.year() % 100) - (now - 80) % 100 + 100) % 100;
        date = QDate(year, date.month(), date.day());
    }
    // The parsed date and time count as local time in the formatter's zone, whatever zone the
    // parser gave them.
    dateTime = QDateTime(date, dateTime.time(), _timeZone);
    if (value)
        *value = QVariant::fromValue(Date::fromDateTime(dateTime));
    return true;
}

} // namespace platform
