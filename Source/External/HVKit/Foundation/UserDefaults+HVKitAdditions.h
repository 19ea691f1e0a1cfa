#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Change tests of user-defaults settings against a snapshot of the defaults' dictionary form.
namespace HVKitAdditions {

// Whether the setting under the key differs from the snapshot: false exactly when the standard
// user defaults hold a value for the key equal to the snapshot's; true otherwise, also when
// neither holds one. Without a snapshot, true (a first check reports every setting as changed);
// a snapshot with a null key, false.
bool hasChangesToDefaults(const std::optional<QVariantMap> &snapshot, const QString &key);

} // namespace HVKitAdditions
