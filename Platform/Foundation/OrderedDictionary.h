#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <utility>

namespace platform {

// A dictionary of property-list values that remembers the order in which its keys were first
// inserted. Property-list readers produce it on request and writers keep its order, for
// documents whose key order matters to people reading them (QVariantMap sorts its keys).
// Replacing the value of an existing key keeps the key's place.
class OrderedDictionary
{
public:
    OrderedDictionary() = default;
    OrderedDictionary(std::initializer_list<std::pair<QString, QVariant>> entries);

    // The entries of a map, in the map's (sorted) key order.
    static OrderedDictionary fromMap(const QVariantMap &map);

    qsizetype size() const { return _keys.size(); }
    bool isEmpty() const { return _keys.isEmpty(); }
    bool contains(const QString &key) const { return _values.contains(key); }

    // An invalid QVariant, or the default, when the key is absent.
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    void insert(const QString &key, const QVariant &value);
    // Answers whether the key was present.
    bool remove(const QString &key);
    void clear();

    // Keys in insertion order, and the entry at a position of that order.
    const QStringList &keys() const { return _keys; }
    const QString &keyAt(qsizetype index) const { return _keys.at(index); }
    QVariant valueAt(qsizetype index) const { return _values.value(_keys.at(index)); }

    QVariantMap toMap() const;

    // Where the keys and the values are stored (null when empty): copies share both until one
    // of them changes, which lets writers write a shared dictionary once.
    std::pair<const void *, const void *> storage() const;

    // Equal when the same keys map to equal values in the same order.
    bool operator==(const OrderedDictionary &other) const;
    bool operator!=(const OrderedDictionary &other) const { return !(*this == other); }

private:
    QStringList _keys;
    QHash<QString, QVariant> _values;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::OrderedDictionary)
