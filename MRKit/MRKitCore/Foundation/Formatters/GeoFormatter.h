#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QVariantMap>

#include <cstdint>
#include <memory>

// One coordinate in decimal degrees as degrees, minutes and seconds with a cardinal letter
// (47° 3' 21.6" N), and such texts read back. Each part has its number pattern and the text
// written after it; the part of that text before its first blank is the part's sign when
// reading. Typing errors are reported with the message keys below, looked up in the
// application's strings table.
class GeoFormatter : public platform::Formatter
{
public:
    // cardinalType: 0 none, 1 longitude (E/W, bound 180), 2 latitude (N/S, bound 90).
    enum : std::int32_t { CardinalNone = 0, CardinalLongitude = 1, CardinalLatitude = 2 };

    static constexpr QChar DegreeSign = QChar(0x00B0);
    static inline const QString SecondsPattern = QStringLiteral("#0.##;0;#0.##");
    static inline const QString MinutesPattern = QStringLiteral("#0;0;#0");
    static inline const QString DegreesPattern = QStringLiteral("#0;0;#0");
    static inline const QString DecimalSeparatorKey = QStringLiteral("NSDecimalSeparator");

    // Degrees, minutes and seconds with the default patterns; no cardinal letter.
    GeoFormatter();

    static std::shared_ptr<GeoFormatter> geoFormatterWithCardinalType(std::int32_t cardinalType);
    static std::shared_ptr<GeoFormatter> geoFormatterWithFormat(const QString &format);
    // "#0° #0' #0.##" " (the degree sign, minute and second signs, each followed by a blank).
    static QString defaultFormat();

    // Up to three number patterns (characters ".", "#", "0", "_"), each followed by the text
    // written after the part, optionally ended by "L" for the cardinal letter. A null pattern is
    // reported and answers false.
    bool setFormat(const QString &format);
    QString format() const;

    // Decimal degrees as text; empty for anything but a number, for 0 and beyond the bound.
    QString stringForObjectValue(const QVariant &value) override;
    // Numbers with or without their signs, then an optional cardinal letter. On a typing error
    // answers false with the text of the error's message key ("errTooManyValues", ...).
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    // The decimal separator of the three parts: myLocale's when on, "." when off.
    void setLocalizesFormat(bool localizes);

    std::int32_t cardinalType() const { return _cardinalType; }
    // A non-zero type turns the cardinal letter on.
    void setCardinalType(std::int32_t type);
    bool withMinutes() const { return _withMinutes; }
    // Off turns the seconds off too.
    void setWithMinutes(bool with);
    bool withSeconds() const { return _withSeconds; }
    // On turns the minutes on too.
    void setWithSeconds(bool with);
    bool withLiteral() const { return _withLiteral; }
    void setWithLiteral(bool with) { _withLiteral = with; }
    bool localized() const { return _localized; }
    // Stores the flag only; setLocalizesFormat() also sets the separators.
    void setLocalized(bool localized) { _localized = localized; }

    const platform::NumberFormatter &degreesFormatter() const { return _degreesFormatter; }
    void setDegreesFormatter(const platform::NumberFormatter &formatter) { _degreesFormatter = formatter; }
    const platform::NumberFormatter &minutesFormatter() const { return _minutesFormatter; }
    void setMinutesFormatter(const platform::NumberFormatter &formatter) { _minutesFormatter = formatter; }
    const platform::NumberFormatter &secondsFormatter() const { return _secondsFormatter; }
    void setSecondsFormatter(const platform::NumberFormatter &formatter) { _secondsFormatter = formatter; }
    const QString &descDegrees() const { return _descDegrees; }
    void setDescDegrees(const QString &text) { _descDegrees = text; }
    const QString &descMinutes() const { return _descMinutes; }
    void setDescMinutes(const QString &text) { _descMinutes = text; }
    const QString &descSeconds() const { return _descSeconds; }
    void setDescSeconds(const QString &text) { _descSeconds = text; }
    const QVariantMap &myLocale() const { return _myLocale; }
    void setMyLocale(const QVariantMap &locale) { _myLocale = locale; }

    // A formatter with the same fields.
    std::shared_ptr<GeoFormatter> copy() const { return std::make_shared<GeoFormatter>(*this); }

private:
    static bool fail(const QString &key, QString *errorDescription);

    std::int32_t _cardinalType = CardinalNone;
    bool _withMinutes = true;
    bool _withSeconds = true;
    bool _withLiteral = false;
    bool _localized = false;
    platform::NumberFormatter _degreesFormatter;
    platform::NumberFormatter _minutesFormatter;
    platform::NumberFormatter _secondsFormatter;
    QString _descDegrees;
    QString _descMinutes;
    QString _descSeconds;
    QVariantMap _myLocale;
};
