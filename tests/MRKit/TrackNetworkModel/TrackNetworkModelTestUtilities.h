#pragma once

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/XML/XMLDocument.h"

#include <QString>
#include <QUrl>

// Data files and stores for the track network's tests. The data files lie in the folder
// "UnitTestData" beside this file.
class TrackNetworkModelTestUtilities
{
public:
    TrackNetworkModelTestUtilities() = delete;

    // A name beginning with "/" is the path itself; any other name is a file of "UnitTestData".
    static QString pathWithName(const QString &name);
    static QUrl URLWithName(const QString &name);
    // The file parsed as XML; a null document, with the error logged, when it cannot be read or
    // parsed.
    static platform::XMLDocument xmlDocumentWithName(const QString &name);
    // A main-queue context over a new coordinator of the "TrackNetwork" model with one
    // in-memory store.
    static platform::ManagedObjectContextPtr managedObjectContext();
};
