/*
 * Turns signed decimal degrees into text with degrees, minutes and seconds, and reads such text
 * back. setFormat splits a format into three number patterns, the text that follows each, and an
 * optional "L" that stands for a compass letter; format() puts the same pieces together again.
 * Both directions share those texts: writing appends them, and reading uses their first word as
 * the unit sign. _cardinalType selects the letters and the allowed range, and _withSeconds implies
 * _withMinutes.
 */
#include "GeoFormatter.h"

#include "HVDebug.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

#include <cmath>

namespace {

const QString DegreesDescription = QString(GeoFormatter::DegreeSign) + QLatin1Char(' ');
const QString MinutesDescription = QStringLiteral("' ");
const QString SecondsDescription = QStringLiteral("\" ");
const QString PatternCharacters = QStringLiteral(".#0_");
const QString Literal = QStringLiteral("L");

// The whole part of the value, or the value rounded to ten decimal places when it lies a hair
// below the next whole number (44.99999999999 counts as 45).
double wholePart(double value)
{
    // Needed because splitting off a part leaves binary residue: (10.35 - 10) * 60 comes out just
    // below 21, and plain floor would give 20 minutes and almost 60 seconds.
    const double whole = std::floor(value);
    const double rounded = std::round(value * 1e10) / 1e10;
    return rounded - whole > 0.9999999999 ? rounded : whole;
}

// The sign of a part when reading: its description up to the first blank.
QString unitSign(const QString &description)
{
    // The default "° " gives "°". A text that starts with a blank gives an empty sign, which
    // getObjectValue then leaves out of its matching.
    const qsizetype blank = description.indexOf(QLatin1Char(' '));
    return blank < 0 ? description : description.left(blank);
}

QString positivePart(const QString &pattern)
{
    return pattern.section(QLatin1Char(';'), 0, 0);
}

} // namespace

GeoFormatter::GeoFormatter()
{
    _degreesFormatter.setFormat(DegreesPattern);
    _minutesFormatter.setFormat(MinutesPattern);
    _secondsFormatter.setFormat(SecondsPattern);
    _secondsFormatter.setDecimalSeparator(QStringLiteral("."));
    _descDegrees = DegreesDescription;
    _descMinutes = MinutesDescription;
    _descSeconds = SecondsDescription;
    // Takes the separator from the seconds formatter, so it has to come after that one has been
    // set to ".".
    _myLocale = {{DecimalSeparatorKey, _secondsFormatter.decimalSeparator()}};
}

std::shared_ptr<GeoFormatter> GeoFormatter::geoFormatterWithCardinalType(std::int32_t cardinalType)
{
    auto formatter = std::make_shared<GeoFormatter>();
    formatter->setCardinalType(cardinalType);
    return formatter;
}

std::shared_ptr<GeoFormatter> GeoFormatter::geoFormatterWithFormat(const QString &format)
{
    auto formatter = std::make_shared<GeoFormatter>();
    formatter->setFormat(format);
    return formatter;
}

QString GeoFormatter::defaultFormat()
{
    return QStringLiteral("#0%1 #0' #0.##").arg(DegreeSign) + SecondsDescription;
}

void GeoFormatter::setCardinalType(std::int32_t type)
{
    _cardinalType = type;
    // A cardinal type switches the letter on, but going back to CardinalNone leaves _withLiteral
    // as it was.
    if (type != CardinalNone)
        _withLiteral = true;
}

void GeoFormatter::setWithMinutes(bool with)
{
    _withMinutes = with;
    // Seconds are a fraction of the minutes, so they cannot be shown without them. setWithSeconds
    // keeps the same rule from the other side by switching the minutes on.
    if (!with)
        _withSeconds = false;
}

void GeoFormatter::setWithSeconds(bool with)
{
    _withSeconds = with;
    if (with)
        _withMinutes = true;
}

void GeoFormatter::setLocalizesFormat(bool localizes)
{
    const QString separator = localizes ? _myLocale.value(DecimalSeparatorKey).toString() : QStringLiteral(".");
    for (platform::NumberFormatter *formatter : {&_degreesFormatter, &_minutesFormatter, &_secondsFormatter})
        formatter->setDecimalSeparator(separator);
    _localized = localizes;
}

bool GeoFormatter::setFormat(const QString &format)
{
    // A null format is refused before anything changes. Any other text is accepted, with defaults
    // standing in for the parts it lacks.
    if (!HVEnsureNotNil(format))
        return false;
    platform::Scanner scanner(format);
    // Nothing may be skipped, because the blanks belong to the texts between the parts: the "° "
    // in "#0° #0'" must keep its blank.
    scanner.setCharactersToBeSkipped(platform::CharacterSet());
    const platform::CharacterSet patternSet = platform::CharacterSet::characterSetWithCharactersInString(PatternCharacters);
    const platform::CharacterSet descriptionEnd =
        platform::CharacterSet::characterSetWithCharactersInString(PatternCharacters + Literal);
    const platform::CharacterSet literalEnd = platform::CharacterSet::characterSetWithCharactersInString(Literal);

    // One part: its pattern and the text after it up to the next part (or "L").
    const auto scanPart = [&](QString *pattern, QString *description, const QString &fallback,
                              const platform::CharacterSet &end) {
        // Without a pattern the scanner does not move, so the next step starts at the same place.
        // The result says whether the part exists, and the caller uses it to switch minutes or
        // seconds on or off.
        const bool found = scanner.scanCharactersFromSet(patternSet, pattern);
        if (!found || !scanner.scanUpToCharactersFromSet(end, description) || description->isEmpty())
            *description = fallback;
        return found;
    };

    _descDegrees.clear();
    _descMinutes.clear();
    _descSeconds.clear();
    QString degrees;
    QString minutes;
    QString seconds;
    scanPart(&degrees, &_descDegrees, DegreesDescription, descriptionEnd);
    // "L" ends the format wherever it stands. "#0.00°L" therefore shows degrees with a fraction
    // and a letter, and setWithMinutes(false) switches the seconds off as well.
    if (scanner.scanString(Literal)) {
        setWithMinutes(false);
        _withLiteral = true;
    } else {
        setWithMinutes(scanPart(&minutes, &_descMinutes, MinutesDescription, descriptionEnd));
        if (scanner.scanString(Literal)) {
            setWithSeconds(false);
            _withLiteral = true;
        } else {
            // Seconds come last, so their text runs up to "L" or the end and may itself contain
            // pattern characters such as ".".
            setWithSeconds(scanPart(&seconds, &_descSeconds, SecondsDescription, literalEnd));
            // A format without "L" switches the letter off, even when a cardinal type was set
            // earlier; _cardinalType itself does not change.
            _withLiteral = scanner.scanString(Literal);
        }
    }
    // An early "L" skips the later parts and leaves their texts cleared. The defaults go back in
    // so that getObjectValue still knows the minute and second signs.
    if (_descMinutes.isEmpty())
        _descMinutes = MinutesDescription;
    if (_descSeconds.isEmpty())
        _descSeconds = SecondsDescription;
    _degreesFormatter.setFormat(degrees.isEmpty() ? DegreesPattern : degrees);
    _minutesFormatter.setFormat(minutes.isEmpty() ? MinutesPattern : minutes);
    _secondsFormatter.setFormat(seconds.isEmpty() ? SecondsPattern : seconds);
    setLocalizesFormat(_localized);
    return true;
}

QString GeoFormatter::format() const
{
    // Only the half before ";" is used. The semicolon is not a pattern character to setFormat,
    // which would take the rest for descriptive text.
    QString text = positivePart(_degreesFormatter.format()) + _descDegrees;
    if (_withMinutes) {
        text += positivePart(_minutesFormatter.format()) + _descMinutes;
        if (_withSeconds)
            text += positivePart(_secondsFormatter.format()) + _descSeconds;
    }
    if (_withLiteral)
        text += Literal;
    return text;
}

QString GeoFormatter::stringForObjectValue(const QVariant &value)
{
    if (!platform::NumberFormatter::isNumber(value))
        return QString();
    const double v = value.toDouble();
    // Zero and NaN give a null text, as do values that are not numbers and those beyond the range
    // of the cardinal type.
    if (v == 0 || std::isnan(v))
        return QString();
    const double a = std::fabs(v);
    if ((_cardinalType == CardinalLongitude && a > 180) || (_cardinalType == CardinalLatitude && a > 90))
        return QString();

    // The smallest part shown keeps the fraction and the larger ones are whole. With all three,
    // 12.5125 splits into 12, a remainder of 30.75, then 30 minutes and 45 seconds. Without
    // minutes the remainder is 0.
    double degrees = _withMinutes ? wholePart(a) : a;
    const double remainder = (a - degrees) * 60;
    double minutes = _withSeconds ? wholePart(remainder) : remainder;
    // wholePart may round the minutes up past the remainder, which makes the difference slightly
    // negative; the lower bound turns that into 0.
    double seconds = std::max(0.0, (remainder - minutes) * 60);

    // A part that rounds to 60 carries into the next larger one.
    QString secondsText;
    // The formatted texts are compared, because the pattern decides when a part rounds to 60. For
    // 9.99999 the seconds are 59.964: "#0.##" prints 59.96, while "#0" prints 60 and carries.
    if (seconds > 0) {
        secondsText = _secondsFormatter.stringFromNumber(seconds);
        if (secondsText == _secondsFormatter.stringFromNumber(60)) {
            minutes += 1;
            seconds = 0;
        }
    }
    QString minutesText;
    // Comes after the seconds, since their carry can lift 59 minutes to 60, which then has to
    // raise the degrees.
    if (minutes > 0) {
        minutesText = _minutesFormatter.stringFromNumber(minutes);
        if (minutesText == _minutesFormatter.stringFromNumber(60)) {
            degrees += 1;
            minutes = 0;
        }
    }

    QString text;
    // The parts were computed from the absolute value, so the sign is added here, or by the letter
    // at the end, but not by both.
    if (v < 0 && !_withLiteral)
        text += QLatin1Char('-');
    text += _degreesFormatter.stringFromNumber(degrees) + _descDegrees;
    // Parts equal to zero are left out, so 10.0125 shows degrees and 45 seconds without minutes.
    // The unit signs keep such a text readable for getObjectValue.
    if (minutes > 0 && _withMinutes)
        text += minutesText + _descMinutes;
    if (seconds > 0 && _withSeconds)
        text += secondsText + _descSeconds;
    if (_withLiteral) {
        // Types other than longitude use N and S, CardinalNone included.
        if (_cardinalType == CardinalLongitude)
            text += v < 0 ? QLatin1Char('W') : QLatin1Char('E');
        else
            text += v < 0 ? QLatin1Char('S') : QLatin1Char('N');
    }
    return text;
}

// The application's text for the message key, or the key itself when it has none.
bool GeoFormatter::fail(const QString &key, QString *errorDescription)
{
    // The description is optional. The constant false lets callers report and leave in one return
    // statement.
    if (errorDescription)
        *errorDescription = platform::Bundle::main().localizedStringForKey(key, QString());
    return false;
}

bool GeoFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    if (!HVEnsureNotNil(string))
        return false;
    platform::Scanner scanner(string);
    // Reading has to expect the separator that setLocalizesFormat gave the formatters; the scanner
    // takes a single character, so the first one is used.
    if (_localized) {
        const QString separator = _myLocale.value(DecimalSeparatorKey).toString();
        if (!separator.isEmpty())
            scanner.setDecimalSeparator(separator.at(0));
    }
    const QString degreeSign = unitSign(_descDegrees);
    const QString minuteSign = unitSign(_descMinutes);
    const QString secondSign = unitSign(_descSeconds);

    double accumulated = 0;
    bool degreesGiven = false;
    bool minutesGiven = false;
    bool secondsGiven = false;
    bool negative = false;
    // Moves a minus from the running sum into the flag, so that later parts add to the size of the
    // value. "-12° 30'" becomes 12 with the flag set, then 12.5, and -12.5 at the end.
    const auto takeSign = [&] {
        if (accumulated < 0) {
            accumulated = std::fabs(accumulated);
            negative = true;
        }
    };
    // Minutes and seconds must lie strictly between -60 and 60, and a minus is accepted only on
    // the first number of the text.
    const auto outOfBounds = [](double n, bool first) { return n >= 60 || n <= -60 || (n < 0 && !first); };

    double n = 0;
    bool first = true;
    // Each turn handles one number and the sign after it, if there is one. A text with no leading
    // number skips the loop and leaves the sum at 0.
    if (scanner.scanDouble(&n)) {
        for (;;) {
            if (!degreeSign.isEmpty() && scanner.scanString(degreeSign)) {
                if (degreesGiven)
                    return fail(QStringLiteral("errDegreesOnce"), errorDescription);
                accumulated += n;
                takeSign();
                degreesGiven = true;
                // Signed parts must run from large to small, so degrees that follow minutes or
                // seconds are refused.
                if (minutesGiven || secondsGiven)
                    return fail(QStringLiteral("errDegreesBeforeMinutes"), errorDescription);
            } else if (!minuteSign.isEmpty() && scanner.scanString(minuteSign)) {
                if (outOfBounds(n, first))
                    return fail(QStringLiteral("errMinutesOutOfBounds"), errorDescription);
                takeSign();
                if (minutesGiven)
                    return fail(QStringLiteral("errMinutesOnce"), errorDescription);
                if (secondsGiven)
                    return fail(QStringLiteral("errMinutesBeforeSeconds"), errorDescription);
                accumulated += n / 60;
                minutesGiven = true;
            } else if (!secondSign.isEmpty() && scanner.scanString(secondSign)) {
                if (outOfBounds(n, first))
                    return fail(QStringLiteral("errSecondsOutOfBounds"), errorDescription);
                if (secondsGiven)
                    return fail(QStringLiteral("errSecondsOnce"), errorDescription);
                // Leading minutes may have left a negative sum. For -30' 36" it is -0.5, which
                // becomes 0.5 with the flag set; the seconds then make it 0.51, and the result is
                // -0.51.
                takeSign();
                accumulated += n / 3600;
                secondsGiven = true;
            } else {
                if (n < 0 && !first)
                    return fail(QStringLiteral("errFirstNegative"), errorDescription);
                if (n < 0) {
                    n = std::fabs(n);
                    negative = true;
                }
                // A number without a sign fills the largest part not given yet, so "12 30 45" adds
                // 12, 30/60 and 45/3600 to make 12.5125. A fourth number is an error.
                if (!degreesGiven) {
                    accumulated += n;
                    degreesGiven = true;
                } else if (!minutesGiven) {
                    if (outOfBounds(n, first))
                        return fail(QStringLiteral("errMinutesOutOfBounds"), errorDescription);
                    accumulated += n / 60;
                    minutesGiven = true;
                } else if (!secondsGiven) {
                    if (outOfBounds(n, first))
                        return fail(QStringLiteral("errSecondsOutOfBounds"), errorDescription);
                    accumulated += n / 3600;
                    secondsGiven = true;
                } else {
                    return fail(QStringLiteral("errTooManyValues"), errorDescription);
                }
            }
            first = false;
            if (!scanner.scanDouble(&n))
                break;
        }
    }

    static const platform::CharacterSet cardinals =
        platform::CharacterSet::characterSetWithCharactersInString(QStringLiteral("NSEW"));
    QString letters;
    if (scanner.scanCharactersFromSet(cardinals, &letters)) {
        // The letter already gives the direction, so a minus beside it is refused. This also keeps
        // the negation at the end from undoing the one made for W or S.
        if (negative)
            return fail(QStringLiteral("errNegativeAndCardinal"), errorDescription);
        // Only the letters of the chosen axis are accepted; without a cardinal type the text is
        // read as a latitude. With the longitude type, "12.5 W" gives -12.5.
        if (_cardinalType == CardinalLongitude) {
            if (letters == QLatin1String("W"))
                accumulated = -accumulated;
            else if (letters == QLatin1String("S") || letters == QLatin1String("N"))
                return fail(QStringLiteral("errInvalidCardinalForLongitude"), errorDescription);
        } else {
            if (letters == QLatin1String("S"))
                accumulated = -accumulated;
            else if (letters == QLatin1String("W") || letters == QLatin1String("E"))
                return fail(QStringLiteral("errInvalidCardinalForLatitude"), errorDescription);
        }
    } else if (!scanner.isAtEnd()) {
        return fail(QStringLiteral("errInvalidCharacter"), errorDescription);
    }

    // Tests the sum of all parts, so 180° 1' is refused as a longitude although its degrees alone
    // would pass. CardinalNone has no range.
    if (_cardinalType == CardinalLongitude && std::fabs(accumulated) > 180)
        return fail(QStringLiteral("errInvalidBoundsForLongitude"), errorDescription);
    if (_cardinalType == CardinalLatitude && std::fabs(accumulated) > 90)
        return fail(QStringLiteral("errInvalidBoundsForLatitude"), errorDescription);
    // Written only after every check has passed, so a failed reading leaves the caller's value
    // untouched. A null pointer makes the call a plain validity test.
    if (value)
        *value = negative ? -accumulated : accumulated;
    return true;
}
