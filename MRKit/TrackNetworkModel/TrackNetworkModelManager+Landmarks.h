#pragma once

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QString>

// The look-ups of landmarks (TNLandmark objects) of TrackNetworkModelManager, over the manager's
// context. TrackNetworkModelManager derives from this class and answers
// landmarkLookupContext() with its managed-object context; the landmark value type holds the
// manager through this class.
class TrackNetworkModelManagerLandmarks
{
public:
    static inline const QString LandmarkEntityName = QStringLiteral("TNLandmark");

    // Every landmark of the context, unsaved ones included; empty without a context.
    virtual platform::ManagedObjectList allLandmarks() const;
    // The landmark with this identifier, unsaved ones included, or nil. The identifier is
    // expected; without one (or without a context) the answer is nil.
    virtual platform::ManagedObjectPtr landmarkWithIdentifier(const QString &anIdentifier) const;

protected:
    TrackNetworkModelManagerLandmarks() = default;
    virtual ~TrackNetworkModelManagerLandmarks() = default;

    // The context the look-ups fetch from: the manager's.
    virtual platform::ManagedObjectContextPtr landmarkLookupContext() const = 0;
};
