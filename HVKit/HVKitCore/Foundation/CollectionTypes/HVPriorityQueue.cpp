#include "HVPriorityQueue.h"

#include "Platform/Foundation/ClassRegistration.h"

// The priority queue of plain objects is a class of the runtime, so that descriptions name it.
static const auto hvPriorityQueueRegistration = platform::ClassRegistration<HVPriorityQueue<QVariant, QVariant>>(QStringLiteral("HVPriorityQueue"));
