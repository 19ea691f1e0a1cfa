#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace platform {

class EntityDescription;
class ManagedObjectID;
using ManagedObjectIDPtr = std::shared_ptr<const ManagedObjectID>;

// The identity of a stored object: its entity, its store and its primary key. An object that
// was never saved has a temporary identifier, which it keeps until its first save; from then
// on its identifier is permanent and its text form (URIRepresentation)
//   x-coredata://<store UUID>/<Entity>/p<primary key>
// names the same object after the store is opened again. Temporary ones read
//   x-coredata:///<Entity>/t<UUID>.
// Identifiers are immutable and may be handed between threads.
class ManagedObjectID : public Object
{
public:
    // Use the factories; public for make_shared.
    ManagedObjectID(const EntityDescription *entity, QString storeIdentifier, qint64 primaryKey, QUuid temporaryId);

    static ManagedObjectIDPtr temporaryID(const EntityDescription *entity);
    static ManagedObjectIDPtr permanentID(const EntityDescription *entity, const QString &storeIdentifier,
                                          qint64 primaryKey);

    const EntityDescription *entity() const { return _entity; }
    // The UUID of the store that keeps the object; empty for a temporary identifier.
    const QString &storeIdentifier() const { return _storeIdentifier; }
    bool isTemporaryID() const { return _primaryKey == 0; }
    qint64 primaryKey() const { return _primaryKey; }
    QUrl URIRepresentation() const;

    bool isEqual(const Object *other) const override;
    size_t hash() const override;
    QString description() const override;

    // Equality and hashing by value, for containers of identifier pointers.
    bool operator==(const ManagedObjectID &other) const { return isEqual(&other); }

private:
    const EntityDescription *_entity;
    QString _storeIdentifier;
    qint64 _primaryKey;
    QUuid _temporaryId;
};

} // namespace platform
