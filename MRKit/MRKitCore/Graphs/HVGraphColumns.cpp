/*
 * Reads chart values as doubles, with NaN standing for a missing one, and sorts data objects by
 * them. Sorting by key path first reads the whole column in one pass, then hands it to the column
 * sort. That sort orders indices, so no key path is read while comparing.
 */
#include "HVGraphColumns.h"

#include "Platform/Foundation/DoubleColumn.h"

#include <algorithm>
#include <limits>
#include <numeric>

double HVGraphDoubleForValue(const QVariant &value)
{
    return platform::doubleFromValue(value).value_or(std::numeric_limits<double>::quiet_NaN());
}

double HVGraphDoubleForKeyPath(const platform::Object *object, const QString &keyPath)
{
    if (!object)
        return std::numeric_limits<double>::quiet_NaN();
    return platform::doubleForKeyPath(*object, keyPath).value_or(std::numeric_limits<double>::quiet_NaN());
}

std::vector<double> HVGraphColumnForKeyPath(const platform::ObjectList &objects, const QString &keyPath)
{
    platform::DoubleColumn column = platform::doubleColumnForKeyPath(objects, keyPath);
    // A gap is marked apart from the values, so its slot is overwritten with NaN for callers who
    // get only the doubles.
    if (column.missingCount > 0) {
        for (std::size_t index = 0; index < column.values.size(); ++index) {
            if (column.isMissing(index))
                column.values[index] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    // A member of a local is not moved implicitly; without std::move the vector would be copied.
    return std::move(column.values);
}

platform::ObjectList HVGraphSortedObjectsByColumn(const platform::ObjectList &objects, std::vector<double> *column)
{
    // The shorter input sets the length: 3 objects with 2 values give 2 sorted objects.
    const std::size_t count = std::min<std::size_t>(objects.size(), column->size());
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const std::vector<double> &values = *column;
    // NaN compares false with everything, which would break the strict weak ordering the sort
    // requires, hence the branch for missing values. The column 3, NaN, 1, 3 gives the order 2, 0,
    // 3, 1.
    std::stable_sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) {
        const bool aMissing = HVGraphIsMissing(values[a]);
        const bool bMissing = HVGraphIsMissing(values[b]);
        if (aMissing || bMissing)
            return !aMissing && bMissing;
        return values[a] < values[b];
    });
    platform::ObjectList sorted;
    sorted.reserve(count);
    // Built apart because values still refers to *column, which is replaced only after the loop.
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
