#pragma once

#include "LocalizedNumberFormatter.h"

#include <functional>
#include <memory>

class LocalizedLengthTransformer;

// Unit labels of lengths and distances.
inline const QString LongDistanceMetricUnit = QStringLiteral("km");
inline const QString ShortDistanceMetricUnit = QStringLiteral("m");
inline const QString LongDistanceUSUnit = QStringLiteral("mi");
inline const QString ShortDistanceUSUnit = QStringLiteral("ft");

// Lengths kept in metres, shown in the user's unit system with a unit label: the distance style
// picks the unit and the precision (0: m/ft with 2 fraction digits, 1: m/ft whole, 2: km/mi with
// 2 fraction digits, 3: km/mi whole). Every call starts from the current locale and unit
// system, so a change of either shows in the next text.
class LocalizedLengthFormatter : public LocalizedNumberFormatter
{
public:
    LocalizedLengthFormatter();
    ~LocalizedLengthFormatter() override;

    static std::shared_ptr<LocalizedLengthFormatter> localizedLengthFormatter();
    // One formatter for the whole process, made on first use; one thread at a time.
    static const std::shared_ptr<LocalizedLengthFormatter> &sharedFormatter();
    // "-" for the missing-value marker, else the shared formatter's text of the metres.
    static QString stringForDouble(double metres);

    void initValues() override;
    // The inherited update, then the unit label, the fraction digits and the transformer's
    // output unit of the distance style.
    void updateFromLocale() override;

    unsigned distanceStyle() const { return _distanceStyle; }
    void setDistanceStyle(unsigned style);
    // Decimal style with at most 2 (YES) or 0 (NO) fraction digits; YES holds across updates,
    // so centimetres stay shown.
    void setTinyNumberFormat(bool tiny);
    const QString &distanceUnit() const { return _distanceUnit; }

    const std::shared_ptr<LocalizedLengthTransformer> &transformer() const { return _transformer; }
    void setTransformer(std::shared_ptr<LocalizedLengthTransformer> transformer);

    // Metres as text; the empty string for a value that is not a number, and for zero unless
    // formatsZero.
    QString stringForObjectValue(const QVariant &value) override;
    // Text to metres: a number followed by "ft", "mi" or "km" is read in that unit, else in the
    // unit of the distance style. The empty text, or one that starts with a letter, is 0.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    QString stringFromFloat(double metres);
    QString stringWithoutUnitForObjectValue(const QVariant &value);
    // The parsed metres, 0 when the text does not parse.
    double doubleFromString(const QString &string);

protected:
    // The length parse, with the conversion of a number that names none of the three labels.
    bool parseLength(QVariant *value, const QString &string, QString *errorDescription,
                     const std::function<double(double)> &withoutUnitLabel);

    std::shared_ptr<LocalizedLengthTransformer> _transformer;
    unsigned _distanceStyle = 1;
    QString _distanceUnit;
    bool _tinyNumberFormat = false;
};
