/*
 * Compares and sorts variant values by a key path, a direction and a kind of comparison.
 * compareValues is the core: it settles missing values first, then texts, then kinds that have a
 * shared order, and at last the rank of the kind. compareObjects reads the key path from both
 * objects and hands the results to it, while sortedPositions reads the keys once up front and
 * calls it on the stored values. sort rearranges a list by those positions. toSql gives the same
 * ordering as a database term where the plain comparison is used.
 */
#include "Platform/Store/SortDescriptor.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/ValueComparison.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform {

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, Comparison comparison)
    : _keyPath(std::move(keyPath))
    , _ascending(ascending)
    , _comparison(comparison)
{
}

SortDescriptor SortDescriptor::reversed() const
{
    return SortDescriptor(_keyPath, !_ascending, _comparison);
}

namespace {

// Kinds of values in the order they sort in when a key holds values of different kinds, so
// that a mixed list still has one order.
int kindRank(const QVariant &value)
{
    if (ValueComparison::isNumber(value))
        return 0;
    if (ValueComparison::isString(value))
        return 1;
    if (ValueComparison::dateSeconds(value))
        return 2;
    return 3;
}

// One collator per thread and kind of comparison: making a collator is slow, and one collator
// must not be used by two threads at once.
const QCollator &collator(SortDescriptor::Comparison comparison)
{
    // The slots are 0 for case-sensitive, 1 for case-insensitive and 2 for case-insensitive with
    // digits compared as numbers, so that "file2" comes before "file10" in slot 2.
    thread_local std::optional<QCollator> collators[3];
    const int slot = comparison == SortDescriptor::Comparison::LocalizedCompare
        ? 0
        : (comparison == SortDescriptor::Comparison::LocalizedCaseInsensitiveCompare ? 1 : 2);
    std::optional<QCollator> &entry = collators[slot];
    // A cached collator is replaced once the default locale differs from the one it was made for,
    // so a change of locale takes effect at the next comparison on each thread.
    if (!entry || entry->locale() != QLocale()) {
        entry.emplace(QLocale());
        entry->setCaseSensitivity(slot == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive);
        entry->setNumericMode(slot == 2);
        entry->setIgnorePunctuation(false);
    }
    return *entry;
}

int normalized(int result)
{
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

int SortDescriptor::compareValues(const QVariant &a, const QVariant &b) const
{
    // Computed keys are mostly plain doubles (distances, durations): compared directly, as the
    // general comparison below would.
    if (a.metaType() == QMetaType::fromType<double>() && b.metaType() == QMetaType::fromType<double>()) {
        const double x = *static_cast<const double *>(a.constData());
        const double y = *static_cast<const double *>(b.constData());
        // A NaN is neither less nor greater than another number and would count as equal to
        // everything here, so such pairs go on to the general comparison.
        if (!std::isnan(x) && !std::isnan(y)) {
            const int result = x < y ? -1 : (x > y ? 1 : 0);
            return _ascending ? result : -result;
        }
    }
    const bool aMissing = isNilOrNull(a);
    const bool bMissing = isNilOrNull(b);
    int result = 0;
    if (aMissing || bMissing) {
        // Two missing values are equal. One missing value gives -1 or 1 before the direction is
        // applied.
        result = aMissing == bMissing ? 0 : (aMissing ? -1 : 1);
    } else if (ValueComparison::isString(a) && ValueComparison::isString(b)) {
        const QString x = a.toString();
        const QString y = b.toString();
        switch (_comparison) {
        case Comparison::Compare:
            result = normalized(x.compare(y));
            break;
        case Comparison::CaseInsensitiveCompare:
            result = normalized(x.compare(y, Qt::CaseInsensitive));
            break;
        case Comparison::LocalizedCompare:
        case Comparison::LocalizedCaseInsensitiveCompare:
        case Comparison::LocalizedStandardCompare:
            result = normalized(collator(_comparison).compare(x, y));
            break;
        }
    } else if (const std::optional<int> order = ValueComparison::order(a, b)) {
        result = *order;
    } else {
        // Reached when the two values have no order of their own. The number 5 against the text
        // "5" gives ranks 0 and 1, hence -1 when ascending. Two values of the last rank come out
        // equal.
        const int rankA = kindRank(a);
        const int rankB = kindRank(b);
        result = rankA < rankB ? -1 : (rankA > rankB ? 1 : 0);
    }
    // The direction turns every result round, the one for missing values too: they come first when
    // ascending and last when descending.
    return _ascending ? result : -result;
}

int SortDescriptor::compareObjects(const QVariant &a, const QVariant &b) const
{
    // Without a key there is nothing to compare: reading the empty key of an object would raise.
    if (_keyPath.isEmpty())
        return 0;
    return compareValues(valueForKeyPath(a, _keyPath), valueForKeyPath(b, _keyPath));
}

bool SortDescriptor::lessThan(const QVariant &a, const QVariant &b, const QList<SortDescriptor> &descriptors)
{
    // The first descriptor that tells the objects apart decides; later ones break ties. With no
    // descriptors, or equality under each of them, neither object comes before the other, as a
    // strict ordering requires.
    for (const SortDescriptor &descriptor : descriptors) {
        const int order = descriptor.compareObjects(a, b);
        if (order != 0)
            return order < 0;
    }
    return false;
}

QList<qsizetype> SortDescriptor::sortedPositions(const QVariantList &objects, const QList<SortDescriptor> &descriptors)
{
    const qsizetype count = objects.size();
    const qsizetype width = descriptors.size();
    // keys[i * width + d]: the value of descriptor d's key path for object i.
    QVariantList keys;
    // With 2 descriptors, the second key of the third object lies at 2 * 2 + 1 = 5. A descriptor
    // without a key path still fills its place with an empty value, otherwise the positions after
    // it would shift.
    keys.reserve(count * width);
    for (const QVariant &object : objects)
        for (const SortDescriptor &descriptor : descriptors)
            keys.append(descriptor._keyPath.isEmpty() ? QVariant() : valueForKeyPath(object, descriptor._keyPath));
    QList<qsizetype> positions(count);
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    // Positions are sorted instead of objects, so the comparator can find the stored keys by
    // index. Stability leaves objects with equal keys in their given order. The result holds, for
    // each place in the new order, the index in the old list.
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype d = 0; d < width; ++d) {
            const SortDescriptor &descriptor = descriptors.at(d);
            if (descriptor._keyPath.isEmpty())
                continue;
            const int order = descriptor.compareValues(keys.at(a * width + d), keys.at(b * width + d));
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    return positions;
}

void SortDescriptor::sort(QVariantList &objects, const QList<SortDescriptor> &descriptors)
{
    if (descriptors.isEmpty())
        return;
    // The objects are copied into a new list, because moving them within the old one would spoil
    // positions still to be read.
    const QList<qsizetype> positions = sortedPositions(objects, descriptors);
    QVariantList sorted;
    sorted.reserve(objects.size());
    for (qsizetype position : positions)
        sorted.append(objects.at(position));
    objects = std::move(sorted);
}

std::optional<QString> SortDescriptor::toSql(const PredicateSqlMapping &mapping) const
{
    // The other comparisons depend on case rules or the user's locale, so an ordering by them gets
    // no SQL term here.
    if (_comparison != Comparison::Compare || _keyPath.isEmpty())
        return std::nullopt;
    const std::optional<QString> column = mapping.columnForKeyPath(_keyPath);
    if (!column)
        return std::nullopt;
    return *column + (_ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

} // namespace platform
