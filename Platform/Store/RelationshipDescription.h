#pragma once

#include <QString>

namespace platform {

class EntityDescription;

// What deleting the source object does to the objects of the relationship.
enum class DeleteRule {
    NoAction, // nothing: the other side keeps pointing at the deleted object
    Nullify,  // the other side lets go of the deleted object
    Cascade,  // the related objects are deleted as well
    Deny,     // saving fails while the relationship still holds objects
};

// One relationship of an entity: plain data, filled in while the model is built; the model
// resolves the destination and the inverse when it is finished.
struct RelationshipDescription
{
    QString name;
    QString destinationEntityName;
    // The relationship of the destination that points back; empty for none.
    QString inverseName;
    bool toMany = false;
    bool ordered = false;
    bool optional = true;
    DeleteRule deleteRule = DeleteRule::Nullify;
    // For to-many relationships, 0 for no limit.
    int minCount = 0;
    int maxCount = 0;

    // Resolved when the model is finished.
    const EntityDescription *entity = nullptr;
    const EntityDescription *destinationEntity = nullptr;
    const RelationshipDescription *inverseRelationship = nullptr;

    bool isToMany() const { return toMany; }
    bool isOrdered() const { return toMany && ordered; }

    // How a SQL store keeps the relationship.
    enum class Storage {
        ForeignKey,        // a column of the source's table (to-one)
        InverseForeignKey, // the inverse's column in the destination's table (to-many with to-one inverse)
        JoinTable,         // rows of a join table named after this relationship
        InverseJoinTable,  // rows of the inverse's join table, read the other way round
    };
    Storage storage() const;
};

} // namespace platform
