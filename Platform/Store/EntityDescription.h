#pragma once

#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/RelationshipDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

namespace platform {

class ManagedObjectModel;

// An index the store keeps over one or more attributes of an entity (in the given order), for
// look-ups by all of them at once; a unique index also refuses a second object with the same
// values at save.
struct IndexDescription
{
    QStringList attributeNames;
    bool unique = false;
};

// An entity of a model: its name, the class of its objects, its parent entity, and its
// attributes and relationships (those of its parents included, parents' first).
//
// Built through ManagedObjectModel::addEntity and the add... members below; once the model is
// finished the description does not change any more and may be read from any thread.
class EntityDescription
{
public:
    const QString &name() const { return _name; }
    // The registered class of the entity's objects; "NSManagedObject" (the plain managed
    // object) when the entity has no class of its own.
    QString managedObjectClassName() const;
    bool isAbstract() const { return _abstract; }
    const EntityDescription *superentity() const { return _superentity; }
    const QList<const EntityDescription *> &subentities() const { return _subentities; }
    // The entity at the top of the hierarchy; a SQL store keeps the hierarchy in one table.
    const EntityDescription *rootEntity() const;
    // Whether this entity is the other one or descends from it.
    bool isKindOfEntity(const EntityDescription *other) const;
    // This entity and every entity below it, this one first.
    QList<const EntityDescription *> selfAndSubentities() const;
    const ManagedObjectModel *managedObjectModel() const { return _model; }
    // The number that tells the entities of a table apart (from 1, stable for a model).
    int entityId() const { return _entityId; }

    // Attributes and relationships, inherited ones first.
    const QList<const AttributeDescription *> &attributes() const { return _allAttributes; }
    const QList<const RelationshipDescription *> &relationships() const { return _allRelationships; }
    QStringList attributeNames() const;
    QStringList relationshipNames() const;
    // Attributes then relationships.
    QStringList propertyNames() const;
    const AttributeDescription *attributeNamed(const QString &name) const;
    const RelationshipDescription *relationshipNamed(const QString &name) const;
    // Index into attributes() or relationships(), -1 when there is none of that name.
    int attributeIndex(const QString &name) const { return _attributeIndex.value(name, -1); }
    int relationshipIndex(const QString &name) const { return _relationshipIndex.value(name, -1); }
    bool hasProperty(const QString &name) const
    {
        return _attributeIndex.contains(name) || _relationshipIndex.contains(name);
    }
    // The indexes this entity declares (an entity's table also carries those of its relatives).
    const QList<IndexDescription> &indexes() const { return _indexes; }
    // The relationships of the entity that lead to the destination (or an entity above it).
    QList<const RelationshipDescription *> relationshipsWithDestinationEntity(const EntityDescription *entity) const;

    // ---- Building (before the model is finished) ----

    EntityDescription &setClassName(const QString &className);
    EntityDescription &setAbstract(bool abstract);
    AttributeDescription &addAttribute(const QString &name, AttributeType type);
    RelationshipDescription &addToOne(const QString &name, const QString &destination, const QString &inverse = {});
    RelationshipDescription &addToMany(const QString &name, const QString &destination, const QString &inverse = {},
                                       bool ordered = false);
    // An index over the properties together (attributes or to-one relationships, declared by this
    // entity or a parent), in this order: for look-ups that match all of them at once.
    EntityDescription &addIndex(const QStringList &attributeNames, bool unique = false);

private:
    friend class ManagedObjectModel;
    EntityDescription() = default;

    QString _name;
    QString _className;
    QString _superentityName;
    bool _abstract = false;
    const ManagedObjectModel *_model = nullptr;
    const EntityDescription *_superentity = nullptr;
    QList<const EntityDescription *> _subentities;
    int _entityId = 0;
    // Declared here; deques keep the addresses stable while more are added.
    std::deque<AttributeDescription> _ownAttributes;
    std::deque<RelationshipDescription> _ownRelationships;
    QList<IndexDescription> _indexes;
    // Resolved when the model is finished.
    QList<const AttributeDescription *> _allAttributes;
    QList<const RelationshipDescription *> _allRelationships;
    QHash<QString, int> _attributeIndex;
    QHash<QString, int> _relationshipIndex;
};

} // namespace platform
