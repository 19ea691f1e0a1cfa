#pragma once

#include "Platform/Foundation/Formatter.h"

#include <QLocale>
#include <QTimeZone>

namespace platform {

// Dates as text in the styles of a locale (short "3/5/14", medium, long, full; each of date and
// time may be left out), in a time zone (the system's unless set). Formats platform::Date and
// QDateTime values and parses back what it writes into a platform::Date.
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

    // The pattern of the styles in the locale (QLocale's format letters).
    QString format() const;

private:
    Style _dateStyle = Style::None;
    Style _timeStyle = Style::None;
    QLocale _locale;
    QTimeZone _timeZone = QTimeZone::systemTimeZone();
};

} // namespace platform
