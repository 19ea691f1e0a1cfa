#pragma once

#include "GeoPolylineElement.h"

#include "Platform/Foundation/Object.h"

#include <QString>

#include <cstdint>
#include <functional>

// Reads and writes point lists as encoded polylines: per point the zig-zag-encoded differences
// of latitude and longitude in 1e-5 degree and, when asked for, of the elevation in 1e-2 metre,
// each in 5-bit chunks written as the characters "?" to "~". Routes from the routing web service
// arrive in this form, and imported courses are stored in it, so the encoder's exact output is
// stored data. The object has no state.
class GeoPolylineDecoder : public platform::Object
{
public:
    // Called once per point with latitude and longitude in degrees, the elevation in metres (0
    // when the text carries none) and a stop flag, NO before each call; setting it ends decoding.
    using PointBlock = std::function<void(double latitude, double longitude, double elevation, bool *stop)>;
    // Answers the point at an index from 0 to count - 1.
    using ElementBlock = std::function<GeoPolylineElement(qsizetype index)>;

    // Hands each point to the block as it is read. Answers false when the text is not a whole
    // polyline: it ends inside a value or between the values of one point, a value runs past the
    // seven chunks a 32-bit number needs, or a character lies outside "?" to "~". The points
    // before the fault have been handed over by then; the broken one is not. Answers true for
    // the empty text and when the block stopped the decoding.
    bool decodePolylineString(const QString &string, bool containsElevation, const PointBlock &block) const;

    // How values meet the grid of 1e-5 degree and 1e-2 metre.
    enum class Rounding {
        // Cut down (floor) to the step below: the published form of the routing service.
        Down,
        // To the nearest step. A value decoded from a polyline lies on the grid only up to the
        // error of a double, so cutting it down can lose a step on every encoding; stores that
        // encode what they decoded (archived courses) round instead, and stay put.
        Nearest,
    };

    // The text of count points; each coordinate is cut down (floor) to the 1e-5 degree below it,
    // an elevation to the 1e-2 metre below it, unless the rounding says to the nearest.
    QString encodePolylineWithElevation(bool elevation, qsizetype count, const ElementBlock &map,
                                        Rounding rounding = Rounding::Down) const;

    // Appends the encoding of one signed number to the string.
    static void encodeTo(QString &string, std::int32_t number);
};
