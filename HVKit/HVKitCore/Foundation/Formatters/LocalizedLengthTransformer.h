#pragma once

#include "Platform/Foundation/ValueTransformer.h"

#include <QMetaType>

#include <atomic>
#include <memory>

// Converts lengths in metres into the display unit of the user's unit system and back: metres
// or feet (output units 0 and 1), kilometres or miles (2 and above). The transformer follows
// the unit system at every call, so it never has to be made again after a change.
class LocalizedLengthTransformer : public platform::ValueTransformer
{
public:
    static constexpr double FeetPerMetre = 3.280839895;
    static constexpr double MilesPerMetre = 0.000621371;
    static constexpr double MetresPerKilometre = 1000.0;

    // Output unit 1 (metres or feet).
    LocalizedLengthTransformer();

    static QMetaType transformedValueClass() { return QMetaType::fromType<double>(); }
    static std::shared_ptr<LocalizedLengthTransformer> localizedLengthTransformer();
    // Output unit 2 (kilometres or miles).
    static std::shared_ptr<LocalizedLengthTransformer> localizedDistanceTransformer();

    static double transformFeetToMeter(double feet) { return feet / FeetPerMetre; }
    static double transformMeterToFeet(double metres) { return metres * FeetPerMetre; }
    static double kilometerToMeter(double kilometres) { return kilometres * MetresPerKilometre; }
    static double mileToMeter(double miles) { return miles / MilesPerMetre; }

    unsigned outputUnit() const { return _outputUnit.load(); }
    // Also sets the multiplier of the unit in the unit system of this moment.
    void setOutputUnit(unsigned unit) const;
    double multiplier() const { return _multiplier.load(); }
    void setMultiplier(double multiplier) const { _multiplier.store(multiplier); }
    // Sets the multiplier again for the current unit system.
    void updateForMeasurementUnits() const;

    // Whether a length in metres is shown in the long unit: beyond 0.999 km, or from a quarter
    // of a mile on.
    static bool shortValueReachesLongUnitScale(double metres);

    double transformedFloat(double metres) const;
    double reverseTransformedFloat(double displayValue) const;

    // Numbers (and texts, by their numeric value) in metres to numbers in the display unit; nil
    // stays nil. Any other value raises InternalInconsistencyException.
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;

private:
    void followUnitSystem() const;

    // A transformer may be registered by name and used from several threads; its unit and
    // multiplier change as the unit system does.
    mutable std::atomic<unsigned> _outputUnit{1};
    mutable std::atomic<double> _multiplier{1.0};
    // The unit system the multiplier was set for. Kept up to date with the multiplier, so that a
    // change back to the system the transformer was made in is followed too.
    mutable std::atomic<bool> _metricCache;
};

// Raises InternalInconsistencyException for a value that has no numeric value (nil excluded).
double HVTransformerDoubleValue(const QVariant &value);
