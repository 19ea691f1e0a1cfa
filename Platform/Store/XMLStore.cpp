/*
 * Keeps a whole object store in memory and, for the XML store type, mirrors it in one XML file.
 * load() fills the tables from the file or starts a new store, and the fetch and load methods then
 * answer from memory alone. Records sit in one table per root entity, keyed by primary key, and
 * hold references to other records as entity and key pairs. save() changes the tables, then
 * rewrites the complete file, and puts the tables back if that fails. Two further functions read
 * or replace the metadata of a file without loading its objects.
 */
#include "Platform/Store/XMLStore.h"

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/StoreSchema.h"
#include "Platform/Foundation/XMLParser.h"

#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace platform {

namespace {

const QString rootElement = QStringLiteral("store");

Error fileError(qint64 code, const QString &message, const QString &path)
{
    return Error(Error::CocoaDomain, code, {{Error::LocalizedDescriptionKey, message}, {Error::FilePathKey, path}});
}

Error notAStore(const QString &reason, const QString &path)
{
    return fileError(ValidationError::PersistentStoreInvalidTypeError,
                     QStringLiteral("The file is not an XML store: %1").arg(reason), path);
}

// QXmlStreamReader replaces the entities a file declares with no bound across references, and
// leaves references to external ones out without a word; a store never declares any, and a
// file that does is measured before it is read.
QString entityProblem(const QByteArray &text)
{
    // An empty result means the text passed, so callers test the returned string and not a flag.
    XMLParser::Failure failure;
    if (XMLParser::checkEntities(text, &failure))
        return {};
    return QStringLiteral("%1 at line %2").arg(failure.message, QString::number(failure.line));
}

// One attribute value as text with a kind letter: i(nteger), d(ouble), s(tring), b(ase64 data).
std::pair<QString, QString> encodeValue(const AttributeDescription *attribute, const QVariant &value)
{
    // The value takes its column form first, so the kind letter follows the stored type and not
    // the declared attribute type. decodeValue() reverses both steps.
    const QVariant stored = StoreSchema::toSqlValue(attribute, value);
    switch (stored.metaType().id()) {
    case QMetaType::LongLong:
        return {QStringLiteral("i"), QString::number(stored.toLongLong())};
    case QMetaType::Double:
        // 17 significant digits are enough to read back the identical double; 0.1 is written as
        // 0.10000000000000001.
        return {QStringLiteral("d"), QString::number(stored.toDouble(), 'g', 17)};
    case QMetaType::QByteArray:
        return {QStringLiteral("b"), QString::fromLatin1(stored.toByteArray().toBase64())};
    default:
        return {QStringLiteral("s"), stored.toString()};
    }
}

// The kind letter picks the parser, and a letter other than i, d or b is read as text. The
// attribute then turns the column form back into its own value type.
QVariant decodeValue(const AttributeDescription *attribute, const QString &kind, const QString &text)
{
    QVariant stored;
    if (kind == QLatin1String("i"))
        stored = text.toLongLong();
    else if (kind == QLatin1String("d"))
        stored = text.toDouble();
    else if (kind == QLatin1String("b"))
        stored = QByteArray::fromBase64(text.toLatin1());
    else
        stored = text;
    return StoreSchema::fromSqlValue(attribute, stored);
}

} // namespace

XMLStore::XMLStore(const QString &type, PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model,
                   const QUrl &url, const QVariantMap &options)
    : PersistentStore(type, coordinator, model, url, options)
{
}

XMLStore::~XMLStore() = default;

// An existing XML file is read and its metadata checked against the model. Without a file, a
// read-only XML store fails, since it may not create one. In the remaining cases a new store
// begins with empty tables.
bool XMLStore::load(Error *error)
{
    _readOnly = _options.value(ReadOnlyOption).toBool();
    const QString path = _url.toLocalFile();
    if (_type == XMLStoreType && QFileInfo::exists(path)) {
        if (!readFile(error))
            return false;
        if (!_model->isConfigurationCompatibleWithStoreMetadata(_metadata))
            return setError(error, fileError(ValidationError::PersistentStoreIncompatibleVersionHashError,
                                             QStringLiteral("The model used to open the store is incompatible with the "
                                                            "one used to create the store"),
                                             path));
        return true;
    }
    if (_type == XMLStoreType && _readOnly)
        return setError(error, fileError(ValidationError::FileReadNoSuchFileError,
                                         QStringLiteral("The store file does not exist"), path));
    // Only a new store gets an identifier here; an opened one keeps the one that came with its
    // metadata.
    _metadata.insert(StoreUUIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // A new XML store is written at once, so the file exists with its metadata before the first
    // save.
    if (_type == XMLStoreType)
        return writeFile(error);
    return true;
}

// Walks the document once as a stream. The current record and relationship are remembered between
// elements, because attributes and members are only meaningful inside their object.
bool XMLStore::readFile(Error *error)
{
    const QString path = _url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, fileError(ValidationError::FileReadNoSuchFileError, file.errorString(), path));
    const QByteArray text = file.readAll();
    if (const QString problem = entityProblem(text); !problem.isEmpty())
        return setError(error, notAStore(problem, path));
    QXmlStreamReader xml(text);
    QHash<QString, const EntityDescription *> entities;
    for (const EntityDescription *entity : _model->entities())
        entities.insert(entity->name(), entity);
    Record *record = nullptr;
    const RelationshipDescription *relationship = nullptr;
    int relationshipIndex = -1;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Closing a relationship clears it, so a member element outside one is ignored and not
        // added to the previous relationship.
        if (xml.isEndElement() && xml.name() == QLatin1String("relationship"))
            relationship = nullptr;
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        const auto name = xml.name();
        if (name == rootElement) {
            sawRoot = true;
        } else if (name == QLatin1String("metadata")) {
            _metadata = QCborValue::fromCbor(QByteArray::fromBase64(xml.readElementText().toLatin1())).toVariant().toMap();
        } else if (name == QLatin1String("object")) {
            const EntityDescription *entity = entities.value(attributes.value(QLatin1String("entity")).toString());
            const qint64 pk = attributes.value(QLatin1String("pk")).toLongLong();
            // The record is cleared before the check, so an object with an unknown entity or a key
            // below 1 is skipped together with its attributes and relationships, which all require
            // a record.
            record = nullptr;
            if (!entity || pk <= 0)
                continue;
            // The pointer taken from this reference stays usable until the next object element,
            // the only place in the loop that adds to the tables. A repeated key within a
            // hierarchy starts the same record afresh.
            Record &added = _tables[entity->rootEntity()][pk];
            added.entity = entity;
            // Slots are sized from the record's own entity and addressed by that entity's indexes,
            // so the three lists must keep these lengths. An attribute the file leaves out stays
            // an invalid variant.
            added.attributes.assign(size_t(entity->attributes().size()), QVariant());
            added.toOne.assign(size_t(entity->relationships().size()), StoreRowRef());
            added.toMany.assign(size_t(entity->relationships().size()), {});
            // Keys are counted per hierarchy, not per entity. After reading keys 3 and 7 under one
            // root the counter is 7, and the next new object there gets 8.
            _maxPk[entity->rootEntity()] = std::max(_maxPk.value(entity->rootEntity()), pk);
            record = &added;
        } else if (name == QLatin1String("attribute") && record) {
            const int index = record->entity->attributeIndex(attributes.value(QLatin1String("name")).toString());
            const QString kind = attributes.value(QLatin1String("kind")).toString();
            const QString text = xml.readElementText();
            if (index >= 0)
                record->attributes[size_t(index)] = decodeValue(record->entity->attributes()[index], kind, text);
        } else if (name == QLatin1String("relationship") && record) {
            relationshipIndex = record->entity->relationshipIndex(attributes.value(QLatin1String("name")).toString());
            relationship = relationshipIndex >= 0 ? record->entity->relationships()[relationshipIndex] : nullptr;
        } else if (name == QLatin1String("member") && record && relationship) {
            // The target is not looked up, so a member may name an object that comes later in the
            // file.
            StoreRowRef ref{entities.value(attributes.value(QLatin1String("entity")).toString()),
                            attributes.value(QLatin1String("pk")).toLongLong()};
            if (!ref.entity || ref.pk <= 0)
                continue;
            // Members are appended in file order, which preserves the order of the list. A to-one
            // slot holds a single reference, so a later member would replace an earlier one.
            if (relationship->toMany)
                record->toMany[size_t(relationshipIndex)] << ref;
            else
                record->toOne[size_t(relationshipIndex)] = ref;
        }
    }
    if (xml.hasError() || !sawRoot)
        return setError(error, notAStore(xml.errorString(), path));
    return true;
}

// Writes the complete store through QSaveFile, which leaves the earlier file in place until
// commit() succeeds.
bool XMLStore::writeFile(Error *error) const
{
    const QString path = _url.toLocalFile();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return setError(error, fileError(ValidationError::PersistentStoreSaveError, file.errorString(), path));
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(rootElement);
    xml.writeAttribute(QStringLiteral("type"), XMLStoreType);
    // The tag is written without XML attributes, and setMetadataForFile() depends on that, as it
    // searches for the literal "<metadata>". Base64 keeps the binary CBOR free of characters that
    // XML would escape.
    xml.writeTextElement(QStringLiteral("metadata"),
                         QString::fromLatin1(QCborValue::fromVariant(metadataForWriting()).toCbor().toBase64()));
    for (const EntityDescription *entity : _model->entities()) {
        // Tables exist for root entities only. Records of subentities lie in the root's table and
        // are written with it, each under its own entity name.
        if (entity->superentity())
            continue;
        const Table table = _tables.value(entity);
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const Record &record = it.value();
            xml.writeStartElement(QStringLiteral("object"));
            xml.writeAttribute(QStringLiteral("entity"), record.entity->name());
            xml.writeAttribute(QStringLiteral("pk"), QString::number(it.key()));
            for (qsizetype i = 0; i < record.entity->attributes().size(); ++i) {
                const QVariant &value = record.attributes[size_t(i)];
                // Missing values are left out, and readFile() leaves their slots invalid, so they
                // survive the round trip.
                if (!value.isValid())
                    continue;
                const auto [kind, text] = encodeValue(record.entity->attributes()[i], value);
                xml.writeStartElement(QStringLiteral("attribute"));
                xml.writeAttribute(QStringLiteral("name"), record.entity->attributes()[i]->name);
                xml.writeAttribute(QStringLiteral("kind"), kind);
                xml.writeCharacters(text);
                xml.writeEndElement();
            }
            for (qsizetype i = 0; i < record.entity->relationships().size(); ++i) {
                const RelationshipDescription *relationship = record.entity->relationships()[i];
                // A to-one reference is treated as a list of one, so both kinds share the writing
                // code below. An empty list or a null reference produces no element.
                const QList<StoreRowRef> members =
                    relationship->toMany ? record.toMany[size_t(i)] : QList<StoreRowRef>{record.toOne[size_t(i)]};
                if (members.isEmpty() || members.first().isNull())
                    continue;
                xml.writeStartElement(QStringLiteral("relationship"));
                xml.writeAttribute(QStringLiteral("name"), relationship->name);
                for (const StoreRowRef &member : members) {
                    xml.writeEmptyElement(QStringLiteral("member"));
                    xml.writeAttribute(QStringLiteral("entity"), member.entity->name());
                    xml.writeAttribute(QStringLiteral("pk"), QString::number(member.pk));
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // A writer error skips commit(), and the unfinished output is then discarded.
    if (xml.hasError() || !file.commit())
        return setError(error, fileError(ValidationError::PersistentStoreSaveError,
                                         QStringLiteral("Could not write the store file: %1").arg(file.errorString()), path));
    return true;
}

// Marks every attribute as loaded, since a record holds them all. To-many members are not part of
// the row; loadToMany() supplies them.
StoreRow XMLStore::rowOf(qint64 pk, const Record &record) const
{
    StoreRow row;
    row.entity = record.entity;
    row.pk = pk;
    row.attributes = record.attributes;
    row.attributeLoaded.assign(record.attributes.size(), 1);
    row.toOne = record.toOne;
    return row;
}

// Returns all rows in scope and applies neither predicate, sorting nor limit. The flags in the
// result say so: exact holds only without a predicate, and sorted only when no sort was asked for.
bool XMLStore::fetch(const StoreFetch &fetch, StoreFetchResult &result, Error *error)
{
    Q_UNUSED(error)
    const Table &table = _tables[fetch.entity->rootEntity()];
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The table covers the whole hierarchy, so the entity must be checked for each record,
        // with subentities accepted only on request.
        const bool inScope = fetch.includesSubentities ? it->entity->isKindOfEntity(fetch.entity) : it->entity == fetch.entity;
        if (inScope)
            result.rows << rowOf(it.key(), it.value());
    }
    result.exact = !fetch.predicate;
    result.sorted = fetch.sortDescriptors.isEmpty();
    result.limited = false;
    return true;
}

// Takes no count and answers -1 for every request, whatever the tables hold.
qint64 XMLStore::count(const StoreFetch &fetch, Error *error)
{
    Q_UNUSED(fetch)
    Q_UNUSED(error)
    return -1;
}

// A key that is not in the table gives false and leaves the error untouched, so false here means
// only that the row is absent.
bool XMLStore::loadRow(StoreRowRef ref, StoreRow &row, Error *error)
{
    Q_UNUSED(error)
    const Table &table = _tables[ref.entity->rootEntity()];
    auto found = table.constFind(ref.pk);
    if (found == table.cend())
        return false;
    row = rowOf(ref.pk, found.value());
    return true;
}

QList<StoreRowRef> XMLStore::loadToMany(StoreRowRef owner, const RelationshipDescription *relationship, Error *error)
{
    Q_UNUSED(error)
    const Table &table = _tables[owner.entity->rootEntity()];
    auto found = table.constFind(owner.pk);
    if (found == table.cend())
        return {};
    // The index comes from the entity of the stored record, since that entity determined the size
    // of its slots.
    const int index = found->entity->relationshipIndex(relationship->name);
    return index >= 0 ? found->toMany[size_t(index)] : QList<StoreRowRef>();
}

// An absent row and an attribute name the entity does not know both give an invalid variant.
QVariant XMLStore::loadAttribute(StoreRowRef ref, const AttributeDescription *attribute, Error *error)
{
    StoreRow row;
    if (!loadRow(ref, row, error))
        return {};
    const int index = ref.entity->attributeIndex(attribute->name);
    return index >= 0 ? row.attributes[size_t(index)] : QVariant();
}

// Reserves a run of consecutive keys and returns the first: with a counter of 7 and a count of 3
// it returns 8 and leaves 10. A hierarchy without records starts at 1, which fits the rule that
// valid keys are positive.
qint64 XMLStore::allocatePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error)
{
    Q_UNUSED(error)
    qint64 &max = _maxPk[entity->rootEntity()];
    const qint64 first = max + 1;
    max += count;
    return first;
}

bool XMLStore::save(const StoreSaveRequest &request, Error *error)
{
    if (_readOnly)
        return setError(error, fileError(ValidationError::PersistentStoreSaveError, QStringLiteral("The store is read-only"),
                                         _url.toLocalFile()));
    // These copies must be taken before keys are allocated or records written, as they are what a
    // failed write goes back to. Qt containers share their data until one side changes, so
    // unchanged tables cost little.
    const auto oldTables = _tables;
    const auto oldMax = _maxPk;
    auto &assigned = ManagedObject::Internals::assignedKeys(request);
    // A new object that took its permanent identifier before the save keeps its key.
    for (ManagedObject *object : request.inserted)
        assigned.insert(object, object->objectID()->isTemporaryID() ? allocatePrimaryKeys(object->entity(), 1, nullptr)
                                                                    : object->objectID()->primaryKey());
    // Turns an object into a storable reference, preferring a key assigned in this save. Every
    // inserted object has its key by now, so new objects can refer to each other whatever their
    // order. A temporary object outside the request gets key 0, and readFile() skips such members.
    auto refOf = [&](const ManagedObject *object) -> StoreRowRef {
        if (!object)
            return {};
        const qint64 pk = assigned.contains(object) ? assigned.value(object)
                          : object->objectID()->isTemporaryID() ? 0
                                                                : object->objectID()->primaryKey();
        return {object->entity(), pk};
    };
    auto write = [&](ManagedObject *object) {
        const EntityDescription *entity = object->entity();
        // Indexing creates the record when the key is new; its entity is then still null, which is
        // the sign to size the slots.
        Record &record = _tables[entity->rootEntity()][refOf(object).pk];
        if (!record.entity) {
            record.entity = entity;
            record.attributes.assign(size_t(entity->attributes().size()), QVariant());
            record.toOne.assign(size_t(entity->relationships().size()), StoreRowRef());
            record.toMany.assign(size_t(entity->relationships().size()), {});
        }
        // Only loaded attributes are copied. One that the object never loaded keeps its stored
        // value and is not overwritten with an empty one.
        for (qsizetype i = 0; i < entity->attributes().size(); ++i)
            if (ManagedObject::Internals::attributeLoaded(*object, int(i)))
                record.attributes[size_t(i)] = ManagedObject::Internals::attribute(*object, int(i));
        // To-one references are always rewritten, but a to-many list only if the object has one in
        // memory; otherwise the stored members stay.
        for (qsizetype i = 0; i < entity->relationships().size(); ++i) {
            if (!entity->relationships()[i]->toMany) {
                record.toOne[size_t(i)] = refOf(ManagedObject::Internals::toOne(*object, int(i)));
            } else if (const ManagedObjectList *members = ManagedObject::Internals::toMany(*object, int(i))) {
                QList<StoreRowRef> refs;
                // Members deleted in memory are left out, so the stored list does not point to
                // records that are going away.
                for (const auto &member : *members)
                    if (!member->isDeleted())
                        refs << refOf(member.get());
                record.toMany[size_t(i)] = refs;
            }
        }
    };
    for (ManagedObject *object : request.inserted)
        write(object);
    for (ManagedObject *object : request.updated)
        write(object);
    // Removal comes after the writes, so an object that is both updated and deleted ends up
    // removed.
    for (ManagedObject *object : request.deleted)
        _tables[object->entity()->rootEntity()].remove(refOf(object).pk);
    // Only the XML type has a file to write. If that fails, records and key counters return
    // together to their state before the save, which keeps memory in step with the file.
    if (_type == XMLStoreType && !writeFile(error)) {
        _tables = oldTables;
        _maxPk = oldMax;
        return false;
    }
    return true;
}

// Stops at the first metadata element, so the objects behind it are not parsed. Failure gives an
// empty map with the error set.
QVariantMap XMLStore::metadataForFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, fileError(ValidationError::FileReadNoSuchFileError, file.errorString(), path));
        return {};
    }
    const QByteArray text = file.readAll();
    if (const QString problem = entityProblem(text); !problem.isEmpty()) {
        setError(error, notAStore(problem, path));
        return {};
    }
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("metadata"))
            return QCborValue::fromCbor(QByteArray::fromBase64(xml.readElementText().toLatin1())).toVariant().toMap();
    }
    setError(error, fileError(ValidationError::PersistentStoreInvalidTypeError, QStringLiteral("The file is not an XML store"), path));
    return {};
}

bool XMLStore::setMetadataForFile(const QVariantMap &metadata, const QString &path, Error *error)
{
    // Stored metadata may itself be an empty map, so failure is recognised by the error and not by
    // the result.
    Error readError;
    const QVariantMap old = metadataForFile(path, &readError);
    if (readError)
        return setError(error, readError);
    QVariantMap merged = metadata;
    // The store's identity and model keys keep the values found in the file, even if the caller
    // passes others. Other old keys survive only if the new map contains them.
    for (const QString &key : {StoreUUIDKey, StoreTypeKey, StoreModelVersionHashKey, StoreModelVersionIdentifiersKey})
        if (old.contains(key))
            merged.insert(key, old.value(key));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, fileError(ValidationError::FileReadNoSuchFileError, file.errorString(), path));
    QByteArray text = file.readAll();
    file.close();
    // The metadata element holds base64 text only, so it is replaced as it stands.
    const qsizetype start = text.indexOf("<metadata>");
    const qsizetype end = text.indexOf("</metadata>");
    if (start < 0 || end < start)
        return setError(error, fileError(ValidationError::PersistentStoreInvalidTypeError,
                                         QStringLiteral("The file is not an XML store"), path));
    // The opening tag is 10 characters long, so with start 60 and end 90 the 20 bytes from 70 are
    // replaced. Everything outside the element stays byte for byte.
    text.replace(start + 10, end - start - 10, QCborValue::fromVariant(merged).toCbor().toBase64());
    QSaveFile out(path);
    // A short write counts as failure, and commit() is then not reached, so the existing file
    // remains as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return setError(error, fileError(ValidationError::PersistentStoreSaveError, out.errorString(), path));
    return true;
}

} // namespace platform
