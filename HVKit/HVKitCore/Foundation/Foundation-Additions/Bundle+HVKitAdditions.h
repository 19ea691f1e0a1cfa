#pragma once

#include "Platform/Foundation/Bundle.h"

#include <QString>

// The application's name, identifier and versions, and its per-user folders. Everything that
// stores files (documents, stores, caches, the log file) takes its folder from here.
namespace HVKitAdditions {

// ---- Answers for one bundle. While tests run they answer the kit's own name and identifier. ----

// "HVKit" while tests run, else "CFBundleName"; a missing value is reported and nil answered.
QString applicationBundleName(const platform::Bundle &bundle);
// "com.halvern.HVKit" while tests run, else "CFBundleIdentifier"; a missing value is reported.
QString applicationBundleIdentifier(const platform::Bundle &bundle);
// "CFBundleVersion" as an integer; a missing value is reported and 0 answered.
quint64 applicationBundleVersion(const platform::Bundle &bundle);
// "CFBundleShortVersionString"; a missing value is reported and nil answered.
QString applicationShortVersionString(const platform::Bundle &bundle);

// ---- The main bundle's values, each computed once per process. ----

// "CFBundleName", or "XCTest" when there is none (reported unless tests run).
QString applicationBundleName();
// "CFBundleIdentifier", or nil.
QString applicationBundleIdentifier();
QString applicationBundleShortVersionString();
quint64 applicationBundleVersion();

// The user's documents folder.
QString applicationUserDocumentsFolder();
// $XDG_DATA_HOME/<bundle identifier>, created on first use. An older folder named by the bundle
// name beside it has its entries moved in (those whose names begin with "." excepted) and is
// then removed.
QString applicationSupportFolder();
// $XDG_CACHE_HOME/<bundle name>, created on first use; while tests run a fresh folder under
// "XCTest/Cache" in the private temporary folder.
QString applicationCacheFolder();

namespace detail {

// The bundle name of the bundle, or "XCTest" when it has none; the missing name is reported
// unless tests run.
QString bundleNameOrFallback(const platform::Bundle &bundle, bool runningTests);
// The support folder under the base: creates base/identifier when nothing is there and moves
// the entries of base/olderName into it (see applicationSupportFolder). Answers the folder's path
// whatever failed; failures go to the system log.
QString prepareApplicationSupportFolder(const QString &base, const QString &identifier, const QString &olderName);
// The cache folder: base/bundleName, or while tests run a fresh folder under "XCTest/Cache" in
// the temporary folder; created when nothing is there.
QString prepareApplicationCacheFolder(const QString &base, const QString &bundleName, bool runningTests);
// Forgets the values computed once, so that a test can compute them under other folders.
void resetApplicationValuesForTesting();

} // namespace detail

} // namespace HVKitAdditions
