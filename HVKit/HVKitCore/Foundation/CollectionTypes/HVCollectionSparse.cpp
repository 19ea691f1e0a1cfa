#include "HVCollectionSparse.h"

#include "Platform/Foundation/ClassRegistration.h"

// The sparse array of sets of plain objects is a class of the runtime, so that descriptions name it.
static const auto hvCollectionSparseRegistration = platform::ClassRegistration<HVCollectionSparse<QVariant>>(QStringLiteral("HVCollectionSparse"));
