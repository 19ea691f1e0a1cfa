/*
 * Keeps a recording column by column: append writes the values of a sample at one shared index,
 * and at, positionAt and makePoint gather them again from that index. The columns have _count as
 * their common length, so a new column needs its line in append, in the readers, in byteSize and
 * in the run branch of samplesAtIndexes, or rows lose a value. Missing distances, times and
 * coordinates stay in the columns as they came; the presence tests recognise them, and the
 * distance methods build on those tests.
 */
#include "MRWorkoutSamples.h"

#include <cmath>

// Allocates nothing itself: the number is a hint that append hands to the columns. It only grows,
// so reserve(500) followed by reserve(100) leaves 500.
void MRWorkoutSamples::reserve(qsizetype count)
{
    _reserved = std::max(_reserved, count);
}

void MRWorkoutSamples::append(const Sample &sample)
{
    const qsizetype i = _count;
    const GeoPoint &p = sample.position;
    _x.append(p.x, i, _reserved);
    _y.append(p.y, i, _reserved);
    _lon.append(p.lon, i, _reserved);
    _lat.append(p.lat, i, _reserved);
    _alt.append(p.alt, i, _reserved);
    _weightCount.append(p.weightCount, i, _reserved);
    _time.append(p.time, i, _reserved);
    _distance.append(p.distance, i, _reserved);
    _course.append(p.course, i, _reserved);
    _speed.append(p.speed, i, _reserved);
    _heartRate.append(sample.heartRate, i, _reserved);
    _cadence.append(sample.cadence, i, _reserved);
    _power.append(sample.power, i, _reserved);
    _calories.append(sample.calories, i, _reserved);
    _temperature.append(sample.temperature, i, _reserved);
    _verticalOscillation.append(sample.verticalOscillation, i, _reserved);
    _dataType.append(sample.dataType, i, _reserved);
    _lap.append(sample.lap, i, _reserved);
    // Counted last, so that the columns above receive the index of the new sample, which is also
    // the number of samples before it.
    ++_count;
}

GeoPoint MRWorkoutSamples::positionAt(qsizetype i) const
{
    GeoPoint p;
    p.x = _x.at(i);
    p.y = _y.at(i);
    p.lon = _lon.at(i);
    p.lat = _lat.at(i);
    p.alt = _alt.at(i);
    p.weightCount = _weightCount.at(i);
    p.time = _time.at(i);
    p.distance = _distance.at(i);
    p.course = _course.at(i);
    p.speed = _speed.at(i);
    return p;
}

MRWorkoutSamples::Sample MRWorkoutSamples::at(qsizetype i) const
{
    Sample sample;
    sample.position = positionAt(i);
    sample.heartRate = _heartRate.at(i);
    sample.cadence = _cadence.at(i);
    sample.power = _power.at(i);
    sample.calories = _calories.at(i);
    sample.temperature = _temperature.at(i);
    sample.verticalOscillation = _verticalOscillation.at(i);
    sample.dataType = _dataType.at(i);
    sample.lap = _lap.at(i);
    return sample;
}

// The store has no column for the position before a merge, so a sample of the merged data type
// yields a point with that type but without its recorded position.
std::shared_ptr<MRWorkoutPoint> MRWorkoutSamples::makePoint(qsizetype i) const
{
    auto point = MRWorkoutPoint::workoutPointWithGeoPoint(positionAt(i));
    point->setHeartRate(_heartRate.at(i));
    point->setCadence(_cadence.at(i));
    point->setPower(_power.at(i));
    point->setCalories(_calories.at(i));
    point->setTemperature(_temperature.at(i));
    point->setVerticalOscillation(_verticalOscillation.at(i));
    point->setDataType(_dataType.at(i));
    point->setLap(_lap.at(i));
    return point;
}

std::size_t MRWorkoutSamples::byteSize() const
{
    return _x.byteSize() + _y.byteSize() + _lon.byteSize() + _lat.byteSize() + _alt.byteSize() + _weightCount.byteSize()
           + _time.byteSize() + _distance.byteSize() + _course.byteSize() + _speed.byteSize() + _heartRate.byteSize()
           + _cadence.byteSize() + _power.byteSize() + _calories.byteSize() + _temperature.byteSize()
           + _verticalOscillation.byteSize() + _dataType.byteSize() + _lap.byteSize();
}

// A 0 in either coordinate counts as missing, even where the other one is set: longitude 0 with
// latitude 51.5 gives false.
bool MRWorkoutSamples::hasCoordinatesAt(qsizetype i) const
{
    GeoPoint p = HVZeroGeoPoint;
    p.lon = _lon.at(i);
    p.lat = _lat.at(i);
    return HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0;
}

// Times closer to 0 than the tolerance count as missing; the absolute value lets negative times
// count as present.
bool MRWorkoutSamples::hasTimeAt(qsizetype i) const
{
    return std::fabs(_time.at(i)) >= MRTrackPoint::PresenceTolerance;
}

bool MRWorkoutSamples::hasDistanceAt(qsizetype i) const
{
    return MRTrackPoint::isStoredDistance(_distance.at(i));
}

// A missing distance is taken as 0 and so becomes a stored one: with an offset of 1000, a sample
// at 250 moves to 1250 and one without distance to 1000.
void MRWorkoutSamples::shiftDistances(double offset)
{
    _distance.transform(_count, [offset](double distance) { return (MRTrackPoint::isStoredDistance(distance) ? distance : 0) + offset; });
}

double MRWorkoutSamples::stepDistanceAt(qsizetype from, qsizetype to) const
{
    // Comes first so that a sample is 0 away from itself even when it has neither distance nor
    // coordinates.
    if (from == to)
        return 0;
    // Two points without owner have the same owner: their stored distances measure the step.
    if (hasDistanceAt(from) && hasDistanceAt(to))
        return std::fabs(_distance.at(from) - _distance.at(to));
    // Reached when at least one of the two lacks a stored distance; the step is then measured
    // between the positions.
    if (hasCoordinatesAt(from) && hasCoordinatesAt(to))
        return GeoUtils::stepDistanceBetweenGeoPoint(positionAt(from), positionAt(to));
    // A marker, not a length: callers must test for it before adding steps up.
    return MRTrackPoint::NoDistance;
}

std::shared_ptr<MRWorkoutSamples> MRWorkoutSamples::samplesAtIndexes(const std::vector<qsizetype> &indexes) const
{
    auto samples = std::make_shared<MRWorkoutSamples>();
    // An empty list is no run, which keeps front() below from being called on it; it ends as an
    // empty store. A single index is a run.
    bool isRun = !indexes.empty();
    for (std::size_t k = 1; isRun && k < indexes.size(); ++k)
        isRun = indexes[k] == indexes[k - 1] + 1;
    // Indexes 5, 6, 7 arrive here with first 5 and count 3, while 7, 6 or 5, 5 are copied sample
    // by sample below.
    if (isRun) {
        const qsizetype first = indexes.front();
        // A braced list needs pairs of one type, so columns are grouped by their codec, and those
        // with a type of their own are sliced singly.
        for (auto [to, from] : {std::pair{&samples->_x, &_x}, {&samples->_y, &_y}, {&samples->_alt, &_alt},
                                {&samples->_distance, &_distance}, {&samples->_course, &_course},
                                {&samples->_speed, &_speed}, {&samples->_temperature, &_temperature},
                                {&samples->_verticalOscillation, &_verticalOscillation}})
            *to = from->slice(first);
        samples->_lon = _lon.slice(first);
        samples->_lat = _lat.slice(first);
        samples->_time = _time.slice(first);
        for (auto [to, from] : {std::pair{&samples->_weightCount, &_weightCount}, {&samples->_heartRate, &_heartRate},
                                {&samples->_cadence, &_cadence}, {&samples->_power, &_power},
                                {&samples->_calories, &_calories}, {&samples->_lap, &_lap}})
            *to = from->slice(first);
        samples->_dataType = _dataType.slice(first);
        // The slices are given only their start, so this count is what ends the run.
        samples->_count = qsizetype(indexes.size());
        samples->_reserved = samples->_count;
        return samples;
    }
    samples->reserve(qsizetype(indexes.size()));
    // Keeps the order and the repetitions of the list.
    for (const qsizetype i : indexes)
        samples->append(at(i));
    return samples;
}
