#include "HVGraphColumns.h"

#include "Platform/Foundation/Date.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <numeric>

double HVGraphDoubleForValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>().timeIntervalSinceReferenceDate();
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return std::numeric_limits<double>::quiet_NaN();
        return date.toMSecsSinceEpoch() / 1000.0 - platform::Date::referenceDateSince1970;
    }
    bool ok = false;
    const double result = value.toDouble(&ok);
    if (!ok || !std::isfinite(result))
        return std::numeric_limits<double>::quiet_NaN();
    return result;
}

double HVGraphDoubleForKeyPath(const platform::Object *object, const QString &keyPath)
{
    if (!object)
        return std::numeric_limits<double>::quiet_NaN();
    return HVGraphDoubleForValue(object->valueForKeyPath(keyPath));
}

std::vector<double> HVGraphColumnForKeyPath(const platform::ObjectList &objects, const QString &keyPath)
{
    std::vector<double> column;
    column.reserve(objects.size());
    for (const platform::ObjectPtr &object : objects)
        column.push_back(HVGraphDoubleForKeyPath(object.get(), keyPath));
    return column;
}

platform::ObjectList HVGraphSortedObjectsByColumn(const platform::ObjectList &objects, std::vector<double> *column)
{
    const std::size_t count = std::min<std::size_t>(objects.size(), column->size());
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const std::vector<double> &values = *column;
    std::stable_sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) {
        const bool aMissing = HVGraphIsMissing(values[a]);
        const bool bMissing = HVGraphIsMissing(values[b]);
        if (aMissing || bMissing)
            return !aMissing && bMissing;
        return values[a] < values[b];
    });
    platform::ObjectList sorted;
    sorted.reserve(count);
    std::vector<double> sortedColumn;
    sortedColumn.reserve(count);
    for (std::size_t index : order) {
        sorted.append(objects.at(index));
        sortedColumn.push_back(values[index]);
    }
    *column = std::move(sortedColumn);
    return sorted;
}

platform::ObjectList HVGraphSortedObjectsByKeyPath(const platform::ObjectList &objects, const QString &keyPath)
{
    std::vector<double> column = HVGraphColumnForKeyPath(objects, keyPath);
    return HVGraphSortedObjectsByColumn(objects, &column);
}
