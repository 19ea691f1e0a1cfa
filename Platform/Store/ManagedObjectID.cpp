/*
 * Gives stored objects an identity by value: an identifier is either temporary, told apart by a
 * random UUID, or permanent, told apart by store, root entity and primary key, and equality, hash
 * and text form each branch on that same distinction.
 */
#include "Platform/Store/ManagedObjectID.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/EntityDescription.h"

#include <QHash>

namespace platform {

static const auto managedObjectIDRegistration = ClassRegistration<ManagedObjectID>("NSManagedObjectID");

ManagedObjectID::ManagedObjectID(const EntityDescription *entity, QString storeIdentifier, qint64 primaryKey,
                                 QUuid temporaryId)
    : _entity(entity)
    , _storeIdentifier(std::move(storeIdentifier))
    , _primaryKey(primaryKey)
    , _temporaryId(temporaryId)
{
}

ManagedObjectIDPtr ManagedObjectID::temporaryID(const EntityDescription *entity)
{
    // Key 0 is what marks the identifier as temporary, so a permanent one needs a nonzero key.
    return std::make_shared<ManagedObjectID>(entity, QString(), 0, QUuid::createUuid());
}

ManagedObjectIDPtr ManagedObjectID::permanentID(const EntityDescription *entity, const QString &storeIdentifier,
                                                qint64 primaryKey)
{
    return std::make_shared<ManagedObjectID>(entity, storeIdentifier, primaryKey, QUuid());
}

QUrl ManagedObjectID::URIRepresentation() const
{
    if (isTemporaryID())
        return QUrl(QStringLiteral("x-coredata:///%1/t%2")
                        .arg(_entity->name(), _temporaryId.toString(QUuid::WithoutBraces).toUpper()));
    return QUrl(QStringLiteral("x-coredata://%1/%2/p%3")
                    .arg(_storeIdentifier, _entity->name(), QString::number(_primaryKey)));
}

bool ManagedObjectID::isEqual(const Object *other) const
{
    const auto *id = dynamic_cast<const ManagedObjectID *>(other);
    if (!id)
        return false;
    if (id == this)
        return true;
    // A temporary identifier never equals a permanent one, even when both stand for the same
    // object before and after its first save.
    if (isTemporaryID() || id->isTemporaryID())
        return isTemporaryID() && id->isTemporaryID() && _temporaryId == id->_temporaryId;
    // Comparing roots lets an identifier made with a parent entity equal one made with the child,
    // although their URIs differ.
    return _primaryKey == id->_primaryKey && _storeIdentifier == id->_storeIdentifier
           && _entity->rootEntity() == id->_entity->rootEntity();
}

size_t ManagedObjectID::hash() const
{
    if (isTemporaryID())
        return qHash(_temporaryId);
    // Must use no more than isEqual compares: hashing the entity's own name would give equal
    // identifiers different hashes.
    return qHashMulti(0, _primaryKey, _storeIdentifier, _entity->rootEntity()->name());
}

QString ManagedObjectID::description() const
{
    return QStringLiteral("%1 <%2>").arg(_entity->name(), URIRepresentation().toString());
}

} // namespace platform
