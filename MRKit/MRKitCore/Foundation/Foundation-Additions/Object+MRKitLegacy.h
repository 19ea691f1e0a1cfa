#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <optional>

namespace platform {
class Object;
}

// Change triggers and value-presence tests over key-value coding, for any object or collection
// value. The application's key-value additions answer the same three presence operations
// through these definitions, so both share one behaviour.
namespace MRKitLegacy {

// On the main thread: a will-change and then a did-change of the key on the receiver (through
// its own overrides of the two). Off the main thread it does nothing, since observers of the
// model expect their notifications on the main thread only.
void triggerChangeValueForKey(platform::Object *receiver, const QString &key);
// The same for the key named by an operation's selector ("title" for the getter "title").
void triggerChangeNotificationForSelector(platform::Object *receiver, const QString &selector);

// Memory-management shims of the older code: reference counting is the shared pointer's, so
// both answer the receiver unchanged.
template<typename T>
T retain_env(T receiver)
{
    return receiver;
}
template<typename T>
T autorelease_env(T receiver)
{
    return receiver;
}

// Whether the element has a value for the key: an object whose class has the key or an
// operation of that name; otherwise a stored object whose entity has an attribute of that name
// (relationships do not count); otherwise a dictionary holding an entry for the key.
bool hasValueForKey(const QVariant &element, const QString &key);

// The number of elements of the receiver that have a value for the key. A receiver that cannot
// enumerate its objects raises "invalid receiver for countValuesForKey" through the assertion
// handler.
std::size_t countValuesForKey(const QVariant &receiver, const QString &key);

// Whether an element of the receiver has a positive value for the key path; a leading operator
// ("@avg.duration") is dropped first, and an operator alone answers false. The receiver check
// and its failure are those of countValuesForKey.
bool hasDoubleValuesForKeyPath(const QVariant &receiver, const QString &keyPath);

// The elements a receiver enumerates: those of a list, the values of a dictionary, or the list
// an object answers to its operation "objectEnumerator". Nothing for any other value.
std::optional<QVariantList> objectEnumeratorElements(const QVariant &receiver);

// A value read as a number: a date counts as its seconds since the reference date, any other
// value by its double value (nil, the null object and non-numbers count as 0).
double doubleValueOfValue(const QVariant &value);

} // namespace MRKitLegacy
