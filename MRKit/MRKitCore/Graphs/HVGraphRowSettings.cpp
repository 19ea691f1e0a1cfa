/*
 * Keeps a row's settings in two stores: a property bag reached by key, and plain members for
 * layout. The typed bag setters all go through setValueForKey, which drops nil values and then
 * calls the settingsDidChange hook, while the plain setters write their member without the hook.
 * Key paths and the rectangle are looked up in the base row first, which itself sits in the bag
 * under "baseRow", so the lookup climbs a chain of base rows. That chain must not lead back to its
 * start, or the lookup would never end.
 */
#include "HVGraphRowSettings.h"

#include "Platform/Foundation/Object.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

const QString HVGraphRowSettings::IdentifierKey = QStringLiteral("identifier");
const QString HVGraphRowSettings::KeyPathForXKey = QStringLiteral("keyPathForX");
const QString HVGraphRowSettings::KeyPathForYKey = QStringLiteral("keyPathForY");
const QString HVGraphRowSettings::DisplayKeyPathForYKey = QStringLiteral("displayKeyPathForY");
const QString HVGraphRowSettings::PrimaryColorKey = QStringLiteral("primaryColor");
const QString HVGraphRowSettings::SecondaryColorKey = QStringLiteral("secondaryColor");
const QString HVGraphRowSettings::LabelTitleKey = QStringLiteral("labelTitle");
const QString HVGraphRowSettings::LabelTextFieldKey = QStringLiteral("labelTextField");
const QString HVGraphRowSettings::LabelFormatterKey = QStringLiteral("labelFormatter");
const QString HVGraphRowSettings::BaseRowKey = QStringLiteral("baseRow");

HVGraphRowSettings::HVGraphRowSettings(QString primaryGridRangeKey)
    : _primaryGridRangeKey(std::move(primaryGridRangeKey))
{
}

HVGraphRowSettings::~HVGraphRowSettings() = default;

QString HVGraphRowSettings::description() const
{
    QStringList bag;
    for (auto it = _properties.cbegin(); it != _properties.cend(); ++it) {
        QString value = it.value().toString();
        // A value without a text form, such as a formatter pointer, is shown by its type name. An
        // empty string also lands here and prints as QString.
        if (value.isEmpty())
            value = QString::fromLatin1(it.value().typeName() ? it.value().typeName() : "nil");
        bag.append(QStringLiteral("    %1 = %2;").arg(it.key(), value));
    }
    // The row's own rectangle, not the base row's that drawRect() would answer.
    const CGRect rect = _drawRect;
    // The strings go into one arg call, which replaces all four places at once. Chained calls
    // would also replace a "%1" that happens to stand in an identifier or a bag value.
    return QStringLiteral("%1 %2\n%3\n%4")
        .arg(HVDisposableObject::description(), identifier(),
             QStringLiteral("{{%1, %2}, {%3, %4}}")
                 .arg(rect.origin.x)
                 .arg(rect.origin.y)
                 .arg(rect.size.width)
                 .arg(rect.size.height),
             QStringLiteral("{\n%1\n}").arg(bag.join(QLatin1Char('\n'))));
}

// ---- Property bag ----

QVariant HVGraphRowSettings::valueForKey(const QString &key) const
{
    return _properties.value(key);
}

void HVGraphRowSettings::setValueForKey(const QVariant &value, const QString &key)
{
    // Nil is never stored, so the presence of a key means a value was set. hasLabel relies on
    // this.
    if (!value.isValid() || platform::isNull(value))
        _properties.remove(key);
    else
        _properties.insert(key, value);
    // Runs on every call, also when the new value equals the old one or the removed key was
    // absent.
    settingsDidChange();
}

// ---- Bag settings ----

QString HVGraphRowSettings::identifier() const
{
    return _properties.value(IdentifierKey).toString();
}

void HVGraphRowSettings::setIdentifier(const QString &identifier)
{
    // Only a null string removes the entry; an empty but non-null one is stored as an identifier.
    setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), IdentifierKey);
}

bool HVGraphRowSettings::hasIdentifier(const QString &identifier) const
{
    // Validity is tested first because a missing entry converts to a null string, which compares
    // equal to an empty one. A row without an identifier therefore matches nothing, not even "".
    const QVariant own = _properties.value(IdentifierKey);
    return own.isValid() && own.toString() == identifier;
}

void HVGraphRowSettings::setKeyPathForX(const QString &keyPathForX, const QString &keyPathForY)
{
    // Two separate writes, so settingsDidChange runs twice, the first time with the new x path
    // beside the old y path.
    setValueForKey(keyPathForX.isEmpty() ? QVariant() : QVariant(keyPathForX), KeyPathForXKey);
    setValueForKey(keyPathForY.isEmpty() ? QVariant() : QVariant(keyPathForY), KeyPathForYKey);
}

QString HVGraphRowSettings::keyPathForX() const
{
    if (const auto base = baseSettings())
        return base->keyPathForX();
    return _properties.value(KeyPathForXKey).toString();
}

QString HVGraphRowSettings::keyPathForY() const
{
    if (const auto base = baseSettings())
        return base->keyPathForY();
    return _properties.value(KeyPathForYKey).toString();
}

void HVGraphRowSettings::setDisplayKeyPathForY(const QString &keyPath)
{
    setValueForKey(keyPath.isEmpty() ? QVariant() : QVariant(keyPath), DisplayKeyPathForYKey);
}

QString HVGraphRowSettings::displayKeyPathForY() const
{
    // The row's own display path wins even over a base row. With "shown" set here and "value" as
    // the base row's y path the answer is "shown"; without it, "value".
    if (hasDisplayValuesForY())
        return _properties.value(DisplayKeyPathForYKey).toString();
    return keyPathForY();
}

bool HVGraphRowSettings::hasDisplayValuesForY() const
{
    return !_properties.value(DisplayKeyPathForYKey).toString().isEmpty();
}

void HVGraphRowSettings::setPrimaryColor(const QColor &color)
{
    // An invalid colour removes the entry, and the getter then answers an invalid QColor again.
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), PrimaryColorKey);
}

QColor HVGraphRowSettings::primaryColor() const
{
    return _properties.value(PrimaryColorKey).value<QColor>();
}

void HVGraphRowSettings::setSecondaryColor(const QColor &color)
{
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), SecondaryColorKey);
}

QColor HVGraphRowSettings::secondaryColor() const
{
    return _properties.value(SecondaryColorKey).value<QColor>();
}

void HVGraphRowSettings::setPrimaryGridRange(double range)
{
    setValueForKey(range, _primaryGridRangeKey);
}

double HVGraphRowSettings::primaryGridRange() const
{
    const QVariant value = _properties.value(_primaryGridRangeKey);
    return value.isValid() ? value.toDouble() : 0.0;
}

void HVGraphRowSettings::setLabelFormatter(const std::shared_ptr<platform::Formatter> &formatter)
{
    setValueForKey(formatter ? QVariant::fromValue(formatter) : QVariant(), LabelFormatterKey);
}

std::shared_ptr<platform::Formatter> HVGraphRowSettings::labelFormatter() const
{
    return _properties.value(LabelFormatterKey).value<std::shared_ptr<platform::Formatter>>();
}

void HVGraphRowSettings::setLabelTitle(const QString &title)
{
    // An empty title is kept, so hasLabel stays true for it; only a null title takes the label
    // away.
    setValueForKey(title.isNull() ? QVariant() : QVariant(title), LabelTitleKey);
}

QString HVGraphRowSettings::labelTitle() const
{
    return _properties.value(LabelTitleKey).toString();
}

bool HVGraphRowSettings::hasLabel() const
{
    return _type != HVGraphRowTypeSelection && _properties.contains(LabelTitleKey);
}

void HVGraphRowSettings::setLabelField(QWidget *field)
{
    // The QPointer turns null when the widget is destroyed, so labelField then answers null
    // instead of a dangling pointer, although the entry stays in the bag.
    setValueForKey(field ? QVariant::fromValue(QPointer<QWidget>(field)) : QVariant(), LabelTextFieldKey);
}

QWidget *HVGraphRowSettings::labelField() const
{
    return _properties.value(LabelTextFieldKey).value<QPointer<QWidget>>().data();
}

// ---- Plain settings ----

void HVGraphRowSettings::setVerticalExtendRule(int rule, double value)
{
    _verticalExtentRule = rule;
    _verticalExtentValue = value;
}

void HVGraphRowSettings::setHorizontalCompressionRange(double range, double rounding)
{
    _horizontalCompressionRange = range;
    _horizontalCompressionRounding = rounding;
}

void HVGraphRowSettings::setVerticalRangeFrom(double from, double to)
{
    // The order of the arguments does not matter: from 8 to 2 gives the bounds 2 and 8.
    _verticalRangeLowerBounds = std::min(from, to);
    _verticalRangeUpperBounds = std::max(from, to);
}

bool HVGraphRowSettings::hasVerticalRange() const
{
    // An exact comparison is enough, as the marker is assigned and never computed. The lower bound
    // alone decides.
    return _verticalRangeLowerBounds != HVGraphUnsetLowerBound;
}

// ---- Rectangle ----

void HVGraphRowSettings::setDrawRect(const CGRect &rect)
{
    // Compared with the row's own rectangle. Layout may set the same one repeatedly without
    // settingsDidChange being called.
    if (rect == _drawRect)
        return;
    _drawRect = rect;
    settingsDidChange();
}

CGRect HVGraphRowSettings::drawRect() const
{
    if (const auto base = baseSettings())
        return base->drawRect();
    return _drawRect;
}

std::shared_ptr<HVGraphRowSettings> HVGraphRowSettings::baseSettings() const
{
    const auto it = _properties.constFind(BaseRowKey);
    if (it == _properties.cend())
        return nullptr;
    return platform::objectFromVariant<HVGraphRowSettings>(it.value());
}

void HVGraphRowSettings::copySettingsInto(HVGraphRowSettings &row) const
{
    row._type = _type;
    // The whole bag goes along, so the copy has the same identifier, label field and base row
    // object. Members are assigned directly, so settingsDidChange is not called on the target,
    // which keeps its own rectangle.
    row._properties = _properties;
    row._verticalAlignType = _verticalAlignType;
    row._verticalExtentRule = _verticalExtentRule;
    row._verticalExtentValue = _verticalExtentValue;
    row._horizontalCompressionRange = _horizontalCompressionRange;
    row._horizontalCompressionRounding = _horizontalCompressionRounding;
    row._verticalHideDeviate = _verticalHideDeviate;
    row._verticalRangePercent = _verticalRangePercent;
    row._verticalVoidValue = _verticalVoidValue;
    row._optional = _optional;
}

void HVGraphRowSettings::adoptBaseRowLayout(const HVGraphRowSettings &baseRow)
{
    // A snapshot: later changes to the base row's alignment or extent do not reach this row. The
    // rectangle is read through drawRect(), so it comes from the far end of the base row's own
    // chain.
    _verticalAlignType = baseRow.verticalAlignType();
    _verticalExtentRule = baseRow.verticalExtendRule();
    _verticalExtentValue = baseRow.verticalExtendValue();
    _drawRect = baseRow.drawRect();
}
