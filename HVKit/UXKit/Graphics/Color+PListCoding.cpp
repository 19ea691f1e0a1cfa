#include "Color+PListCoding.h"

#include "Color+StringDecoding.h"
#include "Color+UXSystemColors.h"
#include "UXColorCoding.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Graphics/Color.h"

#include <optional>

namespace {

std::optional<double> numberValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QVariantMap> dictionary(const QVariant &plist)
{
    if (plist.metaType() == QMetaType::fromType<QVariantMap>())
        return plist.toMap();
    if (plist.metaType() == QMetaType::fromType<platform::OrderedDictionary>())
        return plist.value<platform::OrderedDictionary>().toMap();
    return std::nullopt;
}

} // namespace

namespace PListCoding {

QColor objectWithPList(const QVariant &plist, const QVariant &, platform::Error *error)
{
    if (const auto map = dictionary(plist)) {
        const auto red = numberValue(map->value(QStringLiteral("red")));
        const auto green = numberValue(map->value(QStringLiteral("green")));
        const auto blue = numberValue(map->value(QStringLiteral("blue")));
        const QVariant alphaValue = map->value(QStringLiteral("alpha"));
        const auto alpha = alphaValue.isValid() ? numberValue(alphaValue) : std::optional<double>(1.0);
        if (red && green && blue && alpha)
            return UXSystemColors::ux_colorWithRed(*red, *green, *blue, *alpha);
    } else if (plist.metaType() == QMetaType::fromType<QString>()) {
        return StringDecoding::colorWithStringRepresentation(plist.toString(), error);
    }
    platform::setError(error, UXColorCoding::colorCodingError(
                                  QStringLiteral("Could not parse color data from pList '%1'.")
                                      .arg(UXColorCoding::describePropertyList(plist))));
    return {};
}

QVariant pListRepresentationWithOptions(const QColor &color, unsigned, const QVariant &, platform::Error *error)
{
    if (platform::numberOfComponents(color) != 4) {
        platform::setError(error, UXColorCoding::colorCodingError(
                                      QStringLiteral("Could not create color data from color '%1'.")
                                          .arg(UXColorCoding::describeColor(color))));
        return {};
    }
    const QColor rgb = color.toRgb();
    const platform::OrderedDictionary plist{
        {QStringLiteral("red"), double(rgb.redF())},
        {QStringLiteral("green"), double(rgb.greenF())},
        {QStringLiteral("blue"), double(rgb.blueF())},
        {QStringLiteral("alpha"), double(rgb.alphaF())},
    };
    return QVariant::fromValue(plist);
}

} // namespace PListCoding
