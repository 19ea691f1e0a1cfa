/*
 * Sends manual change notifications and tests which elements of a collection have a value for a
 * key. The collection tests first turn the receiver into a list of elements, then ask
 * hasValueForKey about each one; the test for positive values also reads the value and converts it
 * to a number. A receiver that cannot be enumerated goes to the assertion handler.
 */
#include "Object+MRKitLegacy.h"

#include "String+HVKitKeyPathAdditions.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObject.h"

#include <QDateTime>
#include <QVariantHash>
#include <QVariantMap>

namespace MRKitLegacy {

namespace {

const QString objectEnumeratorOperation = QStringLiteral("objectEnumerator");

// Raises through the assertion handler.
void failInvalidReceiver(const char *method, int line)
{
    platform::AssertionHandler::current().handleFailure(
        QString::fromLatin1(method), QString(),
        QStringLiteral("MRKit/MRKitCore/Foundation/Foundation-Additions/Object+MRKitLegacy"), line,
        QStringLiteral("invalid receiver for countValuesForKey"));
}

QVariantList enumeratedElementsOrFail(const QVariant &receiver, const char *method, int line)
{
    std::optional<QVariantList> elements = objectEnumeratorElements(receiver);
    if (!elements) {
        // Should the handler return, the empty list lets the callers finish with a count of 0 or
        // false.
        failInvalidReceiver(method, line);
        return {};
    }
    return *std::move(elements);
}

} // namespace

void triggerChangeValueForKey(platform::Object *receiver, const QString &key)
{
    // The thread test comes before both calls, so observers get either the complete pair or
    // nothing.
    if (!receiver || !platform::DispatchQueue::isMainThread())
        return;
    receiver->willChangeValueForKey(key);
    receiver->didChangeValueForKey(key);
}

void triggerChangeNotificationForSelector(platform::Object *receiver, const QString &selector)
{
    triggerChangeValueForKey(receiver, selector);
}

bool hasValueForKey(const QVariant &element, const QString &key)
{
    // Presence is decided without reading the value, so an element whose value for the key is nil
    // still counts.
    if (const platform::ObjectPtr object = platform::objectFromVariant(element)) {
        if (object->objectClass().hasKey(key) || object->respondsToOperation(key))
            return true;
        // Reached only when the class knows neither key nor operation of that name; a stored
        // object without an entity has no attributes to offer.
        if (const auto *stored = dynamic_cast<const platform::ManagedObject *>(object.get()))
            return stored->entity() && stored->entity()->attributeNamed(key) != nullptr;
        return false;
    }
    // The exact type test is what makes the cast of constData() below valid; it also reads the
    // dictionary in place, without converting the variant.
    if (element.metaType() == QMetaType::fromType<QVariantMap>())
        return static_cast<const QVariantMap *>(element.constData())->contains(key);
    if (element.metaType() == QMetaType::fromType<QVariantHash>())
        return static_cast<const QVariantHash *>(element.constData())->contains(key);
    return false;
}

std::size_t countValuesForKey(const QVariant &receiver, const QString &key)
{
    const QVariantList elements = enumeratedElementsOrFail(receiver, "-[NSObject countValuesForKey:]", __LINE__);
    std::size_t count = 0;
    for (const QVariant &element : elements)
        if (hasValueForKey(element, key))
            ++count;
    return count;
}

bool hasDoubleValuesForKeyPath(const QVariant &receiver, const QString &keyPath)
{
    const QVariantList elements =
        enumeratedElementsOrFail(receiver, "-[NSObject hasDoubleValuesForKeyPath:]", __LINE__);
    QString key = keyPath;
    // "@avg.duration" becomes "duration", since the elements hold the value itself and not the
    // operator's result.
    if (key.startsWith(QLatin1Char('@')))
        key = HVKitKeyPathAdditions::stringByDeletingFirstKeyPathComponent(key);
    if (key.isEmpty())
        return false;
    for (const QVariant &element : elements) {
        // Elements without the key are skipped before the read, so valueForKey is asked only for
        // keys the element is known to have.
        if (!hasValueForKey(element, key))
            continue;
        // Zero and negative values do not count, and the first positive one ends the search. A
        // date counts when it lies after the reference date.
        if (doubleValueOfValue(platform::valueForKey(element, key)) > 0)
            return true;
    }
    return false;
}

std::optional<QVariantList> objectEnumeratorElements(const QVariant &receiver)
{
    // Lists and dictionaries are matched first; only other values are tried as objects. An empty
    // list is still a valid receiver, which is why the result is optional instead of empty on
    // failure.
    if (platform::isList(receiver))
        return platform::listElements(receiver);
    if (receiver.metaType() == QMetaType::fromType<QVariantMap>())
        return static_cast<const QVariantMap *>(receiver.constData())->values();
    if (receiver.metaType() == QMetaType::fromType<QVariantHash>())
        return static_cast<const QVariantHash *>(receiver.constData())->values();
    if (const platform::ObjectPtr object = platform::objectFromVariant(receiver)) {
        if (object->respondsToOperation(objectEnumeratorOperation))
            return platform::listElements(object->performOperation(objectEnumeratorOperation));
    }
    return std::nullopt;
}

double doubleValueOfValue(const QVariant &value)
{
    // Dates are handled before the general conversion because QVariant has no double reading for
    // them and would give 0.
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>().timeIntervalSinceReferenceDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return platform::Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate();
    if (platform::isNilOrNull(value))
        return 0;
    // Numeric text is converted too: "12.5" counts as 12.5, while text that is no number gives 0.
    return value.toDouble();
}

} // namespace MRKitLegacy
