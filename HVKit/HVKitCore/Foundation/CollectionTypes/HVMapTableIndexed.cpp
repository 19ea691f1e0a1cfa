#include "HVMapTableIndexed.h"

#include "Platform/Foundation/ClassRegistration.h"

// The indexed table of plain objects is a class of the runtime, so that descriptions name it.
static const auto hvMapTableIndexedRegistration = platform::ClassRegistration<HVMapTableIndexed<QVariant>>(QStringLiteral("HVMapTableIndexed"));
