#pragma once

#include <QString>

// The operating system's version as one number: first part × 10 + second part + third part ÷ 100
// (10.9.5 gives 109.05). On Linux the version is the distribution's VERSION_ID from
// /etc/os-release (Debian 12 gives 120); the tests for named releases below keep their
// thresholds and so answer for those numbers.
namespace HVKitAdditions {

// The version number, cached once it is positive; 0 (not cached) when it cannot be read.
double systemVersion();
bool isOSLeopard();
bool isOSSnowLeopard();
bool isOSLion();
bool isOSMountainLion();
bool isOSSnowLeopardOrNewer();
bool isOSLionOrNewer();
bool isOSMountainLionOrNewer();
// A feature test rather than a version test: whether user-interface files load with their
// top-level objects, which they always do here.
bool isMountainLionOrNewer();

namespace detail {
// The number of a product version text ("10.9.5"); 0 for a text without a version.
double systemVersionFromProductVersion(const QString &productVersion);
} // namespace detail

} // namespace HVKitAdditions
