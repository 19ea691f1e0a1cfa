#pragma once

#include "Platform/Foundation/CharacterSet.h"

namespace HVKitAdditions {

// Line feed, carriage return and next line (U+000A, U+000D, U+0085); built once.
const platform::CharacterSet &characterSetWithNewLine();

} // namespace HVKitAdditions
