#pragma once

#include "Platform/Store/PersistentStore.h"

#include <QHash>
#include <QMap>

#include <vector>

namespace platform {

// A store kept whole in memory and, for the XML type, in one XML file that every save writes
// anew (to a temporary file that then replaces the old one, so a crash leaves the old file).
// The in-memory type has no file. Fetches hand every row of the entity to the context, which
// filters and sorts them.
class XMLStore final : public PersistentStore
{
public:
    XMLStore(const QString &type, PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model,
             const QUrl &url, const QVariantMap &options);
    ~XMLStore() override;

    bool load(Error *error) override;
    bool fetch(const StoreFetch &fetch, StoreFetchResult &result, Error *error) override;
    qint64 count(const StoreFetch &fetch, Error *error) override;
    bool loadRow(StoreRowRef ref, StoreRow &row, Error *error) override;
    QList<StoreRowRef> loadToMany(StoreRowRef owner, const RelationshipDescription *relationship, Error *error) override;
    QVariant loadAttribute(StoreRowRef ref, const AttributeDescription *attribute, Error *error) override;
    qint64 allocatePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error) override;
    bool save(const StoreSaveRequest &request, Error *error) override;

    static QVariantMap metadataForFile(const QString &path, Error *error);
    static bool setMetadataForFile(const QVariantMap &metadata, const QString &path, Error *error);

private:
    struct Record
    {
        const EntityDescription *entity = nullptr;
        std::vector<QVariant> attributes;
        std::vector<StoreRowRef> toOne;
        std::vector<QList<StoreRowRef>> toMany;
    };
    using Table = QMap<qint64, Record>;

    bool readFile(Error *error);
    bool writeFile(Error *error) const;
    StoreRow rowOf(qint64 pk, const Record &record) const;

    QHash<const EntityDescription *, Table> _tables; // by root entity
    QHash<const EntityDescription *, qint64> _maxPk;
};

} // namespace platform
