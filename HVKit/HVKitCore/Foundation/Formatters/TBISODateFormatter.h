#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"

#include <QTimeZone>

#include <memory>
#include <optional>

namespace platform {
class NumberFormatter;
}

// ISO 8601 dates without a zone: "2014-03-05" (style 1), "2014-03-05T07:08:09" (style 0) or
// with the fraction of a second, "2014-03-05T07:08:09.5" (style 2), in the local time of the
// formatter's calendar (the Gregorian calendar in a time zone; the system's unless set).
// Parsing accepts a blank for the "T", times without seconds or minutes, and one-digit months
// and days; style 1 ignores a time part.
class TBISODateFormatter : public platform::Formatter
{
public:
    enum Style { DateAndTime = 0, DateOnly = 1, DateAndTimeWithFraction = 2 };

    // Formats dates given as platform::Date or QDateTime.
    QString stringFromDate(platform::Date date);
    QString stringFromDate(const QDateTime &date);
    // Raises InvalidArgumentException ("TBISODateFormatter can not format a %@.") for a value
    // that is not a date.
    QString stringForObjectValue(const QVariant &value) override;
    // The parsed date, nothing when the text does not parse.
    std::optional<platform::Date> dateFromString(const QString &string);
    // A platform::Date on success; nil for the empty text.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    int style() const { return style_; }
    void setStyle(int style) { style_ = style; }
    // The time zone of the calendar: the system's from the first time it is asked, unless set.
    QTimeZone calendar();
    void setCalendar(const QTimeZone &calendar) { calendar_ = calendar; }

    // Fractions of a second as ".5": 1 to 8 fraction digits, no integer digits, "." always.
    static platform::NumberFormatter &fractionFormatter();

private:
    int style_ = DateAndTime;
    std::optional<QTimeZone> calendar_;
};
