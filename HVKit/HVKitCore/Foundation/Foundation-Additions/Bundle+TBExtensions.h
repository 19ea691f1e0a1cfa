#pragma once

#include "Platform/Foundation/Bundle.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class TBSerialDispatchQueue;

// Helpers of bundles: their resources, the set of non-system bundles, names for working folders
// and the product text of a user-agent header.
namespace TBExtensions {

// The relative names of the bundle's resources: every entry of its resource folder but the
// "*.lproj" folders, plus every entry of "<localization>.lproj" written "<localization>.lproj/<entry>".
QSet<QString> allResourcesForLocalization(const platform::Bundle &bundle, const QString &localization);

// The serial queue "NSBundle" that guards the set of non-system bundles.
std::shared_ptr<TBSerialDispatchQueue> dispatchQueue();
// Whether the bundle's path contains "/System/Library" (never for the bundles compiled in here).
bool isSystemBundle(const platform::Bundle &bundle);
// The bundles of the program that are not system bundles, built once (again after a flush).
QSet<platform::Bundle *> nonSystemBundles();
// Drops the set asynchronously on the bundle queue; the next nonSystemBundles builds it anew.
void flushNonSystemBundles();

// The process's name, computed once.
QString tb_applicationName();
// The main bundle's identifier, or the process's name when it has none.
QString applicationIdentifierForWorkingDirectories();
// The private temporary folder with that identifier appended (not created).
QUrl URLOfApplicationTemporaryDirectory();

// Domains of URLsToApplicationSupportFolderForDomains.
enum TBSearchPathDomainMask : unsigned {
    TBUserDomainMask = 1,
    TBLocalDomainMask = 2,
    TBAllDomainsMask = 0xffff,
};
// The application-support folders of the domains ($XDG_DATA_HOME for the user, $XDG_DATA_DIRS
// for the machine), each with the identifier appended (not created).
QList<QUrl> URLsToApplicationSupportFolderForDomains(unsigned domains);

// "<bundle name without blanks>/<combined version>" for a user-agent header.
QString bundleNameAndVersionForUserAgentHeader(const platform::Bundle &bundle);
// The information dictionary of the bundle folder (its Info.plist) or property-list file at the
// URL, or an empty map.
QVariantMap infoPlistAtURL(const QUrl &url);
bool bundleExistsOnDisk(const platform::Bundle &bundle);
// "<short version>.<build>" when both are set (2.1 and 1234 give "2.1.1234"), else the build,
// else the short version (nil when neither is set).
QString combinedBundleVersion(const platform::Bundle &bundle);

} // namespace TBExtensions
