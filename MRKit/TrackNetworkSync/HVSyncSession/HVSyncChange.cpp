/*
 * Carries a sync decision from its setters through awake() into a journal record and its stored
 * form. A session change is filled in first and then awoken, which derives a missing signature and
 * date from its items and checks that items and clients belong together. asJournalRecord() copies
 * the lasting values into a new change, and the dictionary methods translate such a record to and
 * from text keys. The date and the decision code are guarded by a lock; the other fields of the
 * class are not.
 */
#include "HVSyncChange.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVSyncDataSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVSyncChangeRegistry {
const auto registration = platform::ClassRegistration<HVSyncChange>(QStringLiteral("HVSyncChange"));

// Both directions are filled from one list of pairs, so a name and its type cannot drift apart.
// Undefined has no entry in either.
struct TypeNames
{
    QHash<unsigned, QString> names;
    QHash<QString, unsigned> types;
};

const TypeNames &typeNames()
{
    static const TypeNames mapping = [] {
        TypeNames made;
        const QList<std::pair<unsigned, QString>> pairs = {
            {HVSyncOperationInsert, QStringLiteral("insert")},
            {HVSyncOperationUpdate, QStringLiteral("update")},
            {HVSyncOperationDelete, QStringLiteral("delete")},
            {HVSyncOperationIdentity, QStringLiteral("identity")},
        };
        for (const auto &[type, name] : pairs) {
            made.names.insert(type, name);
            made.types.insert(name, type);
        }
        return made;
    }();
    return mapping;
}

// An item need not be a platform::Object, hence the run-time cast with the signature as fallback.
// Null is an ordinary case, because changes hold their items weakly.
QString describeItem(const HVSyncItemPtr &item)
{
    if (!item)
        return QStringLiteral("(null)");
    if (const auto *object = dynamic_cast<const platform::Object *>(item.get()))
        return object->description();
    return item->signature();
}
} // namespace HVSyncChangeRegistry

HVSyncChange::HVSyncChange()
{
    initializeChangeTypeToStringMapping();
}

HVSyncChange::~HVSyncChange() = default;

void HVSyncChange::initializeChangeTypeToStringMapping()
{
    HVSyncChangeRegistry::typeNames();
}

QString HVSyncChange::nameForType(unsigned type)
{
    // An unlisted type, Undefined included, yields a null string, which asDictionary() takes as
    // the sign to leave the key out.
    return HVSyncChangeRegistry::typeNames().names.value(type);
}

unsigned HVSyncChange::typeForName(const QString &name)
{
    return HVSyncChangeRegistry::typeNames().types.value(name, HVSyncOperationUndefined);
}

platform::Date HVSyncChange::transactionDate() const
{
    std::lock_guard guard(_lock);
    return _transactionDate.value_or(platform::Date::distantPast());
}

bool HVSyncChange::hasTransactionDate() const
{
    std::lock_guard guard(_lock);
    return _transactionDate.has_value();
}

void HVSyncChange::setTransactionDate(platform::Date date)
{
    std::lock_guard guard(_lock);
    _transactionDate = date;
}

QString HVSyncChange::debugCase() const
{
    std::lock_guard guard(_lock);
    return _debugCase;
}

void HVSyncChange::setDebugCase(const QString &debugCase)
{
    std::lock_guard guard(_lock);
    _debugCase = debugCase;
}

std::shared_ptr<HVSyncChange> HVSyncChange::asJournalRecord() const
{
    auto record = std::make_shared<HVSyncChange>();
    // The values go in before the record awakes, since its journal checks read them. Clients and
    // items are not carried over.
    record->configureForAwake([&] {
        record->setScope(HVSyncChangeScopeJournal);
        // Without this test the distant past that transactionDate() returns for an unset date
        // would end up in the record as a real one.
        if (hasTransactionDate())
            record->setTransactionDate(transactionDate());
        record->setType(type());
        record->setDebugCase(debugCase());
        record->setSignature(signature());
    });
    return record;
}

QVariantMap HVSyncChange::asDictionary() const
{
    HVEnsureEqualInts(scope(), HVSyncChangeScopeJournal);
    const bool hasDate = hasTransactionDate();
    HVEnsure(hasDate);
    const QString debugCase = this->debugCase();
    HVEnsureNotNil(debugCase);
    const QString signature = this->signature();
    HVEnsureNotNil(signature);
    // A missing value leaves its key out instead of storing a null. Type 2 is written as "update",
    // which typeForName() turns back into 2.
    QVariantMap dictionary;
    if (hasDate)
        dictionary.insert(QStringLiteral("transactionDate"), ISO8601::asUTCString(transactionDate()));
    const QString typeName = nameForType(type());
    if (!typeName.isNull())
        dictionary.insert(QStringLiteral("type"), typeName);
    if (!debugCase.isNull())
        dictionary.insert(QStringLiteral("debugCase"), debugCase);
    if (!signature.isNull())
        dictionary.insert(QStringLiteral("signature"), signature);
    return dictionary;
}

std::shared_ptr<HVSyncChange> HVSyncChange::createFromDictionary(const QVariantMap &dictionary)
{
    const std::optional<platform::Date> date =
        ISO8601::dateFromUTCString(dictionary.value(QStringLiteral("transactionDate")).toString());
    // Only an unreadable date rejects the record here; an unknown type name becomes Undefined and
    // a missing signature stays null, both left to the checks in awake().
    if (!date)
        return nullptr;
    auto record = std::make_shared<HVSyncChange>();
    record->configureForAwake([&] {
        record->setScope(HVSyncChangeScopeJournal);
        record->setTransactionDate(*date);
        record->setType(typeForName(dictionary.value(QStringLiteral("type")).toString()));
        const QVariant debugCase = dictionary.value(QStringLiteral("debugCase"));
        if (debugCase.isValid())
            record->setDebugCase(debugCase.toString());
        const QVariant signature = dictionary.value(QStringLiteral("signature"));
        if (signature.isValid())
            record->setSignature(signature.toString());
    });
    return record;
}

void HVSyncChange::configureForAwake(const std::function<void()> &block)
{
    if (block)
        block();
    awake();
}

void HVSyncChange::awake()
{
    HVQueueItem::awake();
    if (scope() == HVSyncChangeScopeSession) {
        const HVSyncItemPtr source = sourceItem();
        const HVSyncItemPtr target = targetItem();
        // A signature set beforehand is kept. Otherwise the source's is taken, or the target's
        // when there is no source; with neither, it stays null.
        if (signature().isNull()) {
            const bool anyItem = source || target;
            if (HVEnsure(anyItem)) {
                if (source && target) {
                    const QString sourceSignature = source->signature();
                    const QString targetSignature = target->signature();
                    HVEnsureEqualObjects(sourceSignature, targetSignature);
                }
                setSignature(source ? source->signature() : target->signature());
            }
        }
        if (!hasTransactionDate()) {
            // The later of the two dates counts: source at 10:00 and target at 12:00 give 12:00. A
            // single item supplies its own date, and without items the date stays unset.
            if (source && target)
                setTransactionDate(source->modificationDate() > target->modificationDate() ? source->modificationDate()
                                                                                            : target->modificationDate());
            else if (source)
                setTransactionDate(source->modificationDate());
            else if (target)
                setTransactionDate(target->modificationDate());
        }
        const auto sourceClient = this->sourceClient();
        const auto targetClient = this->targetClient();
        HVEnsureNotNil(sourceClient);
        HVEnsureNotNil(targetClient);
        if (source) {
            const auto sourceItemClient = source->source();
            HVEnsure(sourceItemClient == sourceClient);
        }
        if (target) {
            const auto targetItemClient = target->source();
            HVEnsure(targetItemClient == targetClient);
        }
    } else if (scope() == HVSyncChangeScopeJournal) {
        // A record has no items to derive anything from, so its date, type and signature must be
        // set by now.
        const bool hasDate = hasTransactionDate();
        HVEnsure(hasDate);
        HVEnsureNotEqualInts(type(), HVSyncOperationUndefined);
        const QString signature = this->signature();
        HVEnsureNotNil(signature);
    } else {
        HVEnsureSwitch(scope());
    }
}

void HVSyncChange::dispose()
{
    {
        // The lock ends with this block, before the base class runs: the mutex is not recursive,
        // and the date and code getters take it themselves.
        std::lock_guard guard(_lock);
        _transactionDate.reset();
        _debugCase = QString();
    }
    _sourceClient.reset();
    _targetClient.reset();
    _sourceItem.reset();
    _targetItem.reset();
    HVQueueItem::dispose();
}

QString HVSyncChange::description() const
{
    return HVQueueItem::description() + QStringLiteral(", %1:%2").arg(QStringLiteral("debugCase"), debugCase())
           + QStringLiteral(" %1:%2").arg(QStringLiteral("sourceItem"), HVSyncChangeRegistry::describeItem(sourceItem()))
           + QStringLiteral(" %1:%2").arg(QStringLiteral("targetItem"), HVSyncChangeRegistry::describeItem(targetItem()));
}
