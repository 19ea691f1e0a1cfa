#pragma once

#include "Platform/Store/ManagedObjectModel.h"

#include <QString>

// The store model "HVTrackLogModel" of recorded courses: sessions ("HVTrackLogSession", on the
// managed-object base) owning their entries ("HVTrackLogEntry": timestamp, lap, location, event,
// tag) through "dataPoints", whose inverse "session" lets the store keep an entry's owner in the
// entry's own row, so that appending one entry writes one row. Deleting a session deletes its
// entries.
class HVTrackLogModelDescription
{
public:
    static QString modelName() { return QStringLiteral("HVTrackLogModel"); }
    static QString versionIdentifier() { return QStringLiteral("HVTrackLogModel 1"); }
    // The finished model, built once per process and shared (read-only, any thread).
    static platform::ManagedObjectModelPtr model();
    // A new, unfinished description; model() finishes and keeps it.
    static platform::ManagedObjectModelPtr buildModel();
};
