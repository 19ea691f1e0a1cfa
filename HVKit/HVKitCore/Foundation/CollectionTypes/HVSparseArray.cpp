#include "HVSparseArray.h"

#include "Platform/Foundation/ClassRegistration.h"

// The sparse array of plain objects is a class of the runtime, so that descriptions name it.
static const auto hvSparseArrayRegistration = platform::ClassRegistration<HVSparseArray<QVariant>>(QStringLiteral("HVSparseArray"));
