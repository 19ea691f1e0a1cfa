/*
 * Builds a schema from declared entities and checks it before use. Declarations arrive through
 * addEntity with other entities given by name; finish turns the names into pointers, working from
 * parents to inherited property lists, then to relationship ends and indexes. Each phase relies on
 * the ones before it, and the first failure ends the run and is remembered. The entity lookups and
 * versionHash read the list that finish fills, so they give full answers only after it has
 * succeeded. The hash is compared with a store's metadata to tell whether both describe the same
 * layout.
 */
#include "Platform/Store/ManagedObjectModel.h"

#include "Platform/Store/PersistentStore.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace platform {

EntityDescription &ManagedObjectModel::addEntity(const QString &name, const QString &className, const QString &parent)
{
    // The caller completes the entity through the returned reference. The parent stays a name
    // until finish, so a child may be declared before its parent. Entities must be added before
    // finish succeeds, because later calls of it return at once and would not take them in.
    EntityDescription &entity = _entities.emplace_back(EntityDescription());
    entity._name = name;
    entity._className = className;
    entity._superentityName = parent;
    entity._model = this;
    return entity;
}

bool ManagedObjectModel::isPlainIdentifier(const QString &name)
{
    // A name starts with an ASCII letter and goes on with letters, digits or underscores. The
    // prefix test ignores case: "z_order" is refused, "zoom" passes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    // Names beginning with "Z_" are the store's own columns and tables.
    return plain.match(name).hasMatch() && !name.startsWith(QLatin1String("Z_"), Qt::CaseInsensitive);
}

bool ManagedObjectModel::fail(Error *error, const QString &message)
{
    // The error is kept as well as reported, because finish stops halfway and leaves its lists
    // partly filled.
    _finishError = Error::withDescription(Error::CocoaDomain, 1550, message);
    return setError(error, _finishError);
}

bool ManagedObjectModel::finish(Error *error)
{
    if (_finished)
        return true;
    // A failed run is not tried again: parents may already list their subentities, and a second
    // pass would append them twice. The first error is reported again instead.
    if (_finishError)
        return setError(error, _finishError);
    // Keyed by lower-case name, so "Item" and "item" count as the same entity declared twice.
    QHash<QString, EntityDescription *> byName;
    for (EntityDescription &entity : _entities) {
        if (!isPlainIdentifier(entity._name))
            return fail(error, QStringLiteral("Entity name \"%1\" is not a plain identifier").arg(entity._name));
        if (byName.contains(entity._name.toLower()))
            return fail(error, QStringLiteral("Entity \"%1\" is declared twice").arg(entity._name));
        byName.insert(entity._name.toLower(), &entity);
    }
    // References must match the declared spelling exactly: with an entity "Item", a reference to
    // "item" finds nothing.
    auto find = [&](const QString &name) -> EntityDescription * {
        EntityDescription *entity = byName.value(name.toLower());
        return entity && entity->_name == name ? entity : nullptr;
    };
    for (EntityDescription &entity : _entities) {
        if (entity._superentityName.isEmpty())
            continue;
        EntityDescription *parent = find(entity._superentityName);
        if (!parent)
            return fail(error, QStringLiteral("Entity \"%1\" names an unknown parent \"%2\"")
                                   .arg(entity._name, entity._superentityName));
        entity._superentity = parent;
        parent->_subentities << &entity;
        // Links are added one at a time, so a cycle shows up at the link that closes it. With A
        // under B and B under A, linking A passes; linking B walks up from A to B and fails. This
        // has to come before the steps below, which follow parents upwards and would not end on a
        // cycle.
        for (const EntityDescription *up = parent; up; up = up->_superentity)
            if (up == &entity)
                return fail(error, QStringLiteral("Entity \"%1\" descends from itself").arg(entity._name));
    }
    // Entities in order of declaration with parents before children, so inherited properties come first.
    QList<EntityDescription *> ordered;
    // Places the parent first, whatever the declaration order: Child, Parent, Other becomes
    // Parent, Child, Other. An entity already placed as someone's parent is skipped when its own
    // turn comes.
    std::function<void(EntityDescription *)> visit = [&](EntityDescription *entity) {
        if (ordered.contains(entity))
            return;
        if (entity->_superentity)
            visit(const_cast<EntityDescription *>(entity->_superentity));
        ordered << entity;
    };
    for (EntityDescription &entity : _entities)
        visit(&entity);

    QHash<const EntityDescription *, int> nextId;
    for (EntityDescription *entity : ordered) {
        entity->_allAttributes.clear();
        entity->_allRelationships.clear();
        if (entity->_superentity) {
            // The parent's lists are complete by now because it was visited earlier. The pointers
            // are copied, not the descriptions, so an inherited property is the same object in
            // parent and child.
            entity->_allAttributes = entity->_superentity->_allAttributes;
            entity->_allRelationships = entity->_superentity->_allRelationships;
        }
        for (AttributeDescription &attribute : entity->_ownAttributes) {
            attribute.entity = entity;
            entity->_allAttributes << &attribute;
        }
        for (RelationshipDescription &relationship : entity->_ownRelationships) {
            relationship.entity = entity;
            entity->_allRelationships << &relationship;
        }
        // Shared by attributes and relationships, inherited ones included, so a child can neither
        // redeclare a parent's property nor use one name for both kinds. Case is ignored.
        QSet<QString> names;
        for (const AttributeDescription *attribute : entity->_allAttributes) {
            if (!isPlainIdentifier(attribute->name))
                return fail(error, QStringLiteral("Attribute name \"%1\" of \"%2\" is not a plain identifier")
                                       .arg(attribute->name, entity->_name));
            if (names.contains(attribute->name.toLower()))
                return fail(error, QStringLiteral("Property \"%1\" of \"%2\" is declared twice")
                                       .arg(attribute->name, entity->_name));
            names.insert(attribute->name.toLower());
            // The size before the insertion equals the attribute's position in _allAttributes, as
            // duplicates were refused above. Inherited attributes come first, so they have the
            // same index in parent and child.
            entity->_attributeIndex.insert(attribute->name, int(entity->_attributeIndex.size()));
        }
        for (const RelationshipDescription *relationship : entity->_allRelationships) {
            if (!isPlainIdentifier(relationship->name))
                return fail(error, QStringLiteral("Relationship name \"%1\" of \"%2\" is not a plain identifier")
                                       .arg(relationship->name, entity->_name));
            if (names.contains(relationship->name.toLower()))
                return fail(error, QStringLiteral("Property \"%1\" of \"%2\" is declared twice")
                                       .arg(relationship->name, entity->_name));
            names.insert(relationship->name.toLower());
            entity->_relationshipIndex.insert(relationship->name, int(entity->_relationshipIndex.size()));
        }
        const EntityDescription *root = entity->rootEntity();
        // Numbers start at 1 in each hierarchy, and the root gets 1 since it comes before its
        // descendants. With B under A and a separate root C, the numbers are A 1, B 2, C 1.
        // Declaring another entity earlier in a hierarchy can shift the numbers after it.
        entity->_entityId = ++nextId[root];
        _entityList << entity;
    }
    // One table holds a hierarchy: a column name must mean the same in every entity of it.
    for (const EntityDescription *entity : std::as_const(_entityList)) {
        for (const EntityDescription *other : std::as_const(_entityList)) {
            if (other == entity || other->rootEntity() != entity->rootEntity())
                continue;
            for (const AttributeDescription *attribute : entity->_allAttributes) {
                const AttributeDescription *same = other->attributeNamed(attribute->name);
                // The same pointer means an inherited attribute, which cannot disagree with
                // itself. Siblings may each declare "size" if the types are equal; an integer in
                // one and a string in the other fails.
                if (same && same != attribute && same->type != attribute->type)
                    return fail(error, QStringLiteral("Attribute \"%1\" has two types in the hierarchy of \"%2\"")
                                           .arg(attribute->name, entity->rootEntity()->name()));
                // Looking from the attribute's side is enough, because the outer loops visit each
                // pair of entities in both directions.
                for (const RelationshipDescription *relationship : other->_allRelationships)
                    if (relationship->name.compare(attribute->name, Qt::CaseInsensitive) == 0)
                        return fail(error, QStringLiteral("Property \"%1\" has two meanings in the hierarchy of \"%2\"")
                                               .arg(attribute->name, entity->rootEntity()->name()));
            }
        }
    }
    for (EntityDescription &entity : _entities) {
        // Own relationships suffice: descendants hold pointers to these same descriptions and see
        // the resolved ends too.
        for (RelationshipDescription &relationship : entity._ownRelationships) {
            const EntityDescription *destination = find(relationship.destinationEntityName);
            if (!destination)
                return fail(error, QStringLiteral("Relationship \"%1\" of \"%2\" names an unknown entity \"%3\"")
                                       .arg(relationship.name, entity._name, relationship.destinationEntityName));
            relationship.destinationEntity = destination;
            // The inverse is optional; without a name, inverseRelationship is not set here.
            if (!relationship.inverseName.isEmpty()) {
                const RelationshipDescription *inverse = destination->relationshipNamed(relationship.inverseName);
                if (!inverse)
                    return fail(error, QStringLiteral("Relationship \"%1\" of \"%2\" names an unknown inverse \"%3\"")
                                           .arg(relationship.name, entity._name, relationship.inverseName));
                // Both sides must name each other, and the inverse must lead to this entity or one
                // it descends from. If "author" of Book has the inverse "books" in Person, then
                // "books" must name "author" and point to Book or an ancestor of Book.
                if (inverse->inverseName != relationship.name
                    || (inverse->destinationEntityName != entity._name && !entity.isKindOfEntity(find(inverse->destinationEntityName))))
                    return fail(error, QStringLiteral("Relationships \"%1\" and \"%2\" are not each other's inverse")
                                           .arg(relationship.name, inverse->name));
                relationship.inverseRelationship = inverse;
            }
        }
    }
    for (const EntityDescription &entity : _entities) {
        for (const IndexDescription &declared : entity._indexes) {
            const QStringList &index = declared.attributeNames;
            if (index.isEmpty())
                return fail(error, QStringLiteral("An index of \"%1\" names no property").arg(entity._name));
            for (const QString &name : index) {
                const RelationshipDescription *relationship = entity.relationshipNamed(name);
                // A to-one relationship can be indexed like an attribute; a to-many one is
                // refused.
                if (!entity.attributeNamed(name) && !(relationship && !relationship->toMany))
                    return fail(error, QStringLiteral("An index of \"%1\" names \"%2\", which is no attribute or to-one "
                                                      "relationship")
                                           .arg(entity._name, name));
            }
        }
    }
    // From here on finish returns at once and fetch request templates can no longer be added.
    _finished = true;
    return true;
}

QStringList ManagedObjectModel::entityNames() const
{
    QStringList names;
    for (const auto *entity : _entityList)
        names << entity->name();
    return names;
}

const EntityDescription *ManagedObjectModel::entityNamed(const QString &name) const
{
    // The match is exact, including case. The pointer refers to an entity held by the model and
    // must not outlive it.
    for (const auto *entity : _entityList)
        if (entity->name() == name)
            return entity;
    return nullptr;
}

QByteArray ManagedObjectModel::versionHash() const
{
    QStringList lines;
    for (const EntityDescription *entity : _entityList) {
        // An entity Book without a parent might give "Book,,,title:" plus the type name, then
        // "author->Person/books"; an ordered to-many reads "chapters->Chapter*o/book". Changing
        // this text in any way changes the hash, and stores saved with the old one no longer
        // match. The class name is not part of it.
        QStringList parts{entity->name(), entity->superentity() ? entity->superentity()->name() : QString(),
                          entity->isAbstract() ? QStringLiteral("abstract") : QString()};
        for (const AttributeDescription *attribute : entity->attributes())
            parts << attribute->name + QLatin1Char(':') + AttributeDescription::typeName(attribute->type);
        for (const RelationshipDescription *relationship : entity->relationships())
            parts << QStringLiteral("%1->%2%3%4/%5")
                         .arg(relationship->name, relationship->destinationEntityName,
                              relationship->toMany ? QStringLiteral("*") : QString(),
                              relationship->isOrdered() ? QStringLiteral("o") : QString(), relationship->inverseName);
        // Indexes shape the stored layout too; models without any keep the hash they always had.
        for (const IndexDescription &index : entity->indexes())
            parts << QStringLiteral("index%1(%2)")
                         .arg(index.unique ? QStringLiteral(" unique") : QString(), index.attributeNames.join(QLatin1Char('+')));
        lines << parts.join(QLatin1Char(','));
    }
    // Sorting makes the hash independent of the order of the entities. The order of properties
    // within an entity still counts.
    std::sort(lines.begin(), lines.end());
    return QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool ManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(const QVariantMap &metadata) const
{
    // Metadata without the key yields an empty array, which never equals the 64 hex digits of a
    // hash, so such a store is incompatible.
    return metadata.value(PersistentStore::StoreModelVersionHashKey).toByteArray() == versionHash();
}

void ManagedObjectModel::setFetchRequestTemplate(const FetchRequest &request, const QString &name)
{
    // Late or unnamed templates are dropped without an error. Before finish, a second template of
    // the same name replaces the first.
    if (_finished || name.isEmpty())
        return;
    _fetchRequestTemplates.insert(name, request);
}

std::optional<FetchRequest> ManagedObjectModel::fetchRequestTemplateForName(const QString &name) const
{
    const auto found = _fetchRequestTemplates.constFind(name);
    if (found == _fetchRequestTemplates.cend())
        return std::nullopt;
    // Handed out as a copy, so the caller can set its own limits or sorting without changing the
    // template.
    return *found;
}

} // namespace platform
