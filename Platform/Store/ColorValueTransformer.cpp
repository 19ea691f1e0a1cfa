#include "Platform/Store/ColorValueTransformer.h"

#include "Platform/Graphics/Color.h"

#include <QStringList>

#include <mutex>

namespace platform {

void ColorValueTransformer::ensureRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ValueTransformer::setValueTransformer(std::make_shared<ColorValueTransformer>(), transformerName());
    });
}

QVariant ColorValueTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QColor>())
        return {};
    const QColor color = value.value<QColor>();
    if (!color.isValid())
        return {};
    auto number = [](double component) { return QString::number(component, 'g', 17); };
    if (isWhiteColorSpace(color))
        return QStringLiteral("gray %1 %2").arg(number(color.valueF()), number(color.alphaF())).toUtf8();
    const QColor rgb = color.toRgb();
    return QStringLiteral("rgb %1 %2 %3 %4")
        .arg(number(rgb.redF()), number(rgb.greenF()), number(rgb.blueF()), number(rgb.alphaF()))
        .toUtf8();
}

QVariant ColorValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QStringList words = QString::fromUtf8(value.toByteArray()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QList<double> components;
    for (qsizetype i = 1; i < words.size(); ++i) {
        bool ok = false;
        const double component = words[i].toDouble(&ok);
        if (!ok || component < 0 || component > 1)
            return {};
        components << component;
    }
    if (words[0] == QLatin1String("gray") && components.size() == 2)
        return QVariant::fromValue(colorWithWhite(components[0], components[1]));
    if (words[0] == QLatin1String("rgb") && components.size() == 4)
        return QVariant::fromValue(QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]),
                                                    float(components[3])));
    return {};
}

} // namespace platform
