/*
 * Converts a change between its struct form and a dictionary, and answers single entries by name.
 * Absence is carried by an invalid QVariant for values and by flags for the rest.
 */
#include "Platform/Foundation/KeyValueChange.h"

namespace platform {

QVariant KeyValueChange::value(const QString &key) const
{
    if (key == KindKey)
        return QVariant::fromValue(int(kind));
    if (key == NewKey)
        return newValue;
    if (key == OldKey)
        return oldValue;
    if (key == IndexesKey)
        return hasIndexes ? QVariant::fromValue(indexes) : QVariant();
    // Answers true or nil, never false, just as toMap() leaves the key out.
    if (key == NotificationIsPriorKey)
        return isPrior ? QVariant(true) : QVariant();
    return {};
}

QVariantMap KeyValueChange::toMap() const
{
    QVariantMap map;
    map.insert(KindKey, int(kind));
    if (newValue.isValid())
        map.insert(NewKey, newValue);
    if (oldValue.isValid())
        map.insert(OldKey, oldValue);
    if (hasIndexes)
        map.insert(IndexesKey, QVariant::fromValue(indexes));
    if (isPrior)
        map.insert(NotificationIsPriorKey, true);
    return map;
}

KeyValueChange KeyValueChange::fromMap(const QVariantMap &map)
{
    KeyValueChange change;
    const int kind = map.value(KindKey, int(KeyValueChangeKind::Setting)).toInt();
    // A number outside 1 to 4, say 7, is not cast; the change keeps its default, Setting.
    if (kind >= int(KeyValueChangeKind::Setting) && kind <= int(KeyValueChangeKind::Replacement))
        change.kind = KeyValueChangeKind(kind);
    change.newValue = map.value(NewKey);
    change.oldValue = map.value(OldKey);
    const auto indexes = map.constFind(IndexesKey);
    // Presence of the key decides, not its content: an empty index list still sets hasIndexes, so
    // it survives a round trip.
    if (indexes != map.constEnd()) {
        change.indexes = indexes->value<IndexList>();
        change.hasIndexes = true;
    }
    change.isPrior = map.value(NotificationIsPriorKey).toBool();
    return change;
}

} // namespace platform
