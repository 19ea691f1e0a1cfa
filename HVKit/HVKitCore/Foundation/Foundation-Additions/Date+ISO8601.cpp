#include "Date+ISO8601.h"

#include "Date+GMTDateScanners.h"

#include <QTimeZone>

#include <cmath>

namespace ISO8601 {

QString stringForUTCWithFormatISO8601(platform::Date date)
{
    const GMTDateScanners::DateTextFormatters &formatters = GMTDateScanners::dateTextFormatters();
    // Round once to whole microseconds and take seconds and fraction from that rounded count,
    // so a fraction just below a whole second carries into the seconds instead of being
    // written as a fraction of "1". Floor division keeps the fraction positive before 2001.
    const double reference = date.timeIntervalSinceReferenceDate();
    const qint64 micros = std::llround(reference * 1e6);
    qint64 whole = micros / 1000000;
    qint64 fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        whole -= 1;
    }
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(whole + qint64(platform::Date::referenceDateSince1970),
                                                        QTimeZone::utc());
    QString clock = utc.toString(formatters.timeFormat);
    if (fraction > 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        clock += u'.' + digits;
    }
    return QStringLiteral("%1T%2Z").arg(utc.toString(formatters.dateFormat), clock);
}

QString asUTCString(platform::Date date)
{
    return stringForUTCWithFormatISO8601(date);
}

QString asUTCString(const QDateTime &date)
{
    return stringForUTCWithFormatISO8601(platform::Date::fromDateTime(date));
}

std::optional<platform::Date> dateFromUTCString(const QString &text)
{
    return GMTDateScanners::dateWithISO8601DateString(text);
}

} // namespace ISO8601
