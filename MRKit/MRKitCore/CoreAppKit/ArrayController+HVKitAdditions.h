#pragma once

#include <QString>

namespace platform {
class ArrayController;
}

// Sorting any array controller in one call.
namespace HVKitArrayControllerAdditions {

// Replaces the controller's sort descriptors by one on the key path in that direction.
void setSortByKeyPath(platform::ArrayController *controller, const QString &keyPath, bool ascending);

} // namespace HVKitArrayControllerAdditions
