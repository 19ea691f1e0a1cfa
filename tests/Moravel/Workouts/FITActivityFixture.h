#pragma once

// FIT activity files for the workout importers' tests: sessions, laps and records given in
// seconds after a start, written with the decoder tests' FIT writer.

#include "FITTestEncoder.h"

#include <QDateTime>
#include <QList>

#include <cmath>

namespace fitactivityfixture {

struct Session
{
    double offset;   // seconds after the start
    double duration; // seconds
    double sport = 1;
};

struct Lap
{
    double offset;
    double duration;
    double distance; // metres
    bool hasStart = true;
};

struct Record
{
    double offset;
    double latitude = NAN; // NaN: no position
    double longitude = NAN;
    double distance = 0;
    double heartRate = 140;
    double power = 210;      // watts; NaN: the field's invalid value, as a watch writes it without a power meter
    double temperature = 18; // °C; NaN: invalid
};

// Records every `step` seconds for `count` records, northwards from 47.37/8.54, 3 m a second.
inline QList<Record> records(double from, int count, double step = 10)
{
    QList<Record> out;
    for (int i = 0; i < count; ++i) {
        const double offset = from + i * step;
        out.append(Record{offset, 47.37 + offset * 3 / 111000.0, 8.54, offset * 3, 130 + double(i % 20)});
    }
    return out;
}

inline QByteArray activity(const QDateTime &start, const QList<Session> &sessions, const QList<Lap> &laps,
                           const QList<Record> &records)
{
    using E = FITTestEncoder;
    const double base = E::fitTime(start);
    E e;
    e.define(0, 0, {{0, E::Enum}, {1, E::UInt16}});
    e.write(0, {4, 1});
    e.define(1, 20, {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {5, E::UInt32},
                     {6, E::UInt16}, {7, E::UInt16}, {13, E::SInt8}});
    for (const Record &r : records) {
        const bool positioned = !std::isnan(r.latitude) && !std::isnan(r.longitude);
        e.write(1, {base + r.offset, positioned ? double(E::semicircles(r.latitude)) : double(0x7FFFFFFF),
                    positioned ? double(E::semicircles(r.longitude)) : double(0x7FFFFFFF), (410.0 + 500) * 5,
                    r.heartRate, r.distance * 100, 3000, std::isnan(r.power) ? double(0xFFFF) : r.power,
                    std::isnan(r.temperature) ? double(0x7F) : r.temperature});
    }
    e.define(2, 19, {{2, E::UInt32}, {7, E::UInt32}, {8, E::UInt32}, {9, E::UInt32}, {15, E::UInt8}});
    // A lap states the mean heart rate of records() (130 to 149 bpm), rounded as a watch does.
    for (const Lap &l : laps)
        e.write(2, {l.hasStart ? base + l.offset : double(0xFFFFFFFFu), l.duration * 1000, l.duration * 1000,
                    l.distance * 100, 140});
    e.define(3, 18, {{2, E::UInt32}, {5, E::Enum}, {7, E::UInt32}, {8, E::UInt32}, {22, E::UInt16}, {23, E::UInt16},
                     {24, E::UInt8}});
    for (const Session &s : sessions)
        e.write(3, {base + s.offset, s.sport, s.duration * 1000, s.duration * 1000, 42, 40, 31});
    return e.file();
}

} // namespace fitactivityfixture
