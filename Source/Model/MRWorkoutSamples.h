#pragma once

#include "GeoUtils.h"
#include "MRWorkoutPoint.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

// The samples of a recording as columns of plain numbers, one column per value a workout point
// carries. A recording of a hundred thousand samples would otherwise be as many point objects of
// some hundred bytes each, made and owned one by one, where the file held a few dozen bytes per
// sample. A column whose value is the same for every sample (no cadence, no temperature, no lap
// number, course and speed never recorded) holds that value once.
//
// A sample becomes a point object (makePoint) with exactly the values a workout point made of the
// same values would have: the store gives back what was put in, bit for bit.
class MRWorkoutSamples
{
public:
    // The values of one sample, with the defaults of a new workout point.
    struct Sample
    {
        GeoPoint position = HVZeroGeoPoint;
        std::uint64_t heartRate = 0;
        std::uint64_t cadence = 0;
        std::uint64_t power = 0;
        std::uint64_t calories = 0;
        double temperature = MRWorkoutPoint::NoTemperature;
        double verticalOscillation = 0;
        std::int32_t dataType = MRWorkoutPointDataTypeGenuine;
        std::uint64_t lap = 0;
    };

    void reserve(qsizetype count);
    void append(const Sample &sample);
    qsizetype count() const { return _count; }
    bool isEmpty() const { return _count == 0; }

    Sample at(qsizetype index) const;
    GeoPoint positionAt(qsizetype index) const;
    double timeAt(qsizetype index) const { return _time.at(index); }
    double distanceAt(qsizetype index) const { return _distance.at(index); }
    void setDistanceAt(qsizetype index, double distance) { _distance.set(index, distance, _count); }
    void setTimeAt(qsizetype index, double time) { _time.set(index, time, _count); }
    void setCoordinateAt(qsizetype index, double longitude, double latitude)
    {
        _lon.set(index, longitude, _count);
        _lat.set(index, latitude, _count);
    }
    // MRTrackPoint::hasCoordinates(), hasTime() and hasDistance() of the sample's point.
    bool hasCoordinatesAt(qsizetype index) const;
    bool hasTimeAt(qsizetype index) const;
    bool hasDistanceAt(qsizetype index) const;
    // MRRoutePoint::distance() of the sample's point without owner: the stored distance, or 0.
    double pointDistanceAt(qsizetype index) const { return hasDistanceAt(index) ? distanceAt(index) : 0; }
    // MRTrackPoint::stepDistanceTo() from the sample's point to another's, both without owner.
    double stepDistanceAt(qsizetype from, qsizetype to) const;

    // The samples at the indexes, in that order.
    std::shared_ptr<MRWorkoutSamples> samplesAtIndexes(const std::vector<qsizetype> &indexes) const;
    std::uint64_t heartRateAt(qsizetype index) const { return _heartRate.at(index); }
    std::uint64_t cadenceAt(qsizetype index) const { return _cadence.at(index); }
    std::uint64_t powerAt(qsizetype index) const { return _power.at(index); }
    double temperatureAt(qsizetype index) const { return _temperature.at(index); }
    double verticalOscillationAt(qsizetype index) const { return _verticalOscillation.at(index); }

    // A new workout point of the sample's values, without owner.
    std::shared_ptr<MRWorkoutPoint> makePoint(qsizetype index) const;
    // The bytes the columns take.
    std::size_t byteSize() const;

private:
    // One value for every sample until a sample differs, then a value per sample. Values are
    // compared bit for bit, so that -0 and NaN come back as they went in.
    template<typename T>
    struct Column
    {
        T common{};
        std::vector<T> values;

        static bool same(T a, T b)
        {
            if constexpr (sizeof(T) == 8)
                return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
            else
                return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
        }
        T at(qsizetype index) const { return values.empty() ? common : values[std::size_t(index)]; }
        void append(T value, qsizetype index, qsizetype reserved)
        {
            if (index == 0) {
                common = value;
                return;
            }
            if (values.empty()) {
                if (same(value, common))
                    return;
                values.reserve(std::size_t(std::max(reserved, index + 1)));
                values.assign(std::size_t(index), common);
            }
            values.push_back(value);
        }
        void set(qsizetype index, T value, qsizetype count)
        {
            if (values.empty()) {
                if (same(value, common))
                    return;
                values.assign(std::size_t(count), common);
            }
            values[std::size_t(index)] = value;
        }
        std::size_t byteSize() const { return values.capacity() * sizeof(T); }
    };

    qsizetype _count = 0;
    qsizetype _reserved = 0;
    Column<double> _x, _y, _lon, _lat, _alt, _time, _distance, _course, _speed;
    Column<std::uint64_t> _weightCount;
    Column<std::uint64_t> _heartRate, _cadence, _power, _calories;
    Column<double> _temperature, _verticalOscillation;
    Column<std::int32_t> _dataType;
    Column<std::uint64_t> _lap;
};
