#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

// Deferred updates of an object's derived values, one at a time on a serial queue of the lowest
// priority, away from the main thread.
namespace HVDeferredValueAdditions {

// Makes an HVDeferredUpdateOperation that sends the target's named operation `selector`, and
// asks the calling thread's run loop to queue it 0.1 seconds later on the shared deferred-update
// queue (made on first use, kept until exit). After the operation has run, a target that answers
// "finalizeDeferredUpdateValueForKeyPath:" is sent it with the key path on the main thread.
void deferredUpdateValueForKeyPath(const platform::ObjectPtr &target, const QString &keyPath, const QString &selector);

} // namespace HVDeferredValueAdditions
