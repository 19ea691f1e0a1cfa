/*
 * Gives enumerated types neutral defaults: 32-bit integer storage, filtering by equality and
 * inequality, no values, and no titles, images or colours. Subclasses override the virtual steps,
 * while iconForValue is fixed and turns whatever imageNameForValue answers into an icon from the
 * main bundle.
 */
#include "HVEnumValueType.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"

unsigned HVEnumValueType::valueAttributeType() const
{
    return Integer32AttributeType;
}

int HVEnumValueType::editorControlType() const
{
    return 3;
}

QList<unsigned> HVEnumValueType::predicateOperatorTypes() const
{
    return {EqualTo, NotEqualTo};
}

bool HVEnumValueType::isVoidValue(const QVariant &) const
{
    return true;
}

void HVEnumValueType::enumerateValues(const std::function<void(const QVariant &)> &) const
{
}

QString HVEnumValueType::localizedStringForValue(const QVariant &) const
{
    return QString();
}

QString HVEnumValueType::imageNameForValue(const QVariant &) const
{
    return QString();
}

QIcon HVEnumValueType::iconForValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return QIcon();
    const QString name = imageNameForValue(value);
    // Tests for a null name, not an empty one: an override that answers an empty but non-null
    // string still goes on to the bundle lookup.
    if (name.isNull())
        return QIcon();
    // An image resource of the main bundle by name, as the platform finds named images.
    for (const QString &type : {QStringLiteral("png"), QStringLiteral("svg")}) {
        // PNG is tried before SVG, so a name present in both forms gives the PNG.
        const QString path = platform::Bundle::main().pathForResource(name, type);
        if (!path.isEmpty())
            return QIcon(path);
    }
    return QIcon();
}

QVariant HVEnumValueType::colorForValue(const QVariant &) const
{
    return {};
}
