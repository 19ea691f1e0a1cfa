/*
 * Writes seconds as hours, minutes and seconds, and reads such text back into seconds. The static
 * conversions go through one shared formatter that shows zero, while the instance methods do the
 * work. Reading is lenient: a field without a leading whole number counts as 0, so parsing reports
 * success for any text.
 */
#include "DurationFormatter.h"

#include "HVCollectionValues.h"

#include <cmath>

DurationFormatter::DurationFormatter()
{
    initValues();
}

std::shared_ptr<DurationFormatter> DurationFormatter::durationFormatterWithFormatsZero(bool formatsZero)
{
    auto formatter = std::make_shared<DurationFormatter>();
    formatter->setFormatsZero(formatsZero);
    return formatter;
}

std::shared_ptr<DurationFormatter> DurationFormatter::durationFormatter()
{
    return durationFormatterWithFormatsZero(true);
}

const std::shared_ptr<DurationFormatter> &DurationFormatter::sharedFormatter()
{
    // The pointer is never deleted, so the formatter stays usable while other static objects are
    // destroyed at exit.
    static const auto *const shared = new std::shared_ptr<DurationFormatter>(durationFormatter());
    return *shared;
}

QString DurationFormatter::stringForSeconds(double seconds)
{
    return sharedFormatter()->stringForDouble(seconds);
}

double DurationFormatter::secondsForString(const QString &string)
{
    QVariant value;
    if (!sharedFormatter()->getObjectValue(&value, string, nullptr) || !value.isValid())
        return HVMissingValue;
    return value.toDouble();
}

void DurationFormatter::initValues()
{
    _formatsZero = true;
}

QString DurationFormatter::stringForDouble(double seconds) const
{
    // NaN needs its own test because every ordered comparison with it is false.
    if (std::isnan(seconds) || seconds < 0)
        return QString();
    if (seconds == 0 && !_formatsZero)
        return QString();
    // For 3725.9 this gives 1 hour with 125.9 left, then 2 minutes with 5.9 left, shown as
    // "01:02:05". The fraction is cut off, not rounded.
    const double hours = std::floor(seconds / 3600);
    double rest = seconds - hours * 3600;
    const double minutes = std::floor(rest / 60);
    rest -= minutes * 60;
    return QString::asprintf("%02lld:%02d:%02d", static_cast<long long>(hours), static_cast<int>(minutes),
                             static_cast<int>(rest));
}

QString DurationFormatter::stringForObjectValue(const QVariant &value)
{
    if (!isNumber(value))
        return QString();
    return stringForDouble(value.toDouble());
}

bool DurationFormatter::getObjectValue(QVariant *value, const QString &string, QString *)
{
    // Each field counts by its leading whole number, as a text's integer value does.
    const auto integerValue = [](const QString &field) {
        const QString text = field.trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return text.left(end).toLongLong();
    };
    // Splitting gives at least one field, so fields[0] exists. "12" is 12 hours (43200) and "90"
    // is 90 minutes (5400), the same as "1:30". Fields after the third are ignored.
    const QStringList fields = string.split(QLatin1Char(':'));
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    if (fields.size() == 1) {
        const qint64 number = integerValue(fields[0]);
        (number <= 12 ? hours : minutes) = number;
    } else {
        hours = integerValue(fields[0]);
        minutes = integerValue(fields[1]);
        if (fields.size() >= 3)
            seconds = integerValue(fields[2]);
    }
    // Minutes and seconds are not limited to 59: "0:90" also gives 5400.
    if (value)
        *value = hours * 3600 + minutes * 60 + seconds;
    return true;
}
