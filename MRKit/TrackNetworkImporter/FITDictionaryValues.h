#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the FIT decoders put into the dictionaries they hand on: only the values a message holds.
namespace fitdictionary {

// Values are added in the order of their keys, each after the last one: a dictionary is then
// built without a search per key.
inline void add(QVariantMap &dictionary, const QString &key, const QVariant &value)
{
    dictionary.insert(dictionary.cend(), key, value);
}

template<typename T>
void addInteger(QVariantMap &dictionary, const QString &key, const std::optional<T> &value)
{
    if (value)
        add(dictionary, key, qint64(*value));
}

inline void addFloat(QVariantMap &dictionary, const QString &key, const std::optional<float> &value)
{
    if (value)
        add(dictionary, key, *value);
}

} // namespace fitdictionary
