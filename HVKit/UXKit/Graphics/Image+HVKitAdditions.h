#pragma once

#include <QIcon>
#include <QString>

#include <typeinfo>

namespace platform {
class Bundle;
}

// The older pair of named-image lookups, kept for the callers that use them.
namespace HVKitAdditions {

// The same lookup as UXKit::imageNamed(name, bundle).
QIcon imageNamedFromBundle(const QString &name, const platform::Bundle *bundle);
// The lookup in the bundle of the class; a class outside any bundle falls back quietly.
QIcon imageNamedFromBundleWithClass(const QString &name, const std::type_info &cls);

} // namespace HVKitAdditions
