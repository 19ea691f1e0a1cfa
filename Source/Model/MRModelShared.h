#pragma once

#include "HVRange.h"
#include "MRTrack.h"

#include <QString>

#include <cmath>
#include <cstddef>

// What several model classes share: the keys of properties more than one of them has (a key
// names its property the same way in every archive, notification and serialized form), and
// the tolerance distances, speeds and times are compared with.
namespace MRModelShared {

inline constexpr double Tolerance = 0.00001;
// A segment slower than this (metres per second) is time spent standing, not moving.
inline constexpr double MovingSpeedThreshold = 0.3;

inline const QString AltitudeKey = QStringLiteral("altitude");
inline const QString CommentKey = QStringLiteral("comment");
inline const QString DateKey = QStringLiteral("date");
inline const QString DistanceKey = QStringLiteral("distance");
inline const QString IdentifierKey = QStringLiteral("identifier");
inline const QString NameKey = QStringLiteral("name");
inline const QString RouteSectionsPathKey = QStringLiteral("routeSectionsPath");
inline const QString ScaleKey = QStringLiteral("scale");
inline const QString TrackPointsKey = QStringLiteral("trackPoints");

inline const QString SerializedIDKey = QStringLiteral("id");
inline const QString SerializedNameKey = QStringLiteral("name");

// Whether a cached track figure still holds the marker of a value not computed yet.
inline bool isUnset(double value)
{
    return std::fabs(value - MRTrack::NoValue) < Tolerance;
}

// The index of the last element a (non-empty) range covers.
inline std::size_t lastIndexOfRange(NSRange range)
{
    return range.location + range.length - 1;
}

} // namespace MRModelShared
