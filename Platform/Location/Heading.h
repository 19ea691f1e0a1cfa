#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>

namespace platform {

// Which way the device points: degrees clockwise from magnetic and from true north (negative:
// unknown), the largest error of the magnetic heading in degrees (negative: not valid) and the
// time it was taken. A plain value.
struct Heading
{
    double magneticHeading = -1;
    double trueHeading = -1;
    double headingAccuracy = -1;
    std::optional<Date> timestamp;
};

} // namespace platform
