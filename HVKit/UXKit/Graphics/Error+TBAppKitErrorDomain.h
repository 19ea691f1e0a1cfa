#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

// The error domain of the user-interface kit.
inline const QString TBAppKitErrorDomain = QStringLiteral("net.tamberlo.TBAppKit.ErrorDomain");

namespace NSError_TBAppKitErrorDomain {

bool isInTBAppKitDomain(const platform::Error &error);

} // namespace NSError_TBAppKitErrorDomain
