/*
 * Keeps the keys in a list, for their order, beside a hash that holds the values. Changes go to
 * both together, so a key in the list has exactly one hash entry; lookups by key need only the
 * hash.
 */
#include "Platform/Foundation/OrderedDictionary.h"

namespace platform {

OrderedDictionary::OrderedDictionary(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    // A repeated key keeps its first place and takes the last value: {a,1}, {b,2}, {a,3} gives
    // a=3, b=2.
    for (const auto &[key, value] : entries)
        insert(key, value);
}

OrderedDictionary OrderedDictionary::fromMap(const QVariantMap &map)
{
    OrderedDictionary result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QVariant OrderedDictionary::value(const QString &key, const QVariant &defaultValue) const
{
    // A key stored with an invalid QVariant counts as present, so the default is not used for it.
    const auto it = _values.constFind(key);
    return it == _values.cend() ? defaultValue : *it;
}

void OrderedDictionary::insert(const QString &key, const QVariant &value)
{
    auto it = _values.find(key);
    if (it != _values.end()) {
        *it = value;
        return;
    }
    _keys.append(key);
    _values.insert(key, value);
}

bool OrderedDictionary::remove(const QString &key)
{
    // The hash answers first, so an absent key costs no walk through the list.
    if (!_values.remove(key))
        return false;
    _keys.removeOne(key);
    return true;
}

void OrderedDictionary::clear()
{
    _keys.clear();
    _values.clear();
}

QVariantMap OrderedDictionary::toMap() const
{
    QVariantMap map;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

std::pair<const void *, const void *> OrderedDictionary::storage() const
{
    // An empty hash has no first value whose address could be taken below.
    if (_keys.isEmpty())
        return {nullptr, nullptr};
    // A replaced value changes the values' storage only, so both parts count.
    return {_keys.constData(), &_values.constBegin().value()};
}

bool OrderedDictionary::operator==(const OrderedDictionary &other) const
{
    return _keys == other._keys && _values == other._values;
}

} // namespace platform
