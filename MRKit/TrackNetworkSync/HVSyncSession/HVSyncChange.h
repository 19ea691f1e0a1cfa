#pragma once

#include "HVQueueItem.h"
#include "HVSyncItem.h"

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HVSyncDataSource;

enum HVSyncChangeScope : unsigned {
    // A change between the two sides of a session.
    HVSyncChangeScopeSession = 0,
    // A record of a committed change in the session's journal.
    HVSyncChangeScopeJournal = 1,
};

enum HVSyncOperation : unsigned {
    HVSyncOperationUndefined = 0,
    HVSyncOperationInsert = 1,
    HVSyncOperationUpdate = 2,
    HVSyncOperationDelete = 3,
    // Nothing to do.
    HVSyncOperationIdentity = 4,
};

// One decision of a sync session about one item (scope 0), or the journal record of a committed
// one (scope 1). A session change refers to the clients and items it moves between; the items
// and clients belong to the session's run and are held weakly.
class HVSyncChange : public HVQueueItem
{
public:
    HVSyncChange();
    ~HVSyncChange() override;

    // A new scope-1 change with this change's date, type, decision code and signature, awoken.
    std::shared_ptr<HVSyncChange> asJournalRecord() const;
    // The stored form of a journal record: "transactionDate", "type", "debugCase", "signature".
    QVariantMap asDictionary() const;
    // A journal record from its stored form; null when "transactionDate" does not parse.
    static std::shared_ptr<HVSyncChange> createFromDictionary(const QVariantMap &dictionary);

    // The two-way mapping between types and their names, made once.
    static void initializeChangeTypeToStringMapping();
    static QString nameForType(unsigned type);
    // 0 for a name that is no type's.
    static unsigned typeForName(const QString &name);

    unsigned scope() const { return _scope; }
    void setScope(unsigned scope) { _scope = scope; }
    // The distant past until set.
    platform::Date transactionDate() const;
    bool hasTransactionDate() const;
    void setTransactionDate(platform::Date date);
    unsigned type() const { return _type; }
    void setType(unsigned type) { _type = type; }
    QString debugCase() const;
    void setDebugCase(const QString &debugCase);
    std::shared_ptr<HVSyncDataSource> sourceClient() const { return _sourceClient.lock(); }
    void setSourceClient(const std::weak_ptr<HVSyncDataSource> &client) { _sourceClient = client; }
    std::shared_ptr<HVSyncDataSource> targetClient() const { return _targetClient.lock(); }
    void setTargetClient(const std::weak_ptr<HVSyncDataSource> &client) { _targetClient = client; }
    HVSyncItemPtr sourceItem() const { return _sourceItem.lock(); }
    void setSourceItem(const std::weak_ptr<HVSyncItem> &item) { _sourceItem = item; }
    HVSyncItemPtr targetItem() const { return _targetItem.lock(); }
    void setTargetItem(const std::weak_ptr<HVSyncItem> &item) { _targetItem = item; }

    void configureForAwake(const std::function<void()> &block);
    // Scope 0: takes signature and date from the items when not set; scope 1: checks them.
    void awake() override;
    void dispose() override;

    QString description() const override;

private:
    unsigned _scope = HVSyncChangeScopeSession;
    unsigned _type = HVSyncOperationUndefined;
    mutable std::mutex _lock; // date and decision code
    std::optional<platform::Date> _transactionDate;
    QString _debugCase;
    std::weak_ptr<HVSyncDataSource> _sourceClient;
    std::weak_ptr<HVSyncDataSource> _targetClient;
    std::weak_ptr<HVSyncItem> _sourceItem;
    std::weak_ptr<HVSyncItem> _targetItem;
};

using HVSyncChangePtr = std::shared_ptr<HVSyncChange>;
