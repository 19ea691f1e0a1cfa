#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"

#include <memory>

// Short dates for the diary and for file names, with an optional short weekday ("Thu, 3/5/15")
// and week-of-year label ("W10-Thu, 3/5/15") in front. The class operations format in fixed
// styles through process-wide formatters, made once in the locale and time zone of the moment
// and safe to use from any thread.
class LocalizedShortDateFormatter : public platform::DateFormatter
{
public:
    // Short date style, no time.
    LocalizedShortDateFormatter();

    static std::shared_ptr<LocalizedShortDateFormatter> localizedShortDateFormatter();
    // The same with the week-of-year label.
    static std::shared_ptr<LocalizedShortDateFormatter> localizedWeekFormatter();
    static LocalizedShortDateFormatter &sharedLocalizedShortDateFormatter();
    static LocalizedShortDateFormatter &sharedLocalizedMediumDateFormatter();

    // "2015-03-05-143009" and "2015-03-05" in local time, for file names.
    static QString stringForFileNameWithShortDateTimeFormatForDate(platform::Date date);
    static QString stringForFileNameWithShortDateFormatForDate(platform::Date date);
    // The user's short date with the medium time, the short date, the medium time.
    static QString stringWithShortDateTimeFormatForDate(platform::Date date);
    static QString stringWithShortDateFormatForDate(platform::Date date);
    static QString stringWithTimeFormatForDate(platform::Date date);
    // "MMM yy" and "EEE".
    static QString stringWithMediumMonthAndYearFormatForDate(platform::Date date);
    static QString stringWithShortWeekDayFormatForDate(platform::Date date);
    // "W%02d" with the week of the year by the user's week rules ("W07").
    static QString stringWithWeekOfYearFormatForDate(platform::Date date);
    // The same for seconds since the reference date.
    static QString stringWithShortDateTimeFormatForTimeInterval(double seconds);
    static QString stringWithShortDateFormatForTimeInterval(double seconds);
    static QString stringWithTimeFormatForTimeInterval(double seconds);

    // Forgets the process-wide formatters, so that a test can make them in another locale or zone.
    static void resetSharedFormattersForTesting();

    unsigned weekDayStyle() const { return _weekDayStyle; }
    void setWeekDayStyle(unsigned style) { _weekDayStyle = style; }
    unsigned weekOfYearStyle() const { return _weekOfYearStyle; }
    void setWeekOfYearStyle(unsigned style) { _weekOfYearStyle = style; }

    // A date, a QDateTime or a number of seconds since the reference date as text; a null text
    // for anything else.
    QString stringForObjectValue(const QVariant &value) override;
    // The empty text is no date (nil) and no failure; a leading weekday is dropped when
    // weekDayStyle is on, a week label is not.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

private:
    unsigned _weekDayStyle = 0;
    unsigned _weekOfYearStyle = 0;
};
