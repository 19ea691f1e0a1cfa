#pragma once

#include "Platform/Foundation/Formatter.h"

#include <QLocale>

namespace platform {

// Numbers as text in a locale: decimal or percent style, a range of fraction digits rounded
// half to even, grouping by the locale, and an optional format of the form
// "positive;zero;negative" ("#,##0.0;0;-#"). Parsing accepts what the formatter writes.
class NumberFormatter : public Formatter
{
public:
    enum class Style { None = 0, Decimal = 1, Percent = 3 };
    // The platform's behaviour numbers; they change nothing here and are kept for callers that
    // ask.
    enum Behavior { BehaviorDefault = 0, Behavior10_4 = 1040 };

    NumberFormatter();

    // Whether the value is a number (booleans included), as opposed to a text or anything else.
    static bool isNumber(const QVariant &value);

    QString stringForObjectValue(const QVariant &value) override;
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    // The text of a double with the formatter's settings.
    QString stringFromNumber(double number) const;

    const QLocale &locale() const { return _locale; }
    virtual void setLocale(const QLocale &locale);

    Style numberStyle() const { return _style; }
    // Sets the style's own digits and grouping: decimal 0 to 3 fraction digits with grouping,
    // percent 0 fraction digits with grouping, none 0 digits without grouping.
    void setNumberStyle(Style style);

    int formatterBehavior() const { return _behavior; }
    void setFormatterBehavior(int behavior) { _behavior = behavior; }

    int minimumFractionDigits() const { return _minimumFractionDigits; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return _maximumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    // 0 drops the zero before the decimal separator (".5").
    int minimumIntegerDigits() const { return _minimumIntegerDigits; }
    void setMinimumIntegerDigits(int digits) { _minimumIntegerDigits = digits; }

    bool usesGroupingSeparator() const { return _usesGroupingSeparator; }
    void setUsesGroupingSeparator(bool uses) { _usesGroupingSeparator = uses; }
    bool alwaysShowsDecimalSeparator() const { return _alwaysShowsDecimalSeparator; }
    void setAlwaysShowsDecimalSeparator(bool shows) { _alwaysShowsDecimalSeparator = shows; }

    // Whether the separators come from the locale (the default) or are "." and "," whatever
    // the locale.
    bool localizesFormat() const { return _localizesFormat; }
    virtual void setLocalizesFormat(bool localizes) { _localizesFormat = localizes; }

    // The locale's (see localizesFormat) unless set.
    QString decimalSeparator() const;
    void setDecimalSeparator(const QString &separator) { _decimalSeparator = separator; }
    QString groupingSeparator() const;

    // "positive", "positive;negative" or "positive;zero;negative": '#' and '0' digits, ','
    // grouping, '.' the decimal separator; text before the first digit of the negative part
    // replaces the minus sign. Sets the fraction digits and grouping from the positive part.
    void setFormat(const QString &format);
    const QString &format() const { return _format; }

private:
    QString formatAbsolute(double absolute) const;

    QLocale _locale;
    Style _style = Style::None;
    int _behavior = BehaviorDefault;
    int _minimumFractionDigits = 0;
    int _maximumFractionDigits = 0;
    int _minimumIntegerDigits = 1;
    bool _usesGroupingSeparator = false;
    bool _alwaysShowsDecimalSeparator = false;
    bool _localizesFormat = true;
    QString _decimalSeparator; // null: the locale's
    QString _format;
    QString _zeroText;       // null: zero is formatted as a number
    QString _negativePrefix; // null: the locale's minus sign
};

} // namespace platform
