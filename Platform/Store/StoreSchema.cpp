/*
 * Derives the tables, columns and indexes of a database from an object model, and converts
 * attribute values to and from what its columns hold. The constructor gives each root entity one
 * table shared with its subentities, and notes the relationships that need a join table.
 * createStatements then writes that layout out as SQL, using the static naming functions, which
 * queries must also use to reach the same columns and tables. toSqlValue and fromSqlValue are a
 * pair: a change to the stored form in one needs the matching change in the other.
 */
#include "Platform/Store/StoreSchema.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Store/ManagedObjectModel.h"

#include <QDataStream>
#include <QIODevice>

namespace platform {

namespace {

// Chooses the declared column type, which has to agree with what toSqlValue produces: dates are
// REAL because they are stored as seconds, and booleans INTEGER because they are stored as 0 or 1.
QString sqlType(const AttributeDescription *attribute)
{
    switch (attribute->type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Date:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

} // namespace

StoreSchema::StoreSchema(const ManagedObjectModel *model)
{
    for (const EntityDescription *entity : model->entities()) {
        // Subentities get no table; their columns are added to the table of their root.
        if (entity->superentity())
            continue;
        Table table;
        // The schema keeps pointers to entities, attributes and relationships of the model, so the
        // model must outlive it.
        table.root = entity;
        table.name = entity->name();
        auto add = [&](Column column) {
            // A name gets one column per table. If two sibling subentities both have an attribute
            // "length", they share the column, and the first one met decides its type.
            if (table.columnIndex.contains(column.name))
                return;
            // The index is taken before the column is appended, when the size is still the
            // position the column is about to get.
            table.columnIndex.insert(column.name, int(table.columns.size()));
            table.columns << std::move(column);
        };
        for (const EntityDescription *member : entity->selfAndSubentities()) {
            for (const AttributeDescription *attribute : member->attributes())
                add({attribute->name, Column::Kind::Attribute, attribute, nullptr, sqlType(attribute)});
            for (const RelationshipDescription *relationship : member->relationships()) {
                // To-many relationships have no column here: they are kept in the members' table
                // or in a join table.
                if (relationship->toMany)
                    continue;
                add({relationship->name, Column::Kind::ForeignKey, nullptr, relationship, QStringLiteral("INTEGER")});
                // The key alone does not tell which entity of the destination's tree the row
                // belongs to. If the destination has subentities, a second column is added for
                // that.
                if (!relationship->destinationEntity->subentities().isEmpty())
                    add({foreignKeyEntityColumn(relationship), Column::Kind::ForeignKeyEntity, nullptr, relationship,
                         QStringLiteral("INTEGER")});
            }
        }
        // Order columns of ordered to-many relationships whose members live in this table.
        for (const EntityDescription *owner : model->entities())
            for (const RelationshipDescription *relationship : owner->relationships())
                if (relationship->entity == owner && relationship->isOrdered()
                    && relationship->storage() == RelationshipDescription::Storage::InverseForeignKey
                    && relationship->destinationEntity->rootEntity() == entity)
                    add({orderColumn(relationship), Column::Kind::OrderKey, nullptr, relationship,
                         QStringLiteral("INTEGER")});
        _tableIndex.insert(entity, int(_tables.size()));
        _tables << std::move(table);
    }
    // A relationship is taken at the entity that declares it, so one that subentities list as well
    // does not yield a second join table.
    for (const EntityDescription *entity : model->entities())
        for (const RelationshipDescription *relationship : entity->relationships())
            if (relationship->entity == entity && relationship->storage() == RelationshipDescription::Storage::JoinTable)
                _joins << relationship;
}

const StoreSchema::Table &StoreSchema::table(const EntityDescription *entity) const
{
    // The lookup goes by the root entity's pointer, not by its name. The entity must come from the
    // very model the schema was built from, even if another model has one of the same name.
    return _tables[_tableIndex.value(entity->rootEntity())];
}

QStringList StoreSchema::createStatements() const
{
    QStringList statements;
    for (const Table &table : _tables) {
        // These three columns start every entity table. SQLite treats an INTEGER PRIMARY KEY as
        // the row id itself, so finding a row by Z_PK needs no further index.
        QStringList columns{QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER NOT NULL"),
                            QStringLiteral("Z_OPT INTEGER")};
        for (const Column &column : table.columns)
            columns << quote(column.name) + QLatin1Char(' ') + column.sqlType;
        // Names are passed to arg together, which fills the places in one pass: a name that itself
        // contains "%2" is not taken for a placeholder.
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quote(table.name), columns.join(QStringLiteral(", ")));
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (Z_ENT)")
                          .arg(quote(QStringLiteral("Z_%1_Z_ENT").arg(table.name)), quote(table.name));
        for (const Column &column : table.columns) {
            // Foreign keys are indexed even when the model does not ask for it, so that the rows
            // pointing to an object are found without scanning the table. Attributes are indexed
            // on request.
            const bool indexed = (column.kind == Column::Kind::Attribute && column.attribute->indexed)
                                 || column.kind == Column::Kind::ForeignKey;
            if (indexed)
                statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                  .arg(quote(QStringLiteral("Z_%1_%2").arg(table.name, column.name)), quote(table.name),
                                       quote(column.name));
        }
        for (const EntityDescription *entity : table.root->selfAndSubentities())
            for (const QStringList &index : entity->compoundIndexes()) {
                QStringList columns;
                // The names in a compound index must be columns of this table. An index over
                // "artist" and "title" in the table "Song" is called "Z_Song_artist_title".
                for (const QString &name : index)
                    columns << quote(name);
                statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                  .arg(quote(QStringLiteral("Z_%1_%2").arg(table.name, index.join(QLatin1Char('_')))),
                                       quote(table.name), columns.join(QStringLiteral(", ")));
            }
    }
    // Join tables refer to the tables of the root entities, since the rows of subentities are
    // stored there as well.
    for (const RelationshipDescription *relationship : _joins) {
        const QString name = joinTableName(relationship);
        const QString source = quote(relationship->entity->rootEntity()->name());
        const QString destination = quote(relationship->destinationEntity->rootEntity()->name());
        // Deferred references are checked at commit, so within a transaction join rows may be
        // written before the objects they point to. Deleting an object at either end removes its
        // join rows. SQLite does both only on connections where foreign keys are switched on.
        statements << QStringLiteral("CREATE TABLE %1 (Z_SRC INTEGER NOT NULL REFERENCES %2(Z_PK) ON DELETE CASCADE "
                                     "DEFERRABLE INITIALLY DEFERRED, Z_DST INTEGER NOT NULL REFERENCES %3(Z_PK) ON "
                                     "DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, Z_DST_ENT INTEGER, Z_ORDER INTEGER)")
                          .arg(quote(name), source, destination);
        // One index for each end lets the relationship be followed from the source and from the
        // destination.
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (Z_SRC)").arg(quote(name + QStringLiteral("_SRC")), quote(name));
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (Z_DST)").arg(quote(name + QStringLiteral("_DST")), quote(name));
    }
    return statements;
}

QString StoreSchema::quote(const QString &identifier)
{
    // Inner quotes are doubled, as SQL requires: a"b becomes "a""b". The result already has its
    // outer quotes, so an identifier must pass through here once.
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString StoreSchema::joinTableName(const RelationshipDescription *owner)
{
    // The name comes from the side that owns the join table, such as "Z_JOIN_Playlist_songs".
    // Passing the inverse relationship would give a different name.
    return QStringLiteral("Z_JOIN_%1_%2").arg(owner->entity->name(), owner->name);
}

QString StoreSchema::foreignKeyEntityColumn(const RelationshipDescription *relationship)
{
    return QStringLiteral("Z_ENT_%1").arg(relationship->name);
}

QString StoreSchema::orderColumn(const RelationshipDescription *orderedToMany)
{
    // The owner's entity is part of the name because the column lies in the members' table, where
    // ordered relationships of the same name from several owners can meet.
    return QStringLiteral("Z_FOK_%1_%2").arg(orderedToMany->entity->name(), orderedToMany->name);
}

QString StoreSchema::entityIdList(const EntityDescription *entity, bool includesSubentities)
{
    // Gives a text such as "3,4,5" to be placed in a query. The ids are numbers, so they need no
    // quoting.
    QStringList ids;
    const auto entities = includesSubentities ? entity->selfAndSubentities() : QList<const EntityDescription *>{entity};
    for (const EntityDescription *member : entities)
        ids << QString::number(member->entityId());
    return ids.join(QLatin1Char(','));
}

QVariant StoreSchema::toSqlValue(const AttributeDescription *attribute, const QVariant &value)
{
    // A missing value stays an empty variant whatever the type; without this check the conversions
    // below would turn it into 0 or an empty text.
    if (!value.isValid())
        return {};
    switch (attribute->type) {
    case AttributeType::Date:
        return value.value<Date>().timeIntervalSinceReferenceDate();
    case AttributeType::Boolean:
        return qint64(value.toBool() ? 1 : 0);
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return qint64(value.toLongLong());
    case AttributeType::Double:
    case AttributeType::Float:
        return value.toDouble();
    case AttributeType::String:
        return value.toString();
    case AttributeType::Binary:
        return value.toByteArray();
    case AttributeType::Transformable: {
        // An attribute that names a transformer relies on it alone. If none is registered under
        // that name, the value becomes empty instead of being written in the stream format, which
        // the transformer could not read back.
        if (!attribute->valueTransformerName.isEmpty()) {
            if (auto transformer = ValueTransformer::valueTransformerForName(attribute->valueTransformerName))
                return transformer->transformedValue(value).toByteArray();
            return {};
        }
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The stream version is fixed so that stored bytes do not change their format with a newer
        // Qt. It must equal the version set in fromSqlValue.
        stream.setVersion(QDataStream::Qt_6_4);
        stream << value;
        return data;
    }
    }
    return {};
}

QVariant StoreSchema::fromSqlValue(const AttributeDescription *attribute, const QVariant &value)
{
    // A database NULL may arrive as a valid variant that is null, so both states are checked and
    // become an empty value.
    if (!value.isValid() || value.isNull())
        return {};
    switch (attribute->type) {
    case AttributeType::Date:
        return QVariant::fromValue(Date(value.toDouble()));
    case AttributeType::Boolean:
        return value.toLongLong() != 0;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
        // The narrower integers come back as int and the 64-bit ones as qint64, so the type of the
        // variant follows the attribute and not the column, which is INTEGER for all three.
        return int(value.toLongLong());
    case AttributeType::Integer64:
        return qint64(value.toLongLong());
    case AttributeType::Double:
        return value.toDouble();
    case AttributeType::Float:
        return float(value.toDouble());
    case AttributeType::String:
        return value.toString();
    case AttributeType::Binary:
        return value.toByteArray();
    case AttributeType::Transformable: {
        const QByteArray data = value.toByteArray();
        if (!attribute->valueTransformerName.isEmpty()) {
            auto transformer = ValueTransformer::valueTransformerForName(attribute->valueTransformerName);
            // A transformer that works in one direction cannot restore the value, so the attribute
            // reads as empty, as it does when the transformer is not registered.
            if (!transformer || !transformer->allowsReverseTransformation())
                return {};
            return transformer->reverseTransformedValue(data);
        }
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_6_4);
        QVariant result;
        stream >> result;
        // Bytes that are cut short or damaged leave the stream in an error state; the value then
        // reads as empty, not as a half-read result.
        return stream.status() == QDataStream::Ok ? result : QVariant();
    }
    }
    return {};
}

} // namespace platform
