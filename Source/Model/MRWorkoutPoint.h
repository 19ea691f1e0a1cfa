#pragma once

#include "MRRoutePoint.h"

#include <cstdint>
#include <memory>

// Origin of a workout sample's position.
enum MRWorkoutPointDataType : std::int32_t {
    MRWorkoutPointDataTypeGenuine = 0, // as recorded
    MRWorkoutPointDataTypeMerged = 2,  // replaced by a route's position (mergeWithGeoPoint)
};

// A sample of a recorded workout: a route point with heart rate, cadence, power, calories,
// temperature and vertical oscillation as the importers deliver them (no units converted), and
// whether its position was recorded or merged in from a route.
class MRWorkoutPoint : public MRRoutePoint
{
public:
    // The temperature of a sample that has none.
    static constexpr double NoTemperature = HVCGPointUndefinedMarker;
    // Distances above this are implausible for a sample; they are traced and kept.
    static constexpr double ImplausibleDistance = 8544355320.0;

    // The track point's defaults (no distance, lap 0, no directions) and the workout point's:
    // data type genuine, no temperature, no merged position.
    MRWorkoutPoint();
    ~MRWorkoutPoint() override;

    static std::shared_ptr<MRWorkoutPoint> workoutPoint();
    static std::shared_ptr<MRWorkoutPoint> workoutPointWithGeoPoint(const GeoPoint &geoPoint);
    // A sample at the distance and time, in lap 1.
    static std::shared_ptr<MRWorkoutPoint> workoutPointWithDistance(double distance, double time);

    void initValues() override;

    // Takes every value this sample lacks from the other; a missing other fails an assertion.
    void supplementWith(const MRWorkoutPoint *other);
    // Replaces latitude, longitude and altitude by the route's position, remembering the
    // recorded one; the position must be a valid WGS 84 coordinate.
    void mergeWithGeoPoint(const GeoPoint &geoPoint);
    // Brings the recorded position back.
    void undoMerge();

    std::shared_ptr<MRTrackPoint> copy() const override;
    std::shared_ptr<MRWorkoutPoint> clone() const;
    QString description() const override;

    std::uint64_t heartRate() const { return _heartRate; }
    void setHeartRate(std::uint64_t heartRate) { _heartRate = heartRate; }
    std::uint64_t cadence() const { return _cadence; }
    void setCadence(std::uint64_t cadence) { _cadence = cadence; }
    std::uint64_t power() const { return _power; }
    void setPower(std::uint64_t power) { _power = power; }
    std::uint64_t calories() const { return _calories; }
    void setCalories(std::uint64_t calories) { _calories = calories; }
    double temperature() const { return _temperature; }
    void setTemperature(double temperature) { _temperature = temperature; }
    std::int32_t dataType() const { return _dataType; }
    void setDataType(std::int32_t dataType) { _dataType = dataType; }
    double verticalOscillation() const { return _verticalOscillation; }
    void setVerticalOscillation(double verticalOscillation) { _verticalOscillation = verticalOscillation; }
    // The position before the last merge; HVZeroGeoPoint when none.
    const GeoPoint &mergeOriginalGeoPoint() const
    {
        return _mergeOriginalGeoPoint ? *_mergeOriginalGeoPoint : HVZeroGeoPoint;
    }

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // ---- Dictionary form ----

    // The track point's form and "heartRate" (unsigned) and "speed"; "time" is the sample's time.
    QVariantMap serialize() const override;
    // The track point's reading, then heart rate and speed (0 when missing).
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

private:
    std::uint64_t _heartRate = 0;
    std::uint64_t _cadence = 0;
    std::uint64_t _power = 0;
    std::uint64_t _calories = 0;
    double _temperature = NoTemperature;
    std::int32_t _dataType = MRWorkoutPointDataTypeGenuine;
    // Held apart: few samples are ever merged, and a recording has a hundred thousand of them.
    std::unique_ptr<GeoPoint> _mergeOriginalGeoPoint;
    double _verticalOscillation = 0;
};
