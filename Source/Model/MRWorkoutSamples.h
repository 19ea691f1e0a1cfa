#pragma once

#include "GeoUtils.h"
#include "MRPackedColumn.h"
#include "MRWorkoutPoint.h"

#include <QtGlobal>

#include <algorithm>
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
    // Only the longitude, latitude and altitude of the position, the rest left as a new GeoPoint
    // has it: all that a position's validity and a section's copy of it read.
    GeoPoint coordinateAt(qsizetype index) const
    {
        GeoPoint p;
        p.lon = _lon.at(index);
        p.lat = _lat.at(index);
        p.alt = _alt.at(index);
        return p;
    }
    double timeAt(qsizetype index) const { return _time.at(index); }
    double distanceAt(qsizetype index) const { return _distance.at(index); }
    void setDistanceAt(qsizetype index, double distance) { _distance.set(index, distance, _count); }
    void setTimeAt(qsizetype index, double time) { _time.set(index, time, _count); }
    // setDistanceAt(k, pointDistanceAt(k) + offset) at every index k.
    void shiftDistances(double offset);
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

    // The samples at the indexes, in that order. A run of samples in order shares their values
    // with this store until either changes one.
    std::shared_ptr<MRWorkoutSamples> samplesAtIndexes(const std::vector<qsizetype> &indexes) const;
    std::uint64_t heartRateAt(qsizetype index) const { return _heartRate.at(index); }
    std::uint64_t cadenceAt(qsizetype index) const { return _cadence.at(index); }
    std::uint64_t powerAt(qsizetype index) const { return _power.at(index); }
    double temperatureAt(qsizetype index) const { return _temperature.at(index); }
    double verticalOscillationAt(qsizetype index) const { return _verticalOscillation.at(index); }

    using Real = MRPackedColumn<double, MRPackedColumnCodec::AsFloat>;
    using Degrees = MRPackedColumn<double, MRPackedColumnCodec::AsSemicircles>;
    // The columns of the positions' longitudes, latitudes and altitudes, to share.
    const Degrees &longitudes() const { return _lon; }
    const Degrees &latitudes() const { return _lat; }
    const Real &altitudes() const { return _alt; }

    // A new workout point of the sample's values, without owner.
    std::shared_ptr<MRWorkoutPoint> makePoint(qsizetype index) const;
    // The bytes the columns take.
    std::size_t byteSize() const;

private:
    template<typename T, typename Codec>
    using Column = MRPackedColumn<T, Codec>;
    using AsWholeSeconds = MRPackedColumnCodec::AsWholeSeconds;
    template<typename T, typename N>
    using AsSmaller = MRPackedColumnCodec::AsSmaller<T, N>;
    using Seconds = Column<double, AsWholeSeconds>;
    using Count = Column<std::uint64_t, AsSmaller<std::uint64_t, std::uint16_t>>;

    qsizetype _count = 0;
    qsizetype _reserved = 0;
    Real _x, _y;
    Degrees _lon, _lat;
    Real _alt;
    Seconds _time;
    Real _distance, _course, _speed;
    Count _weightCount;
    Count _heartRate, _cadence, _power, _calories;
    Real _temperature, _verticalOscillation;
    Column<std::int32_t, AsSmaller<std::int32_t, std::int8_t>> _dataType;
    Count _lap;
};
