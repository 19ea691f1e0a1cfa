/*
 * Writes and reads numbers with the locale's decimal separator and can shorten large ones to a
 * localized word. Both directions look at the abbreviation switch first and otherwise leave the
 * work to the platform formatter. Setting the locale or the localizing switch runs the virtual
 * updateFromLocale, so the separator and whatever a subclass derives there stay in step.
 */
#include "LocalizedNumberFormatter.h"

#include "String+Components.h"
#include "UXLocalizer.h"

namespace {

QString localized(const QString &key)
{
    return UXLocalizer::sharedInstance().localizedStringForKey(key, QString(), nullptr);
}

const QString MillionsKey = QStringLiteral("millionsAbbr");
const QString BillionsKey = QStringLiteral("billionsAbbr");

} // namespace

LocalizedNumberFormatter::LocalizedNumberFormatter()
{
    // During this constructor the call reaches this class's initValues, not an override, so a
    // subclass has to run its own from its own constructor.
    initValues();
}

void LocalizedNumberFormatter::initValues()
{
    setFormatterBehavior(Behavior10_4);
    setNumberStyle(Style::Decimal);
    setMaximumFractionDigits(2);
    setLocale(QLocale());
    setLocalizesFormat(true);
    setWithLiteral(true);
    setFormatsZero(false);
}

void LocalizedNumberFormatter::updateFromLocale()
{
    setDecimalSeparator(_localized ? locale().decimalPoint() : QStringLiteral("."));
}

void LocalizedNumberFormatter::setLocale(const QLocale &locale)
{
    // The base must hold the new locale first, because updateFromLocale reads it back through
    // locale().
    NumberFormatter::setLocale(locale);
    updateFromLocale();
}

void LocalizedNumberFormatter::setLocalizesFormat(bool localizes)
{
    // Stored before the update, which picks the separator by this flag.
    _localized = localizes;
    NumberFormatter::setLocalizesFormat(localizes);
    updateFromLocale();
}

QString LocalizedNumberFormatter::stringForObjectValue(const QVariant &value)
{
    if (_useLargeNumberAbbreviations) {
        const double number = value.toDouble();
        const auto abbreviated = [&](double divisor, const QString &key) {
            return QStringLiteral("%1 %2").arg(NumberFormatter::stringForObjectValue(number / divisor), localized(key));
        };
        // Billions come first, since such a number also passes the test for millions. Both bounds
        // are exclusive: 1,000,000 is written in full, 2,500,000 as 2.5 and the word for millions.
        // Negative numbers are written in full too.
        if (number > 1'000'000'000.0)
            return abbreviated(1'000'000'000.0, BillionsKey);
        if (number > 1'000'000.0)
            return abbreviated(1'000'000.0, MillionsKey);
    }
    return NumberFormatter::stringForObjectValue(value);
}

bool LocalizedNumberFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    if (_useLargeNumberAbbreviations) {
        const QString trimmed = string.trimmed();
        for (const auto &[key, factor] : {std::pair{BillionsKey, 1'000'000'000.0}, std::pair{MillionsKey, 1'000'000.0}}) {
            const QString suffix = localized(key);
            // Every text ends with the empty string, so without the first test an empty
            // translation would multiply any number by the factor.
            if (!suffix.isEmpty() && trimmed.endsWith(suffix)) {
                QVariant number;
                // Only the part before the word is parsed, then multiplied: 2.5 with the word for
                // millions gives 2,500,000. If that part does not parse, the caller's value is
                // left as it was.
                if (!NumberFormatter::getObjectValue(&number, Components::stringByStrippingSuffix(trimmed, suffix),
                                                     errorDescription))
                    return false;
                if (value)
                    *value = number.toDouble() * factor;
                return true;
            }
        }
    }
    return NumberFormatter::getObjectValue(value, string, errorDescription);
}
