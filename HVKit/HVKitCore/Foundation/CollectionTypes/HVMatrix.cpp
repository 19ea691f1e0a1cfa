#include "HVMatrix.h"

#include "Platform/Foundation/ClassRegistration.h"

// The matrix of plain objects is a class of the runtime, so that descriptions name it.
static const auto matrixClass = platform::ClassRegistration<HVMatrix<QVariant>>(QStringLiteral("HVMatrix"));
