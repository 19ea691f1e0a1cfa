/*
 * Scales metres by one stored multiplier and divides by the same multiplier on the way back.
 * setOutputUnit derives it from the output unit and the metric setting, and followUnitSystem, run
 * before each conversion, derives it again when that setting differs from the remembered one. A
 * multiplier given through setMultiplier therefore lasts only until the unit system changes or an
 * output unit is set.
 */
#include "LocalizedLengthTransformer.h"

#include "HVUserDefaults.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/Scanner.h"


LocalizedLengthTransformer::LocalizedLengthTransformer()
    : _metricCache(HVUserDefaultsIsMetric())
{
    setOutputUnit(1);
}

std::shared_ptr<LocalizedLengthTransformer> LocalizedLengthTransformer::localizedLengthTransformer()
{
    return std::make_shared<LocalizedLengthTransformer>();
}

std::shared_ptr<LocalizedLengthTransformer> LocalizedLengthTransformer::localizedDistanceTransformer()
{
    auto transformer = std::make_shared<LocalizedLengthTransformer>();
    transformer->setOutputUnit(2);
    return transformer;
}

// Const, with mutable members behind it, because the const conversions reach it through
// followUnitSystem.
void LocalizedLengthTransformer::setOutputUnit(unsigned unit) const
{
    _outputUnit.store(unit);
    const bool metric = HVUserDefaultsIsMetric();
    _metricCache.store(metric);
    // For 1500 metres, units 0 and 1 give 1500 m or about 4921 ft, units from 2 up give 1.5 km or
    // about 0.93 mi.
    if (unit < 2)
        _multiplier.store(metric ? 1.0 : FeetPerMetre);
    else
        _multiplier.store(metric ? 0.001 : MilesPerMetre);
}

void LocalizedLengthTransformer::updateForMeasurementUnits() const
{
    setOutputUnit(_outputUnit.load());
}

void LocalizedLengthTransformer::followUnitSystem() const
{
    if (HVUserDefaultsIsMetric() != _metricCache.load())
        updateForMeasurementUnits();
}

bool LocalizedLengthTransformer::shortValueReachesLongUnitScale(double metres)
{
    // The metric bound is exclusive and the mile bound inclusive: 1000 m gives 1.0 and passes,
    // while in miles 402 m gives about 0.2498 and fails and 403 m gives about 0.2504 and passes.
    if (HVUserDefaultsIsMetric())
        return 0.001 * metres > 0.999;
    return MilesPerMetre * metres >= 0.25;
}

double LocalizedLengthTransformer::transformedFloat(double metres) const
{
    followUnitSystem();
    return metres * _multiplier.load();
}

double LocalizedLengthTransformer::reverseTransformedFloat(double displayValue) const
{
    followUnitSystem();
    // Needs a multiplier other than zero. setOutputUnit sets no zero, but setMultiplier takes
    // whatever it is given.
    return displayValue / _multiplier.load();
}

// Shared with the temperature transformer. Nil has no number to give, so the transformedValue and
// reverseTransformedValue methods answer it before they call this.
double HVTransformerDoubleValue(const QVariant &value)
{
    if (platform::NumberFormatter::isNumber(value))
        return value.toDouble();
    // A text answers its leading number, 0 when it has none.
    if (value.metaType().id() == QMetaType::QString)
        return platform::Scanner::doubleValueOfString(value.toString());
    throw platform::InternalInconsistencyException(
        QStringLiteral("Value does not respond to -doubleValue.  No idea what to do. (Value is an instance of %1).")
            .arg(QString::fromLatin1(value.typeName())));
}

QVariant LocalizedLengthTransformer::transformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return {};
    return transformedFloat(HVTransformerDoubleValue(value));
}

QVariant LocalizedLengthTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return {};
    return reverseTransformedFloat(HVTransformerDoubleValue(value));
}
