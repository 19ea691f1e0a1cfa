/*
 * Reads and writes keys and key paths on whatever a QVariant holds, choosing by its content: nil,
 * object, selection marker, list or dictionary. valueForKeyPath() peels off the first component
 * and recurses on the rest, until an object takes over the remaining path or a list operator
 * consumes it. Lists recurse over their elements, and operators read their operands through
 * valueForKeyPath() again.
 */
#include "Platform/Foundation/KeyValueCoding.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SelectionMarkers.h"
#include "Platform/Foundation/UndefinedKeyException.h"

#include <QVariantMap>

namespace platform {

namespace {

const QString codingSelfKey = QStringLiteral("self");

// Describes a value for an exception's text by type name and data address; an invalid QVariant has
// no type name and shows as "nil".
QString receiverOfValue(const QVariant &value)
{
    return QStringLiteral("<%1 %2>")
        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "nil"),
             QString::asprintf("%p", value.constData()));
}

// Values that come out nil stay in the result; the operators skip them themselves.
QVariantList operatorValues(const QVariant &list, const QString &keyPath)
{
    const QVariantList elements = listElements(list);
    if (keyPath.isEmpty())
        return elements;
    QVariantList values;
    values.reserve(elements.size());
    for (const QVariant &element : elements)
        values.append(valueForKeyPath(element, keyPath));
    return values;
}

} // namespace

QVariant applyCollectionOperator(const QVariant &list, const QString &op, const QString &keyPath)
{
    // Handled before the operands are gathered, so a path after @count is never evaluated and nil
    // elements count too.
    if (op == QLatin1String("@count")) {
        // Counted where it lies: an observer of a controller's count asks on every change.
        if (list.metaType() == QMetaType::fromType<ObjectList>())
            return QVariant::fromValue(qlonglong(static_cast<const ObjectList *>(list.constData())->size()));
        return QVariant::fromValue(qlonglong(listElements(list).size()));
    }

    const QVariantList values = operatorValues(list, keyPath);
    if (op == QLatin1String("@sum") || op == QLatin1String("@avg")) {
        double sum = 0;
        qsizetype count = 0;
        for (const QVariant &value : values) {
            // Skipped values do not enter the mean either: 3, nil and 5 give a sum of 8 and an
            // average of 4, not 2.67.
            if (isNilOrNull(value))
                continue;
            sum += value.toDouble();
            ++count;
        }
        if (op == QLatin1String("@sum"))
            return sum;
        return count == 0 ? 0.0 : sum / double(count);
    }
    if (op == QLatin1String("@min") || op == QLatin1String("@max")) {
        const bool wantMax = op == QLatin1String("@max");
        QVariant best;
        for (const QVariant &value : values) {
            if (isNilOrNull(value))
                continue;
            if (!best.isValid()) {
                best = value;
                continue;
            }
            // Values that cannot be ordered against the best so far compare as Unordered and are
            // passed over; among equals the first stays.
            const QPartialOrdering order = QVariant::compare(value, best);
            if ((wantMax && order == QPartialOrdering::Greater) || (!wantMax && order == QPartialOrdering::Less))
                best = value;
        }
        return best;
    }
    if (op == QLatin1String("@unionOfObjects") || op == QLatin1String("@distinctUnionOfObjects")) {
        const bool distinct = op == QLatin1String("@distinctUnionOfObjects");
        QVariantList result;
        for (const QVariant &value : values) {
            if (isNilOrNull(value))
                continue;
            // Compares with each value kept so far, so the cost grows with the number of values
            // times the distinct ones.
            if (distinct && std::any_of(result.cbegin(), result.cend(),
                                        [&](const QVariant &seen) { return isEqual(seen, value); }))
                continue;
            result.append(value);
        }
        return result;
    }
    throw UndefinedKeyException(receiverOfValue(list), QStringLiteral("valueForUndefinedKey:"), op);
}

QVariant valueForKey(const QVariant &target, const QString &key)
{
    if (isNilOrNull(target))
        return {};
    // Objects come before the "self" test, so they answer that key through their own valueForKey.
    if (const ObjectPtr object = objectFromVariant(target))
        return object->valueForKey(key);
    if (key == codingSelfKey)
        return target;
    // A selection's marker ("no selection", "multiple values") stands for the whole rest of a
    // key path such as "selection.workout.date": a form shows the marker, not an error.
    if (isSelectionMarker(target))
        return target;
    if (isList(target)) {
        // An operator as the last component, as in "sections.@count", arrives here with no path
        // after it.
        if (key.startsWith(QLatin1Char('@')))
            return applyCollectionOperator(target, key, {});
        const QVariantList elements = listElements(target);
        QVariantList values;
        values.reserve(elements.size());
        for (const QVariant &element : elements) {
            const QVariant value = valueForKey(element, key);
            // A nil result becomes the null object, so the answer has one entry per element, in
            // the same positions.
            values.append(value.isValid() ? value : null());
        }
        return values;
    }
    // A missing entry answers nil; it does not throw.
    if (target.metaType() == QMetaType::fromType<QVariantMap>())
        return target.toMap().value(key);
    throw UndefinedKeyException(receiverOfValue(target), QStringLiteral("valueForUndefinedKey:"), key);
}

QVariant valueForKeyPath(const QVariant &target, const QString &keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(target, keyPath);
    const QString first = keyPath.left(dot);
    const QString rest = keyPath.mid(dot + 1);
    // The operator takes the whole rest: "@sum.distance" applies @sum with the path "distance".
    // Without this test, the rest would be read from the operator's own result.
    if (first.startsWith(QLatin1Char('@')) && isList(target))
        return applyCollectionOperator(target, first, rest);
    // An object gets the whole path, not just its first component, and resolves the rest itself.
    if (const ObjectPtr object = objectFromVariant(target))
        return object->valueForKeyPath(keyPath);
    // For a dictionary, "a.b.c" reads "a" and goes on with "b.c" on the result. A nil on the way
    // answers nil to the end.
    return valueForKeyPath(valueForKey(target, first), rest);
}

void setValueForKey(const QVariant &target, const QVariant &value, const QString &key)
{
    if (isNilOrNull(target))
        return;
    if (const ObjectPtr object = objectFromVariant(target)) {
        object->setValueForKey(value, key);
        return;
    }
    if (isList(target)) {
        // Elements are set one by one, so an exception from one leaves the earlier ones changed.
        for (const QVariant &element : listElements(target))
            setValueForKey(element, value, key);
        return;
    }
    // Dictionaries end up here too: their entries can be read by key but not set.
    throw UndefinedKeyException(receiverOfValue(target), QStringLiteral("setValue:forUndefinedKey:"), key);
}

void setValueForKeyPath(const QVariant &target, const QVariant &value, const QString &keyPath)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        setValueForKey(target, value, keyPath);
        return;
    }
    // Splits at the last dot: "a.b.c" reads "a.b" and sets "c" on the result. If that is nil
    // nothing is set; if it is a list, each element is.
    setValueForKey(valueForKeyPath(target, keyPath.left(dot)), value, keyPath.mid(dot + 1));
}

} // namespace platform
