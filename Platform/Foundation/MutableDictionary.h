#pragma once

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

// A mutable dictionary as a key-value coded object: every key is a key of the dictionary, so
// bindings and observers can reach its entries by key path. Reading a missing key gives nil;
// setting nil (or the null object) removes the key. Observers of a key hear of every change of
// its entry. Main thread only, as the bindings that use it.
class MutableDictionary : public Object
{
public:
    MutableDictionary() = default;
    explicit MutableDictionary(QVariantMap entries)
        : _entries(std::move(entries))
    {
    }

    static std::shared_ptr<MutableDictionary> dictionaryWithDictionary(const QVariantMap &entries)
    {
        return std::make_shared<MutableDictionary>(entries);
    }

    const QVariantMap &dictionary() const { return _entries; }
    qsizetype count() const { return _entries.size(); }
    bool contains(const QString &key) const { return _entries.contains(key); }
    QVariant objectForKey(const QString &key) const { return _entries.value(key); }

    void setObjectForKey(const QVariant &value, const QString &key)
    {
        if (isNilOrNull(value)) {
            removeObjectForKey(key);
            return;
        }
        willChangeValueForKey(key);
        _entries.insert(key, value);
        didChangeValueForKey(key);
    }
    void removeObjectForKey(const QString &key)
    {
        if (!_entries.contains(key))
            return;
        willChangeValueForKey(key);
        _entries.remove(key);
        didChangeValueForKey(key);
    }

    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("self"))
            return Object::valueForKey(key);
        return _entries.value(key);
    }
    void setValueForKey(const QVariant &value, const QString &key) override { setObjectForKey(value, key); }

private:
    QVariantMap _entries;
};

} // namespace platform
