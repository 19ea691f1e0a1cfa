#pragma once

#include <QString>
#include <QVariant>

// What the process runs on and may do, each answered once per process, and the start-up time.
//
// On Linux there is no AppKit version number: the toolkit stand-in (HVAppKitVersionNumber) counts
// as newer than every threshold below, since Qt offers all that these tests guard. The
// entitlements are those of the list "<bundle name>.entitlements" among the main bundle's
// resources; without one (as in every build today) both kinds answer NO.

// The stand-in for the platform's AppKit version number.
double HVAppKitVersionNumber();

// YES when the integer part of the AppKit version number is at least 1265.
bool HVIsRunningOnOSOrBetter_109();
// ... at least 1343.
bool HVIsRunningOnOSOrBetter_1010();
// ... at least 1266 (one above the threshold of HVIsRunningOnOSOrBetter_109).
bool HVIsOSXAtLeastVersion_1010();

// Kinds of HVIsEntitlementExisting.
enum HVEntitlement : int {
    HVEntitlementMaps = 0,
    HVEntitlementCloudKit = 1,
};
// Whether the application declares the entitlement; any kind other than the two answers NO.
bool HVIsEntitlementExisting(int kind);

// Records now (seconds since 2001) as the start-up time and answers it.
double HVInitializeStartupTime();
// After two turns of the main queue, logs "Launched in %f sec" since the start-up time.
void HVValidateStartupTime();

namespace hvenvironment {

struct OSFlags
{
    bool runningOnOSOrBetter_109 = false;
    bool runningOnOSOrBetter_1010 = false;
    bool osxAtLeastVersion_1010 = false;
};
// The three version tests for an AppKit version number.
OSFlags osFlagsForAppKitVersion(double appKitVersionNumber);

struct EntitlementFlags
{
    bool maps = false;
    bool cloudKit = false;
};
// The two answers for the contents of an entitlements list (NO for anything but a dictionary).
EntitlementFlags entitlementFlagsFromList(const QVariant &list);

// The entitlement keys of the list.
inline const QString MapsEntitlementKey = QStringLiteral("com.apple.developer.maps");
inline const QString ICloudServicesEntitlementKey = QStringLiteral("com.apple.developer.icloud-services");

// The start-up time recorded last; 0 before the first.
double startupTime();

} // namespace hvenvironment
