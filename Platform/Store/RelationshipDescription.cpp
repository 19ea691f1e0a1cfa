#include "Platform/Store/RelationshipDescription.h"

#include "Platform/Store/EntityDescription.h"

namespace platform {

RelationshipDescription::Storage RelationshipDescription::storage() const
{
    if (!toMany)
        return Storage::ForeignKey;
    if (inverseRelationship && !inverseRelationship->toMany)
        return Storage::InverseForeignKey;
    // A many-to-many pair shares one join table, kept by the side whose entity and name sort first.
    if (inverseRelationship) {
        const auto mine = std::make_pair(entity->name(), name);
        const auto theirs = std::make_pair(inverseRelationship->entity->name(), inverseRelationship->name);
        if (theirs < mine)
            return Storage::InverseJoinTable;
    }
    return Storage::JoinTable;
}

} // namespace platform
