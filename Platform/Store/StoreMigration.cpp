/*
 * Finds the chain of steps from a store's model to the wanted one and runs it on the store's file.
 * path follows model hashes from step to step, and migrateSQLiteFile takes the resulting list,
 * copies the file aside and carries out the steps in order. A step either adds columns to the file
 * in place or dumps the rows, converts them with transform and rewrites the file. The metadata
 * written with each step names the model just reached, so after a later failure the file still
 * matches the last step that succeeded.
 */
#include "Platform/Store/StoreMigration.h"

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/SQLiteStore.h"

#include <QFileInfo>
#include <QSet>

namespace platform {

QList<StoreMigrationStep> StoreMigration::path(const QList<StoreMigrationStep> &steps, const QByteArray &storeHash,
                                               const ManagedObjectModel &model)
{
    // The search allows one step more than the list holds before it gives up. With two steps that
    // lead from A to B and back to A, and a target C, it ends after three and answers with an
    // empty list.
    QList<StoreMigrationStep> way;
    QByteArray hash = storeHash;
    const QByteArray target = model.versionHash();
    // Each step leads on from the model the store is in; a loop of steps ends the search.
    while (hash != target && way.size() <= steps.size()) {
        bool found = false;
        for (const StoreMigrationStep &step : steps) {
            step.sourceModel->finish();
            step.destinationModel->finish();
            if (step.sourceModel->versionHash() == hash) {
                // The first step that starts from the current hash is taken and never
                // reconsidered. If several steps share a source model, their order in the list
                // decides the way.
                way << step;
                hash = step.destinationModel->versionHash();
                found = true;
                break;
            }
        }
        if (!found)
            return {};
    }
    // An empty list has two meanings: the store is already at the target, or no way leads there.
    // Callers that must tell them apart have to compare the hashes themselves.
    return hash == target ? way : QList<StoreMigrationStep>();
}

QString StoreMigration::backupPath(const QString &path, const ManagedObjectModel &sourceModel)
{
    // For "library.sqlite" and a first identifier "v3" the copy is named
    // "library.sqlite.v3.migrationbackup". A model without identifiers is named by the first 12
    // characters of its hash.
    const QString version = sourceModel.versionIdentifiers().isEmpty() ? QString::fromLatin1(sourceModel.versionHash().left(12))
                                                                       : sourceModel.versionIdentifiers().first();
    return QStringLiteral("%1.%2.migrationbackup").arg(path, version);
}

namespace {

// The rows of the old layout as the new model wants them.
SQLiteStore::Dump transform(const SQLiteStore::Dump &source, const StoreMigrationStep &step)
{
    const ManagedObjectModel &to = *step.destinationModel;
    // This turns the step's renames round. If the destination "Track" takes its rows from "Song",
    // the map leads from "Song" to "Track"; an entity without a rename leads to itself. Old
    // entities that are not in the map lose their rows.
    QHash<QString, QString> destinationOf; // source entity name -> destination entity name
    for (const EntityDescription *entity : to.entities())
        destinationOf.insert(step.renamedEntities.value(entity->name(), entity->name()), entity->name());

    SQLiteStore::Dump result;
    // Entities of one inheritance tree share a table and its keys, so a row is identified by the
    // root's name together with the pk.
    QSet<QPair<QString, qint64>> kept; // (destination root name, pk)
    for (const SQLiteStore::Dump::Row &row : source.rows) {
        const QString name = destinationOf.value(row.entityName);
        const EntityDescription *entity = name.isEmpty() ? nullptr : to.entityNamed(name);
        if (!entity)
            continue;
        SQLiteStore::Dump::Row out;
        out.entityName = name;
        out.pk = row.pk;
        for (const AttributeDescription *attribute : entity->attributes()) {
            bool ok = false;
            // The old value is kept if it converts to the new attribute's type and is not empty.
            // In the other cases the default applies, itself coerced to that type.
            const QVariant value = row.values.contains(attribute->name) ? attribute->coerce(row.values.value(attribute->name), &ok)
                                                                        : QVariant();
            out.values.insert(attribute->name, ok && value.isValid() ? value : attribute->coerce(attribute->defaultValue));
        }
        // A link is carried over if the new entity still has a to-one relationship of that name.
        // Its target is renamed here, but whether the target row survives is not known yet.
        for (auto it = row.toOne.cbegin(); it != row.toOne.cend(); ++it)
            if (const RelationshipDescription *relationship = entity->relationshipNamed(it.key()); relationship && !relationship->toMany)
                out.toOne.insert(it.key(), {destinationOf.value(it.value().first), it.value().second});
        // The mapping gets the old values and a copy of the inferred new ones, so it needs to set
        // only what differs. A refused object skips the lines below and is therefore not recorded
        // as kept.
        if (const auto mapping = step.entityMappings.value(name)) {
            QVariantMap values = out.values;
            if (!mapping(row.values, values))
                continue;
            out.values = values;
        }
        kept.insert({entity->rootEntity()->name(), out.pk});
        result.rows << out;
    }
    auto isKept = [&](const QString &entityName, qint64 pk) {
        const EntityDescription *entity = to.entityNamed(entityName);
        return entity && kept.contains({entity->rootEntity()->name(), pk});
    };
    // Links are checked in a second pass, because a row may point to one that comes later in the
    // dump or that a mapping dropped. Links to lost rows are removed, so no foreign key points to
    // nothing.
    for (SQLiteStore::Dump::Row &row : result.rows)
        for (auto it = row.toOne.begin(); it != row.toOne.end();)
            it = isKept(it.value().first, it.value().second) ? std::next(it) : row.toOne.erase(it);
    // Join keys have the form "Entity.relationship". With "Song" renamed to "Track", the rows of
    // "Song.tags" move to "Track.tags".
    for (auto it = source.joins.cbegin(); it != source.joins.cend(); ++it) {
        const QString owner = it.key().section(QLatin1Char('.'), 0, 0);
        const QString relationshipName = it.key().section(QLatin1Char('.'), 1);
        const QString ownerName = destinationOf.value(owner);
        const EntityDescription *ownerEntity = ownerName.isEmpty() ? nullptr : to.entityNamed(ownerName);
        if (!ownerEntity || !ownerEntity->relationshipNamed(relationshipName))
            continue;
        auto &rows = result.joins[ownerName + QLatin1Char('.') + relationshipName];
        for (SQLiteStore::Dump::JoinRow row : it.value()) {
            row.destinationEntity = destinationOf.value(row.destinationEntity);
            // A join row needs both of its ends; if either object was dropped, the pair goes too.
            if (kept.contains({ownerEntity->rootEntity()->name(), row.source}) && isKept(row.destinationEntity, row.destination))
                rows << row;
        }
    }
    // Order keys follow the owner's new name; the part after the first dot is passed on unchanged.
    for (auto it = source.orderKeys.cbegin(); it != source.orderKeys.cend(); ++it) {
        const QString owner = destinationOf.value(it.key().section(QLatin1Char('.'), 0, 0));
        if (!owner.isEmpty())
            result.orderKeys.insert(owner + QLatin1Char('.') + it.key().section(QLatin1Char('.'), 1), it.value());
    }
    return result;
}

} // namespace

bool StoreMigration::migrateSQLiteFile(const QString &path, const QList<StoreMigrationStep> &steps, Error *error)
{
    // With no steps there is nothing to do, and no backup is made either.
    if (steps.isEmpty())
        return true;
    // The copy comes before the first change, and a failure to make it stops the migration with
    // the file untouched. It is named after the first step's source model, the version it
    // contains.
    if (!SQLiteStore::copyDatabase(path, backupPath(path, *steps.first().sourceModel), error))
        return false;
    for (const StoreMigrationStep &step : steps) {
        Error failure;
        // The metadata is read anew for each step, since the step before has written its own.
        // Other entries are carried along, while the hash and the identifiers are replaced below.
        QVariantMap metadata = SQLiteStore::metadataForFile(path, &failure);
        auto unreadable = [&] {
            return setError(error, Error(Error::CocoaDomain, ValidationError::MigrationError,
                                         {{Error::LocalizedDescriptionKey, QStringLiteral("The store could not be read for its migration")},
                                          {Error::FilePathKey, path},
                                          {Error::UnderlyingErrorKey, failure.toVariant()}}));
        };
        if (failure)
            return unreadable();
        metadata.insert(PersistentStore::StoreModelVersionHashKey, step.destinationModel->versionHash());
        metadata.insert(PersistentStore::StoreModelVersionIdentifiersKey, step.destinationModel->versionIdentifiers());
        // The failure is captured by reference, so the error carries whatever the last store call
        // put there. A completion that answers false sets no failure, hence the switch for leaving
        // out the cause.
        auto failed = [&](bool withCause) {
            QVariantMap info{{Error::LocalizedDescriptionKey, QStringLiteral("The store could not be migrated")}, {Error::FilePathKey, path}};
            if (withCause)
                info.insert(Error::UnderlyingErrorKey, failure.toVariant());
            return setError(error, Error(Error::CocoaDomain, ValidationError::MigrationError, info));
        };
        // A step that only adds empty columns changes the file in place: copying every row into a
        // new layout takes a large store many seconds and more memory than the store itself.
        const bool inPlace = step.entityMappings.isEmpty() && step.renamedEntities.isEmpty()
                             && (!step.completion || !step.completionEntities.isEmpty());
        // An empty list of columns, whether the step is unfit for working in place or nothing was
        // found to add, leads to the full rewrite below. A completion without named entities also
        // rules out working in place, as it may read any row.
        const auto columns = inPlace ? SQLiteStore::addedColumns(step.sourceModel.get(), step.destinationModel.get())
                                     : QList<std::pair<QString, QString>>{};
        if (!columns.isEmpty()) {
            SQLiteStore::Dump filled;
            if (step.completion) {
                if (!SQLiteStore::dumpFile(path, step.sourceModel.get(), filled, &failure, step.completionEntities))
                    return unreadable();
                if (!step.completion(filled))
                    return failed(false);
            }
            // The filled rows are passed on only when a completion has worked on them; without one
            // the new columns are simply added.
            if (!SQLiteStore::addColumnsToFile(path, step.destinationModel.get(), columns, metadata, &failure,
                                               step.completion ? &filled : nullptr))
                return failed(true);
            continue;
        }
        SQLiteStore::Dump dump;
        if (!SQLiteStore::dumpFile(path, step.sourceModel.get(), dump, &failure))
            return unreadable();
        SQLiteStore::Dump migrated = transform(dump, step);
        // The completion runs on the converted rows before anything is written, so a refusal
        // leaves the file as the previous step left it.
        if (step.completion && !step.completion(migrated))
            return failed(false);
        if (!SQLiteStore::rewriteFile(path, step.destinationModel.get(), migrated, metadata, &failure))
            return failed(true);
    }
    return true;
}

} // namespace platform
