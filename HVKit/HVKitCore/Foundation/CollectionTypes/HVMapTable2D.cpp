#include "HVMapTable2D.h"

#include "Platform/Foundation/ClassRegistration.h"

// The two-key table of plain objects is a class of the runtime, so that descriptions name it.
static const auto hvMapTable2DRegistration = platform::ClassRegistration<HVMapTable2D<QVariant>>(QStringLiteral("HVMapTable2D"));
