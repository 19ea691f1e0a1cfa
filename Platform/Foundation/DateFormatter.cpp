#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/Date.h"

namespace platform {

namespace {

QLocale::FormatType formatType(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::Short:
        return QLocale::ShortFormat;
    case DateFormatter::Style::Medium:
    case DateFormatter::Style::Long:
        return QLocale::LongFormat;
    default:
        return QLocale::LongFormat;
    }
}

} // namespace

DateFormatter::DateFormatter() = default;

QString DateFormatter::format() const
{
    QStringList parts;
    if (_dateStyle != Style::None)
        parts.append(_locale.dateFormat(formatType(_dateStyle)));
    if (_timeStyle != Style::None)
        parts.append(_locale.timeFormat(formatType(_timeStyle)));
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
    QDateTime dateTime = _locale.toDateTime(string.trimmed(), format());
    if (!dateTime.isValid()) {
        if (errorDescription)
            *errorDescription = QStringLiteral("Invalid date");
        return false;
    }
    dateTime = QDateTime(dateTime.date(), dateTime.time(), _timeZone);
    if (value)
        *value = QVariant::fromValue(Date::fromDateTime(dateTime));
    return true;
}

} // namespace platform
