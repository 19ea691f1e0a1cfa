#include "Platform/Store/SortDescriptor.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Null.h"

#include <algorithm>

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

int sign(double d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

int SortDescriptor::compareValues(const QVariant &a, const QVariant &b) const
{
    const bool aMissing = isNilOrNull(a);
    const bool bMissing = isNilOrNull(b);
    int result = 0;
    if (aMissing || bMissing) {
        result = aMissing == bMissing ? 0 : (aMissing ? -1 : 1);
    } else if (isNumber(a) && isNumber(b)) {
        result = sign(a.toDouble() - b.toDouble());
    } else if (a.metaType() == QMetaType::fromType<Date>() && b.metaType() == QMetaType::fromType<Date>()) {
        result = sign(a.value<Date>().timeIntervalSinceDate(b.value<Date>()));
    } else {
        const Qt::CaseSensitivity cs = (_comparison == Comparison::CaseInsensitiveCompare
                                        || _comparison == Comparison::LocalizedCaseInsensitiveCompare
                                        || _comparison == Comparison::LocalizedStandardCompare)
                                           ? Qt::CaseInsensitive
                                           : Qt::CaseSensitive;
        result = QString::compare(a.toString(), b.toString(), cs);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    return _ascending ? result : -result;
}

int SortDescriptor::compareObjects(const QVariant &a, const QVariant &b) const
{
    return compareValues(valueForKeyPath(a, _keyPath), valueForKeyPath(b, _keyPath));
}

bool SortDescriptor::lessThan(const QVariant &a, const QVariant &b, const QList<SortDescriptor> &descriptors)
{
    for (const SortDescriptor &descriptor : descriptors) {
        const int order = descriptor.compareObjects(a, b);
        if (order != 0)
            return order < 0;
    }
    return false;
}

void SortDescriptor::sort(QVariantList &objects, const QList<SortDescriptor> &descriptors)
{
    if (descriptors.isEmpty())
        return;
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const QVariant &a, const QVariant &b) { return lessThan(a, b, descriptors); });
}

std::optional<QString> SortDescriptor::toSql(const PredicateSqlMapping &mapping) const
{
    if (_comparison != Comparison::Compare)
        return std::nullopt;
    const std::optional<QString> column = mapping.columnForKeyPath(_keyPath);
    if (!column)
        return std::nullopt;
    return *column + (_ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

} // namespace platform
