#pragma once

#include "ManagedObject+Cloning.h"

#include "HVCollectionDictionary.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class ClassInfo;
class RunLoop;
}

// The base of every stored entity of the frameworks. Each object has a unique identifier (its
// class name, "_" and a random UUID in the URL-safe 22-character form) with a stored 31-bit djb2
// hash of it for fast look-ups, creation and modification dates it keeps itself, a revision, a
// title, a comment, and additional properties: extra values kept in one stored dictionary that
// read like ordinary keys.
//
// Every entity using it declares the stored attributes "identifier" (string), "identifierHash"
// (integer), "creationDate" and "modificationDate" (dates), "revision" (32-bit integer),
// "title" and "comment" (strings) and "additionalProperties" (a transformable dictionary of
// property-list values).
//
// Dependent keys: a subclass declares in setupDependencies() which derived keys depend on which
// source keys. A change of a source key marks its dependent keys, and about a second after the
// last marking the object runs their update operations ("update" followed by the key with its
// first character upper-cased, registered as operations of the class) in one batch, on the run
// loop of the thread that made the change. A marking that would close a cycle is traced and
// dropped.
//
// An object is used on the thread or queue of its context; only the set of running update keys
// is locked, so isDuringUpdateValueForKey() may be asked from another thread.
class HVAbstractManagedObject : public platform::ManagedObject, public Cloning::Cloneable
{
public:
    using Block = std::function<void()>;

    HVAbstractManagedObject();
    ~HVAbstractManagedObject() override;

    // ---- Stored attributes (through the change path) ----

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    std::optional<quint32> identifierHash() const;
    void setIdentifierHash(std::optional<quint32> hash);
    std::optional<platform::Date> creationDate() const;
    void setCreationDate(std::optional<platform::Date> date);
    std::optional<platform::Date> modificationDate() const;
    void setModificationDate(std::optional<platform::Date> date);
    qint32 revision() const;
    void setRevision(qint32 revision);
    QString title() const;
    void setTitle(const QString &title);
    QString comment() const;
    void setComment(const QString &comment);
    // Empty when there is none (the stored value is then nil).
    QVariantMap additionalProperties() const;
    void setAdditionalProperties(const QVariantMap &properties);

    // The creation and modification dates under the keys "creationTimestamp" and
    // "lastChangeTimestamp": accesses and changes are announced under those keys.
    std::optional<platform::Date> creationTimestamp() const;
    void setCreationTimestamp(std::optional<platform::Date> date);
    std::optional<platform::Date> lastChangeTimestamp() const;
    void setLastChangeTimestamp(std::optional<platform::Date> date);

    // Value types of the shared attributes.
    static QVariant creationDateValueType();
    static QVariant modificationDateValueType();
    static QVariant titleValueType();
    static QVariant commentValueType();

    // ---- Hooks of the object store ----

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void awakeFromSnapshotEvents(unsigned events) override;
    void prepareForDeletion() override;
    void willTurnIntoFault() override;
    void willAccessValueForKey(const QString &key) const override;
    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;
    // An additional property reads from the additional-properties dictionary.
    QVariant valueForKey(const QString &key) const override;
    void updateFromUndoSnapshot(const std::function<void()> &apply) override;

    // ---- Hooks for the model managers and subclasses ----

    // Sent by the model managers after they inserted the object; nothing here.
    virtual void updateAfterInsert() {}
    // Sent by the model managers, before updateBeforeDelete, before they delete the object.
    virtual void willBeDeleted();
    virtual void updateBeforeDelete();
    virtual void updateAfterAwake();
    virtual void initiallySetup();
    // Subclasses call the base and then declare their dependencies.
    virtual void setupDependencies();
    virtual void tearDownDependencies();
    // Copies additional properties, comment and title from the object; subclasses extend it.
    virtual void copyAdditionalProperties(const HVAbstractManagedObject &object);
    // The keys whose changes leave the modification date alone; subclasses answer the base set
    // plus keys of their own.
    virtual QSet<QString> keyPathsForValuesNotAffectingModificationDate() const;
    // Every entity class hides this with its entity's name; the base reports "ABSTRACT".
    static QString entityName();
    virtual void ensureDispatchQueue() const {}
    void assertDispatchQueue() const;

    // ---- Identifiers ----

    // "<class name>_<22 characters of URL-safe base64 of a new UUID>".
    static QString createUniqueIdentifier(const QString &className);
    // Whether the identifier begins with "<class name>_".
    static bool isNativeUniqueIdentifier(const QString &identifier, const QString &className);
    static quint32 identifierHashFromIdentifier(const QString &identifier);
    // Drops the stored identifier and hash without notification or undo, and the debug key.
    void resetIdentifier();
    // "<0x... Class> id: identifier", with " DISPOSED" when the object was disposed when the key
    // was made; kept until resetIdentifier() or dispose().
    QString hashKey() const;
    // The clone with a fresh identifier; it keeps dates, revision, title, comment and additional
    // properties of this object.
    platform::ManagedObjectPtr cloneAndInsert() override;

    // ---- Dependent keys ----

    void setValueShouldUpdateForKey(const QString &key, const QString &afterDidChangeValueForKey);
    void setValueShouldUpdateForKey(const QString &key, const QStringList &afterDidChangeValueForKeys);
    void setValueShouldUpdateForKeys(const QStringList &keys, const QString &afterDidChangeValueForKey);
    void new_setRequiresUpdateForKey(const QString &key, const QString &fromKey);
    void setRequiresUpdateForKey(const QString &key);
    void removeRequiresUpdateForKey(const QString &key);
    bool requiresUpdateForKey(const QString &key) const;
    bool hasDelayedKeysRequiringUpdate() const;
    void updateForKey(const QString &key);
    void immediateUpdateForKey(const QString &key) { updateForKey(key); }
    // Runs the pending update of the key named like the getter, if any; getters of dependent keys
    // send it with their own name before they answer.
    void attendUpdateForKeyWithSelector(const QString &selector);
    void scheduleUpdateForAllKeysRequiringUpdate();
    void delayedUpdateForAllKeysRequiringUpdate();
    void cancelUpdateForAllKeysRequiringUpdate();
    void immediateUpdateForAllKeysRequiringUpdate();
    bool isDuringUpdateValueForKey(const QString &key) const;
    void willUpdateValueForKey(const QString &key);
    void didUpdateValueForKey(const QString &key);
    void temporaryDisabledUpdateForKey(const Block &block);
    QString updateSelectorNameForKey(const QString &key);
    QString selectorNameForKeyPathsForValuesAffectingKey(const QString &key) const;

    // ---- Additional properties ----

    bool isAdditionalProperty(const QString &key) const;
    static void registerAdditionalPropertyKey(const QString &key, bool state, const platform::ClassInfo &cls);
    // The recorded answer for the class and key, nothing when none was recorded.
    static std::optional<bool> isAdditionalProperty(const QString &key, const platform::ClassInfo &cls);
    QVariant additionalPropertyForKey(const QString &key) const;
    QVariant primitiveAdditionalPropertyForKey(const QString &key) const;
    void setAdditionalProperty(const QVariant &aValue, const QString &aKey);
    void removeAdditionalPropertyForKey(const QString &aKey);
    bool setPrimitiveAdditionalProperty(const QVariant &aValue, const QString &aKey);
    void removePrimitiveAdditionalPropertyForKey(const QString &aKey);
    void setAdditionalPropertyBoolValue(bool value, const QString &key);
    bool additionalPropertyBoolValueForKey(const QString &key) const;
    void setAdditionalPropertyIntegerValue(qint64 value, const QString &key);
    qint64 additionalPropertyIntegerValueForKey(const QString &key) const;

    // ---- Undo, dispose and debug ----

    // Whether the undo manager of the object's context registers; false without either.
    bool isUndoRegistrationEnabled() const;
    void undoRegistrationDisabled(const Block &block);
    // Deleted, being deleted, or without a context.
    bool isDisposed() const;
    bool isInitialized() const { return !isDisposed(); }
    bool isAwake() const { return !isDisposed(); }
    bool isBeingDeleted() const { return _isBeingDeleted; }
    void flush();
    // Subclasses release what they hold and then call the base.
    virtual void dispose();

    QVariantMap previousValueForKey() const { return _previousValueForKey; }
    // Between willChangeValueForKey and didChangeValueForKey: the value the change is compared
    // with, for a change made in place that the comparison would otherwise not see.
    void setPreviousValueForKey(const QVariant &value, const QString &key) { _previousValueForKey.insert(key, value); }
    // The dependency graph: source key to the keys depending on it (empty when torn down).
    QHash<QString, QSet<QString>> keysDependingOnKeyGraph() const;
    // The newest 20 changes (with debugging enabled), oldest first.
    QList<QVariantMap> dbg_changeHistory() const { return _changeHistory; }
    bool dbg_lockModificationDate() const { return _dbg_lockModificationDate; }
    void setDbg_lockModificationDate(bool lock) { _dbg_lockModificationDate = lock; }

private:
    using KeyGraph = HVCollectionDictionary<QString, QString>;

    // What willChangeValueForKey keeps of a to-many relationship: its change count.
    struct ToManyChangeCount
    {
        quint64 count = 0;
    };
    bool tellsToManyChangeByCount(const QString &key) const;
    QVariant storedValue(const QString &key) const;
    void makeDependencyTables();
    void recordChange(const QString &key, const QVariant &oldValue, const QVariant &newValue);
    void checkModificationDateLock();
    void restoreDependenciesAfterUndoneDeletion();

    QVariantMap _previousValueForKey;
    std::unique_ptr<KeyGraph> _keysDependingOnKeyGraph;
    std::unique_ptr<KeyGraph> _keysRequiringUpdateHistory;
    QHash<QString, int> _keysDuringUpdateCollection;
    mutable std::mutex _keysDuringUpdateLock;
    QHash<QString, int> _keysDuringUpdateStack;
    qint64 _omitUpdateForKeyStack = 0;
    // Set while tearDownDependencies holds _omitUpdateForKeyStack raised.
    bool _dependenciesTornDown = false;
    QHash<QString, QString> _cachedSelectorsForUpdateKeys;
    bool _duringUpdateFromUndoSnapshot = false;
    bool _isBeingDeleted = false;
    mutable QString _hashKey;
    QList<QVariantMap> _changeHistory;
    bool _dbg_lockModificationDate = false;
    // The run loop holding the waiting batch, if any.
    platform::RunLoop *_batchRunLoop = nullptr;
};
