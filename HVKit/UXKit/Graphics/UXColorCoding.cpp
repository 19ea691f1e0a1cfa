/*
 * Turns colours and property lists into one-line texts and wraps a description in the error that
 * the colour codings share. describePropertyList calls itself for nested dictionaries, maps and
 * lists, while describeColor picks its wording by the number of components.
 */
#include "UXColorCoding.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Graphics/Color.h"

#include <QStringList>

namespace UXColorCoding {

platform::Error colorCodingError(const QString &description)
{
    return platform::Error::withDescription(QStringLiteral("net.tamberlo.TBFoundation.ErrorDomain"), 33, description);
}

QString describeColor(const QColor &color)
{
    const auto number = [](float value) { return QString::number(double(value), 'g', 6); };
    switch (platform::numberOfComponents(color)) {
    case 0:
        return QStringLiteral("(null)");
    case 2:
        return QStringLiteral("white %1 %2").arg(number(color.valueF()), number(color.alphaF()));
    case 5:
        return QStringLiteral("cmyk %1 %2 %3 %4 %5")
            .arg(number(color.cyanF()), number(color.magentaF()), number(color.yellowF()), number(color.blackF()),
                 number(color.alphaF()));
    // Every other count is converted to RGB, so a model without a wording of its own still gives a
    // readable text.
    default: {
        const QColor rgb = color.toRgb();
        return QStringLiteral("rgb %1 %2 %3 %4")
            .arg(number(rgb.redF()), number(rgb.greenF()), number(rgb.blueF()), number(rgb.alphaF()));
    }
    }
}

QString describePropertyList(const QVariant &plist)
{
    if (!plist.isValid())
        return QStringLiteral("(null)");
    if (plist.metaType() == QMetaType::fromType<platform::OrderedDictionary>())
        return describePropertyList(plist.value<platform::OrderedDictionary>().toMap());
    if (plist.metaType() == QMetaType::fromType<QVariantMap>()) {
        QStringList entries;
        const QVariantMap map = plist.toMap();
        // QVariantMap iterates in key order, so b = 1 and a = 2 read "{ a = 2; b = 1; }". Key and
        // value go into a single arg call, so a "%1" inside either of them is not replaced again.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(QStringLiteral("%1 = %2;").arg(it.key(), describePropertyList(it.value())));
        return QStringLiteral("{ %1 }").arg(entries.join(QLatin1Char(' ')));
    }
    if (plist.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList items;
        for (const QVariant &item : plist.toList())
            items.append(describePropertyList(item));
        return QStringLiteral("( %1 )").arg(items.join(QStringLiteral(", ")));
    }
    // A leaf value; a type that QVariant cannot convert to text gives an empty string.
    return plist.toString();
}

} // namespace UXColorCoding
