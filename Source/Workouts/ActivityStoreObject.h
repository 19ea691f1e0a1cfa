#pragma once

#include "Platform/Store/ManagedObject.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The base of every entity class of the activity store. It adds two things to a stored object:
//
// Derived values: a stored attribute computed from other attributes. A subclass names its derived
// keys in keysRequiringUpdateOnChangedValues() and registers, for each derived key k (K with the
// first letter upper-cased), the operation "keyPathsForValuesAffectingK" answering the keys k
// depends on, and the operation "updateK" that recomputes k and writes it through its setter.
// A change of an affecting key marks k stale; the next read of k recomputes it once. Writing k
// directly drops a pending mark, so the written value stays. Marks live in memory only.
//
// Additional properties: a dictionary of extra values kept as the XML property-list text of the
// attribute "additionalProperties", for values the model has no column for. A key counts as an
// additional property when the class registers the operation "<key>IsAdditionalProperty".
//
// Main thread only, like the store's context.
class ActivityStoreObject : public platform::ManagedObject
{
public:
    ActivityStoreObject();
    ~ActivityStoreObject() override;

    // ---- Derived values ----

    void setRequiresUpdateForKey(const QString &key);
    void removeRequiresUpdateForKey(const QString &key);
    bool requiresUpdateForKey(const QString &key) const;
    // The derived keys whose affecting keys contain the key; nothing when there is none.
    std::optional<QSet<QString>> keysDependingOnKey(const QString &key) const;
    void removeRequiresUpdateDependingOnKey(const QString &key);
    QString selectorNameForKeyPathsForValuesAffectingKey(const QString &key) const;
    QString updateSelectorNameForKey(const QString &key);
    // Drops the mark first, then runs the key's update operation.
    void updateForKey(const QString &key);
    // The key is the selector's name: brings it up to date when it is stale.
    void attendUpdateForKeyWithSelector(const QString &selector);
    // The derived keys of the class; none here.
    virtual QSet<QString> keysRequiringUpdateOnChangedValues() const { return {}; }

    // ---- Key-value hooks ----

    void willAccessValueForKey(const QString &key) const override;
    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;

    // ---- Additional properties ----

    // The stored text; null when nothing was ever stored.
    QString additionalProperties() const;
    void setAdditionalProperties(const QString &text);
    // The parsed dictionary; nothing when the text is missing or does not parse.
    std::optional<QVariantMap> dictionaryFromAdditionalProperties() const;
    QVariant additionalPropertyForKey(const QString &key) const;
    // The keys of the dictionary; nothing when there is no dictionary.
    std::optional<QStringList> allAdditionalPropertyKeys() const;
    // Sets the value (an invalid QVariant removes the key) and rewrites the whole text.
    void setAdditionalProperty(const QVariant &value, const QString &key);
    bool isAdditionalProperty(const QString &key);

    // ---- Life cycle ----

    void setup();
    // Drops the bookkeeping; until the next setup no mark can be set or found.
    virtual void dispose();
    bool isDisposed() const;
    bool hasBookkeeping() const { return _keysRequiringUpdate != nullptr; }

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;

    // "K" of a key: the key with its first character upper-cased.
    static QString upperCasedFirst(const QString &key);

private:
    // Whether the object answers the key by a getter: a modelled property, a registered key or
    // an operation of that name.
    bool answersKey(const QString &key) const;
    // The derived keys of the class with the keys affecting each, asked of the class once.
    QHash<QString, QSet<QString>> affectingKeysOfClass();

    std::unique_ptr<QSet<QString>> _keysRequiringUpdate;
    std::unique_ptr<QHash<QString, QString>> _selectorsForUpdateKeys;
    std::unique_ptr<QHash<QString, QSet<QString>>> _affectingKeysForUpdateKeys;
    std::unique_ptr<QSet<QString>> _cachedAdditionalPropertyKeys;
};
