#pragma once

#include "HVKeyHashing.h"
#include "HVNilValue.h"

#include "HVDebug.h"
#include "HVObject.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// A disposable strong-to-strong table comparing keys by equality and hash. It guards against
// changes during its own enumeration: such a change is reported (the walk itself goes on over
// the entries as they were when it started). After dispose() lookups answer nil or 0 and changes
// have no effect. Values default to nil (a default-constructed Value) for absent keys.
template<typename Key = QVariant, typename Value = QVariant>
class HVMapTable : public HVObject
{
public:
    using Table = std::unordered_map<Key, Value, HVKeyHash<Key>, HVKeyEqual<Key>>;

    HVMapTable() = default;

    static std::shared_ptr<HVMapTable> mapTable() { return std::make_shared<HVMapTable>(); }

    // Each key maps to the block's result; a nil result leaves the key out.
    static std::shared_ptr<HVMapTable> mapTableWithKeys(const QList<Key> &keys,
                                                        const std::function<Value(const Key &)> &mapping)
    {
        auto table = mapTable();
        if (!mapping) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("block")));
            return table;
        }
        for (const Key &key : keys) {
            Value value = mapping(key);
            if (!HVIsNilValue(value))
                table->setObjectForKeyedSubscript(value, key);
        }
        return table;
    }

    // Each block result maps to its object; nil results are left out, a later object wins.
    static std::shared_ptr<HVMapTable> mapTableWithObjects(const QList<Value> &objects,
                                                           const std::function<Key(const Value &)> &mapping)
    {
        auto table = mapTable();
        if (!mapping) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("block")));
            return table;
        }
        for (const Value &object : objects) {
            Key key = mapping(object);
            if (!HVIsNilValue(key))
                table->setObjectForKeyedSubscript(object, key);
        }
        return table;
    }

    Value objectForKeyedSubscript(const Key &key) const
    {
        if (!_mapTable)
            return Value();
        const auto it = _mapTable->find(key);
        return it == _mapTable->end() ? Value() : it->second;
    }

    // Stores the object under the key; a nil object removes the key.
    void setObjectForKeyedSubscript(const Value &object, const Key &key)
    {
        reportEnumeration();
        if (!_mapTable)
            return;
        if (HVIsNilValue(object))
            _mapTable->erase(key);
        else
            _mapTable->insert_or_assign(key, object);
    }

    void removeObjectForKey(const Key &key)
    {
        reportEnumeration();
        if (_mapTable)
            _mapTable->erase(key);
    }

    void removeAllObjects()
    {
        reportEnumeration();
        if (_mapTable)
            _mapTable->clear();
    }

    std::size_t count() const { return _mapTable ? _mapTable->size() : 0; }

    QList<Key> allKeys() const
    {
        QList<Key> keys;
        if (_mapTable)
            for (const auto &entry : *_mapTable)
                keys.append(entry.first);
        return keys;
    }

    QList<Value> allObjects() const
    {
        QList<Value> objects;
        if (_mapTable)
            for (const auto &entry : *_mapTable)
                objects.append(entry.second);
        return objects;
    }

    // Calls the block with (key, value) for every entry, counted as a running enumeration.
    void enumerateWithBlock(const std::function<void(const Key &, const Value &)> &block)
    {
        if (!_mapTable || !block)
            return;
        const Table snapshot = *_mapTable;
        ++_enumeratingStack;
        for (const auto &entry : snapshot)
            block(entry.first, entry.second);
        --_enumeratingStack;
    }

    void dispose() override
    {
        reportEnumeration();
        _mapTable.reset();
        HVObject::dispose();
    }

    QString description() const override
    {
        return HVObject::description() + QStringLiteral("{count = %1}").arg(count());
    }

protected:
    // The entries, for subclasses that change values in place; null once disposed.
    Table *table() { return _mapTable ? &*_mapTable : nullptr; }

    void reportEnumeration() const
    {
        if (_enumeratingStack != 0)
            HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                             .arg(QStringLiteral("_enumeratingStack"), QStringLiteral("0"))
                             .arg(_enumeratingStack)
                             .arg(0));
    }

private:
    std::optional<Table> _mapTable{std::in_place};
    qint64 _enumeratingStack = 0;
};
