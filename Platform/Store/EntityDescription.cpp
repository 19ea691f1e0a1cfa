/*
 * Answers questions about an entity's place in its hierarchy and about its properties, and records
 * the declarations a model is built from. The add... methods store attributes and relationships in
 * the entity's own deques, while the look-ups read the combined lists and the name indexes.
 * Nothing here fills those, so a property just added is not found by name until the model is
 * finished. Hierarchy questions follow the parent pointers upwards or the lists of subentities
 * downwards.
 */
#include "Platform/Store/EntityDescription.h"

namespace platform {

QString EntityDescription::managedObjectClassName() const
{
    return _className.isEmpty() ? QStringLiteral("NSManagedObject") : _className;
}

const EntityDescription *EntityDescription::rootEntity() const
{
    const EntityDescription *entity = this;
    while (entity->_superentity)
        entity = entity->_superentity;
    return entity;
}

bool EntityDescription::isKindOfEntity(const EntityDescription *other) const
{
    // A null entity gives false: the loop ends at the null parent before it could be compared.
    for (const EntityDescription *entity = this; entity; entity = entity->_superentity)
        if (entity == other)
            return true;
    return false;
}

QList<const EntityDescription *> EntityDescription::selfAndSubentities() const
{
    QList<const EntityDescription *> result{this};
    // The list is its own work queue: each entity visited appends its direct children, so the
    // result is breadth first. A with children B and C, and D under B, gives A, B, C, D. The index
    // and the size are read afresh on each turn because appending may move the elements.
    for (qsizetype i = 0; i < result.size(); ++i)
        result += result[i]->_subentities;
    return result;
}

QStringList EntityDescription::attributeNames() const
{
    QStringList names;
    for (const auto *attribute : _allAttributes)
        names << attribute->name;
    return names;
}

QStringList EntityDescription::relationshipNames() const
{
    QStringList names;
    for (const auto *relationship : _allRelationships)
        names << relationship->name;
    return names;
}

QStringList EntityDescription::propertyNames() const
{
    // Relationship positions are shifted here: with three attributes, the relationship at index 0
    // of relationships() is at 3 in this list.
    return attributeNames() + relationshipNames();
}

const AttributeDescription *EntityDescription::attributeNamed(const QString &name) const
{
    const int index = attributeIndex(name);
    return index < 0 ? nullptr : _allAttributes[index];
}

const RelationshipDescription *EntityDescription::relationshipNamed(const QString &name) const
{
    const int index = relationshipIndex(name);
    return index < 0 ? nullptr : _allRelationships[index];
}

QList<const RelationshipDescription *>
EntityDescription::relationshipsWithDestinationEntity(const EntityDescription *entity) const
{
    QList<const RelationshipDescription *> result;
    // The test runs from the given entity upwards. A relationship to a parent entity is found for
    // its child, but one to the child is not found for the parent. A null entity yields an empty
    // list.
    for (const auto *relationship : _allRelationships)
        if (entity && entity->isKindOfEntity(relationship->destinationEntity))
            result << relationship;
    return result;
}

EntityDescription &EntityDescription::setClassName(const QString &className)
{
    _className = className;
    return *this;
}

EntityDescription &EntityDescription::setAbstract(bool abstract)
{
    _abstract = abstract;
    return *this;
}

AttributeDescription &EntityDescription::addAttribute(const QString &name, AttributeType type)
{
    AttributeDescription &attribute = _ownAttributes.emplace_back();
    attribute.name = name;
    attribute.type = type;
    return attribute;
}

RelationshipDescription &EntityDescription::addToOne(const QString &name, const QString &destination,
                                                     const QString &inverse)
{
    // Destination and inverse are kept as names only, so entities that refer to each other can be
    // declared in either order.
    RelationshipDescription &relationship = _ownRelationships.emplace_back();
    relationship.name = name;
    relationship.destinationEntityName = destination;
    relationship.inverseName = inverse;
    return relationship;
}

RelationshipDescription &EntityDescription::addToMany(const QString &name, const QString &destination,
                                                      const QString &inverse, bool ordered)
{
    // This must stay a reference: the flags are set on the stored element, and a copy would lose
    // them.
    RelationshipDescription &relationship = addToOne(name, destination, inverse);
    relationship.toMany = true;
    relationship.ordered = ordered;
    return relationship;
}

EntityDescription &EntityDescription::addCompoundIndex(const QStringList &propertyNames)
{
    _compoundIndexes << propertyNames;
    return *this;
}

} // namespace platform
