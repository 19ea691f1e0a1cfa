#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

struct AttributeDescription;
class EntityDescription;
class ManagedObjectModel;
struct RelationshipDescription;

// The SQL layout of a model: one table per entity hierarchy, named after the root entity, with
// the columns of every entity in it; join tables for to-many relationships that have no to-one
// inverse. Names come from the model (plain identifiers) and are always quoted.
class StoreSchema
{
public:
    struct Column
    {
        enum class Kind { Attribute, ForeignKey, ForeignKeyEntity, OrderKey };
        QString name;
        Kind kind = Kind::Attribute;
        const AttributeDescription *attribute = nullptr;
        // For foreign keys the relationship itself; for order keys the ordered to-many relationship.
        const RelationshipDescription *relationship = nullptr;
        QString sqlType;
    };
    struct Table
    {
        const EntityDescription *root = nullptr;
        QString name;
        QList<Column> columns; // after Z_PK and Z_ENT
        QHash<QString, int> columnIndex;
    };

    explicit StoreSchema(const ManagedObjectModel *model);

    const QList<Table> &tables() const { return _tables; }
    const Table &table(const EntityDescription *entity) const;
    // The join tables' relationships (the owning side of each).
    const QList<const RelationshipDescription *> &joinRelationships() const { return _joins; }
    QStringList createStatements() const;

    static QString quote(const QString &identifier);
    static QString joinTableName(const RelationshipDescription *owner);
    // Whether the join table of the owning relationship also keeps the order of the other side
    // (both sides ordered): its rows then carry the owner's position in the member's list too.
    static bool joinKeepsInverseOrder(const RelationshipDescription *owner);
    // The name of the index over the columns of a table.
    static QString indexName(const QString &table, const QStringList &columns);
    static QString foreignKeyEntityColumn(const RelationshipDescription *relationship);
    // The column of the destination's table that keeps the order of an ordered to-many member.
    static QString orderColumn(const RelationshipDescription *orderedToMany);
    // The entity ids of the entity (and its subentities) for "Z_ENT IN (...)".
    static QString entityIdList(const EntityDescription *entity, bool includesSubentities);

    // Values as the columns keep them and back.
    static QVariant toSqlValue(const AttributeDescription *attribute, const QVariant &value);
    static QVariant fromSqlValue(const AttributeDescription *attribute, const QVariant &value);

private:
    QList<Table> _tables;
    QHash<const EntityDescription *, int> _tableIndex;
    QList<const RelationshipDescription *> _joins;
};

} // namespace platform
