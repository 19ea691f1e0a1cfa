#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// Options of an observation; the numbers are the platform's own, so option words that model
// code stores or combines with bits of its own keep their meaning.
enum KeyValueObservingOption : unsigned {
    KeyValueObservingOptionNew = 0x01,     // the change carries the new value
    KeyValueObservingOptionOld = 0x02,     // the change carries the old value
    KeyValueObservingOptionInitial = 0x04, // one notification at registration, with the current value
    KeyValueObservingOptionPrior = 0x08,   // one more notification before each change
};

// What kind of change a notification reports.
enum class KeyValueChangeKind : int {
    Setting = 1,
    Insertion = 2,
    Removal = 3,
    Replacement = 4,
};

// The set forms of a change of an unordered to-many key.
enum class KeyValueSetMutation : int {
    Union = 1,
    Minus = 2,
    Intersect = 3,
    Set = 4,
};

// Positions in an ordered to-many value, ascending.
using IndexList = QList<qsizetype>;

// One change, as handed to an observer. Old and new values are present only when the observer
// asked for them; a requested value that was nil arrives as the null object, so "not asked"
// (an invalid QVariant) and "was nil" stay apart. To-many values are lists of the changed
// elements only.
struct KeyValueChange
{
    // The keys of the change as a dictionary, for code that reads the change by name.
    static inline const QString KindKey = QStringLiteral("kind");
    static inline const QString NewKey = QStringLiteral("new");
    static inline const QString OldKey = QStringLiteral("old");
    static inline const QString IndexesKey = QStringLiteral("indexes");
    static inline const QString NotificationIsPriorKey = QStringLiteral("notificationIsPrior");

    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    QVariant newValue;
    QVariant oldValue;
    IndexList indexes;
    bool hasIndexes = false;
    bool isPrior = false;

    // The entry under one of the keys above; nil for a key the change does not carry.
    QVariant value(const QString &key) const;

    // The change as a dictionary: "kind" always, the other keys only when present.
    QVariantMap toMap() const;
    static KeyValueChange fromMap(const QVariantMap &map);

    bool operator==(const KeyValueChange &other) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::IndexList)
