/*
 * Turns a rating into a prefix of a five-star string and back again by counting characters: 3
 * gives three stars, and a text of three characters gives 3. Unlike its enumerated base it also
 * filters by order, and it stores 16-bit integers.
 */
#include "HVRatingValueType.h"

namespace {

// Each star is one UTF-16 unit, so left(n) cuts after n whole stars and size() is the highest
// rating, 5.
const QString &ratingString()
{
    static const QString stars = QStringLiteral("★★★★★");
    return stars;
}

} // namespace

unsigned HVRatingValueType::valueAttributeType() const
{
    return Integer16AttributeType;
}

QVariantList HVRatingValueType::typicalValues() const
{
    return {0, 5};
}

QList<unsigned> HVRatingValueType::predicateOperatorTypes() const
{
    return {EqualTo, NotEqualTo, LessThan, LessThanOrEqualTo, GreaterThan, GreaterThanOrEqualTo};
}

// A value of 7 gives five stars and -2 gives none; a value that does not convert to a number
// counts as 0.
QString HVRatingValueType::stringForValue(const QVariant &value) const
{
    // Ratings stay within 0 to 5; other counts are held to that range.
    return ratingString().left(std::clamp<qsizetype>(value.toLongLong(), 0, ratingString().size()));
}

QVariant HVRatingValueType::valueForString(const QString &string) const
{
    return static_cast<qulonglong>(string.size());
}

void HVRatingValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    for (int rating = 1; rating <= 5; ++rating)
        block(rating);
}

QString HVRatingValueType::localizedStringForValue(const QVariant &value) const
{
    return stringForValue(value);
}
