#pragma once

#include "Platform/Foundation/NumberFormatter.h"

#include <memory>

// Durations in seconds as hours, minutes and seconds ("01:02:05"; hours go beyond 24), and
// back from "h", "h:mm" or "h:mm:ss". A lone number up to 12 counts as hours, above 12 as
// minutes. Negative durations, and zero unless formatsZero, show as the empty string.
class DurationFormatter : public platform::NumberFormatter
{
public:
    DurationFormatter();

    static std::shared_ptr<DurationFormatter> durationFormatterWithFormatsZero(bool formatsZero);
    // formatsZero YES.
    static std::shared_ptr<DurationFormatter> durationFormatter();
    // One formatter for the whole process, made on first use; one thread at a time.
    static const std::shared_ptr<DurationFormatter> &sharedFormatter();
    static QString stringForSeconds(double seconds);
    // The shared formatter's parse; the missing-value marker when it gives no value.
    static double secondsForString(const QString &string);

    virtual void initValues();

    QString stringForDouble(double seconds) const;
    QString stringForObjectValue(const QVariant &value) override;
    // Always succeeds with a whole number of seconds.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    bool formatsZero() const { return _formatsZero; }
    void setFormatsZero(bool formatsZero) { _formatsZero = formatsZero; }

private:
    bool _formatsZero = true;
};
