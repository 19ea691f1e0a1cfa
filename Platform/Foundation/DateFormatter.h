#pragma once

#include "Platform/Foundation/Formatter.h"

#include <QLocale>
#include <QTimeZone>

namespace platform {

// Dates as text in the styles of a locale (short "3/5/14", medium "Mar 5, 2014", long, full;
// each of date and time may be left out) or in a fixed format of the platform's pattern letters
// ("yyyy-MM-dd-HHmmss", "MMM yy", "EEE"), in a time zone (the system's unless set). Formats
// platform::Date and QDateTime values and parses back what it writes into a platform::Date; a
// two-digit year is read within the 80 years before and 20 years after now.
class DateFormatter : public Formatter
{
public:
    enum class Style { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

    DateFormatter();

    QString stringForObjectValue(const QVariant &value) override;
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    Style dateStyle() const { return _dateStyle; }
    void setDateStyle(Style style) { _dateStyle = style; }
    Style timeStyle() const { return _timeStyle; }
    void setTimeStyle(Style style) { _timeStyle = style; }
    const QLocale &locale() const { return _locale; }
    void setLocale(const QLocale &locale) { _locale = locale; }
    const QTimeZone &timeZone() const { return _timeZone; }
    void setTimeZone(const QTimeZone &timeZone) { _timeZone = timeZone; }

    // A fixed format in the platform's pattern letters, used instead of the styles; the empty
    // text goes back to the styles.
    const QString &dateFormat() const { return _dateFormat; }
    void setDateFormat(const QString &format) { _dateFormat = format; }

    // The pattern in use, in QLocale's format letters.
    QString format() const;

private:
    Style _dateStyle = Style::None;
    Style _timeStyle = Style::None;
    QString _dateFormat;
    QLocale _locale;
    QTimeZone _timeZone = QTimeZone::systemTimeZone();
};

} // namespace platform
