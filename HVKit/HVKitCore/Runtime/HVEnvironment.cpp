/*
 * Answers questions about the toolkit version and the application's entitlements, and measures the
 * launch. The version and entitlement answers are worked out at the first question and kept in
 * function-local statics, while the functions in hvenvironment compute them from plain input
 * without that cache. For the launch, HVInitializeStartupTime() has to run before
 * HVValidateStartupTime(), which reads the recorded time later from the main queue.
 */
#include "HVEnvironment.h"

#include "Bundle+HVKitAdditions.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"

#include <QFile>

#include <atomic>
#include <cmath>

namespace {

// Atomic because the time may be stored and read on different threads.
std::atomic<double> recordedStartupTime{0};

const hvenvironment::OSFlags &osFlags()
{
    static const hvenvironment::OSFlags flags = hvenvironment::osFlagsForAppKitVersion(HVAppKitVersionNumber());
    return flags;
}

const hvenvironment::EntitlementFlags &entitlementFlags()
{
    // Runs once, even when several threads ask first together. Each failure on the way (no bundle
    // name, no resource, unreadable file) gives flags that are all false, and that answer stays
    // for the rest of the process.
    static const hvenvironment::EntitlementFlags flags = [] {
        const QString name = HVKitAdditions::applicationBundleName();
        if (name.isEmpty())
            return hvenvironment::EntitlementFlags();
        const QString path = platform::Bundle::main().pathForResource(name, QStringLiteral("entitlements"));
        if (path.isEmpty())
            return hvenvironment::EntitlementFlags();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return hvenvironment::EntitlementFlags();
        return hvenvironment::entitlementFlagsFromList(platform::PropertyList::read(file.readAll()));
    }();
    return flags;
}

} // namespace

double HVAppKitVersionNumber()
{
    // Newer than every threshold the kit tests: the toolkit has all the features they guard.
    return 2299.0;
}

bool HVIsRunningOnOSOrBetter_109()
{
    return osFlags().runningOnOSOrBetter_109;
}

bool HVIsRunningOnOSOrBetter_1010()
{
    return osFlags().runningOnOSOrBetter_1010;
}

bool HVIsOSXAtLeastVersion_1010()
{
    return osFlags().osxAtLeastVersion_1010;
}

bool HVIsEntitlementExisting(int kind)
{
    switch (kind) {
    case HVEntitlementMaps:
        return entitlementFlags().maps;
    case HVEntitlementCloudKit:
        return entitlementFlags().cloudKit;
    default:
        return false;
    }
}

double HVInitializeStartupTime()
{
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    recordedStartupTime.store(now);
    return now;
}

void HVValidateStartupTime()
{
    // Two turns of the main queue: the second block runs once the launch's own queued work is done.
    HVDispatchMain([] {
        HVDispatchMain([] {
            // The start time is read when this block runs, not when it is queued; without a
            // recorded one the difference would be taken from 0.
            const double seconds = platform::Date::now().timeIntervalSinceReferenceDate() - recordedStartupTime.load();
            platform::systemLog(QStringLiteral("Launched in %1 sec").arg(seconds, 0, 'f', 6));
        });
    });
}

namespace hvenvironment {

OSFlags osFlagsForAppKitVersion(double appKitVersionNumber)
{
    // Only the integer part counts: 1265.9 becomes 1265, which passes the 1265 test but not those
    // for 1266 and 1343.
    const double whole = std::floor(appKitVersionNumber);
    OSFlags flags;
    flags.runningOnOSOrBetter_109 = whole >= 1265;
    flags.runningOnOSOrBetter_1010 = whole >= 1343;
    flags.osxAtLeastVersion_1010 = whole >= 1266;
    return flags;
}

EntitlementFlags entitlementFlagsFromList(const QVariant &list)
{
    EntitlementFlags flags;
    // Anything that cannot be converted to a map gives an empty one, so both lookups below find
    // nothing and both flags stay false.
    const QVariantMap entitlements = list.toMap();
    const QVariant maps = entitlements.value(MapsEntitlementKey);
    flags.maps = maps.isValid() && maps.toBool();
    // The services may be a list or a single string, which converts to a list of one; the match is
    // exact and case-sensitive.
    flags.cloudKit = entitlements.value(ICloudServicesEntitlementKey).toStringList().contains(QStringLiteral("CloudKit"));
    return flags;
}

double startupTime()
{
    return recordedStartupTime.load();
}

} // namespace hvenvironment
