#pragma once

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/XML/XMLDocument.h"

#include <QString>

#include <optional>

// Fixtures of the track-log model's tests: files of the folder "UnitTestData" beside this source
// and a context over a store in memory.
class HVTrackLogModelTestUtilities
{
public:
    // A name starting with "/" as it is; otherwise the file of that name in "UnitTestData".
    static QString pathWithName(const QString &name);
    static std::optional<platform::XMLDocument> xmlDocumentWithName(const QString &name);
    // A main-queue context over an in-memory store of the track-log model.
    static platform::ManagedObjectContextPtr managedObjectContext();
};
