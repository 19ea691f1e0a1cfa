/*
 * Translates colours to label indexes, names and stored text. labelColorForColor is the centre:
 * names, localized titles and mapped colours come from the index it returns, with UXLabelColorNone
 * meaning no match. The stored text takes another path and keeps the colour's own components
 * without snapping them to a label. The process-wide tables behind the lookups are built, and
 * their sizes checked, on first use.
 */
#include "HVColorValueType.h"

#include "Color+SDKAvailability.h"
#include "Color+UXLabelColor.h"
#include "Color+UXSystemColors.h"
#include "HVDebug.h"
#include "HVMapping.h"
#include "UXLocalizer.h"

#include "Platform/Foundation/Null.h"

namespace {

// enumValues leaves out indexes 0 and 1, while both mappings hold them. When UXLabelColorCount
// grows, enumValues and names both need the new index, or the count checks report a mismatch.
struct Tables
{
    QList<unsigned> enumValues;
    std::shared_ptr<HVMapping> toString;
    std::shared_ptr<HVMapping> toColor;
};

// Reports a table of the wrong size under the table's own name.
void ensureCount(long long count, long long expected, const char *countText, const char *expectedText)
{
    hvdebug::compareIntegers(count, expected, std::equal_to<long long>(), countText, "==", expectedText,
                             HV_CHECK_SITE(false));
}

// Built once, at the first use of the class from any thread, and only read afterwards.
const Tables &tables()
{
    // The tables are never deleted, so they can still be read while static objects are destroyed
    // at exit.
    static const Tables *const built = [] {
        auto *t = new Tables;
        // enumerateValues hands the colours out in this order, where 11 follows 6 and 7 comes near
        // the end, so the list must not be sorted.
        t->enumValues = {2, 3, 4, 5, 6, 11, 8, 9, 10, 12, 7, 13};
        ensureCount(t->enumValues.size(), UXLabelColorCount - 2, "__enumValues.count", "UXLabelColorCount-2");

        const std::pair<unsigned, const char *> names[] = {
            {0, "disabled"}, {1, "selected"}, {2, "red"},      {3, "orange"}, {4, "brown"},  {5, "yellow"},
            {6, "green"},    {11, "magenta"}, {8, "turquoise"}, {9, "blue"},  {10, "violet"}, {12, "purple"},
            {7, "gray"},     {13, "graphite"},
        };
        t->toString = HVMapping::mapping();
        for (const auto &[index, name] : names)
            t->toString->insertLeftValue(index, QString::fromLatin1(name));
        t->toString->setLeftNilKeyReturnsRightKey(HVMappingNilToken);
        t->toString->setRightNilKeyReturnsLeftKey(HVMappingNilToken);
        ensureCount(t->toString->count(), UXLabelColorCount, "__enumValueToStringMapping.count", "UXLabelColorCount");

        t->toColor = HVMapping::mapping();
        for (const auto &[index, name] : names)
            t->toColor->insertLeftValue(index, UXLabelColor::labelColorNormalWithIndex(index));
        t->toColor->setLeftNilKeyReturnsRightKey(HVMappingNilToken);
        t->toColor->setRightNilKeyReturnsLeftKey(HVMappingNilToken);
        ensureCount(t->toColor->count(), UXLabelColorCount, "__enumValueToColorMapping.count", "UXLabelColorCount");
        return t;
    }();
    return *built;
}

QColor colorOf(const QVariant &value)
{
    // No conversion takes place: text such as "red" gives an invalid colour, which the callers
    // treat as none.
    return value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>() : QColor();
}

} // namespace

const QList<unsigned> &HVColorValueType::enumValues()
{
    return tables().enumValues;
}

HVMapping &HVColorValueType::enumValueToStringMapping()
{
    return *tables().toString;
}

HVMapping &HVColorValueType::enumValueToColorMapping()
{
    return *tables().toColor;
}

QMetaType HVColorValueType::valueClass() const
{
    return QMetaType::fromType<QColor>();
}

unsigned HVColorValueType::valueAttributeType() const
{
    return TransformableAttributeType;
}

int HVColorValueType::editorControlType() const
{
    return 6;
}

QVariantList HVColorValueType::typicalValues() const
{
    return {UXLabelColor::labelColorNormalWithIndex(2), UXLabelColor::labelColorNormalWithIndex(7)};
}

unsigned HVColorValueType::labelColorForColor(const QColor &color) const
{
    if (!color.isValid())
        return UXLabelColorNone;
    const QVariant exact = enumValueToColorMapping().valueForRightKey(color);
    // Validity is tested, not the number, because index 0 is a real result.
    if (exact.isValid())
        return exact.toUInt();
    // The first index within the tolerance wins, not the closest one, and indexes 0 and 1 can
    // match too.
    for (unsigned index = 0; index < UXLabelColorCount; ++index) {
        if (SDKAvailability::isEqualToColor(UXLabelColor::labelColorNormalWithIndex(index), color, 0.1))
            return index;
    }
    return UXLabelColorNone;
}

QColor HVColorValueType::colorForLabelColor(unsigned labelColor) const
{
    if (labelColor == UXLabelColorNone)
        return QColor();
    return UXLabelColor::labelColorNormalWithIndex(labelColor);
}

QColor HVColorValueType::mappedLabelColorForColor(const QColor &color) const
{
    return colorForLabelColor(labelColorForColor(color));
}

QVariant HVColorValueType::colorForValue(const QVariant &value) const
{
    const QColor mapped = mappedLabelColorForColor(colorOf(value));
    // A QVariant around an invalid QColor would itself be valid, so a failed match is turned into
    // nil here.
    return mapped.isValid() ? QVariant(mapped) : QVariant();
}

QString HVColorValueType::stringForValue(const QVariant &value) const
{
    const unsigned index = labelColorForColor(colorOf(value));
    if (index == UXLabelColorNone)
        return QString();
    return enumValueToStringMapping().valueForLeftKey(index).toString();
}

QString HVColorValueType::localizedStringForValue(const QVariant &value) const
{
    const QString name = stringForValue(value);
    if (name.isNull())
        return QString();
    // The table name, such as "red", serves as the lookup key for the title.
    return UXLocalizer::sharedInstance().localizedStringForKey(name, QString(), nullptr);
}

bool HVColorValueType::isVoidValue(const QVariant &value) const
{
    // A colour near no label is still not void, though stringForValue gives null for it.
    return platform::isNil(value);
}

void HVColorValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    for (const unsigned index : enumValues())
        block(UXLabelColor::labelColorNormalWithIndex(index));
}

QVariant HVColorValueType::storedValueForColor(const QColor &color) const
{
    if (!color.isValid())
        return {};
    // The colour may be held in another model such as HSV, so it is converted before its parts are
    // read. Opaque 255, 128, 0 gives "255,128,0,255".
    const QColor rgb = color.toRgb();
    return QString::asprintf("%.0f,%.0f,%.0f,%.0f", rgb.redF() * 255, rgb.greenF() * 255, rgb.blueF() * 255,
                             rgb.alphaF() * 255);
}

QColor HVColorValueType::colorForStoredValue(const QVariant &storedValue) const
{
    // Nil becomes an empty string, which splits into one field and so fails the count; fields
    // after the fourth are ignored.
    const QStringList fields = storedValue.toString().split(QLatin1Char(','));
    if (fields.size() < 4)
        return QColor();
    float components[4];
    for (int i = 0; i < 4; ++i)
        components[i] = fields[i].trimmed().toFloat(); // 0 for a field that is no number
    // Only alpha is scaled down: "255,128,0,255" passes 255, 128, 0 and 1.0.
    return UXSystemColors::color255WithRed(components[0], components[1], components[2], components[3] / 255.0);
}

QVariant HVColorValueType::storedValueForTypeValue(const QVariant &value) const
{
    return storedValueForColor(colorOf(value));
}

QVariant HVColorValueType::typeValueForStoredValue(const QVariant &storedValue) const
{
    const QColor color = colorForStoredValue(storedValue);
    return color.isValid() ? QVariant(color) : QVariant();
}
