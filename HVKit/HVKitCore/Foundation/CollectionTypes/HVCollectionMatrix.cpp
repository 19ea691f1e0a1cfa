#include "HVCollectionMatrix.h"

#include "Platform/Foundation/ClassRegistration.h"

// The matrix of sets of plain objects is a class of the runtime, so that descriptions name it.
static const auto collectionMatrixClass =
    platform::ClassRegistration<HVCollectionMatrix<QVariant>>(QStringLiteral("HVCollectionMatrix"));
