#pragma once

#include "Platform/Store/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace platform {

// One key of an ordering: a key path, a direction and how values compare. A descriptor without a
// key path (a direction chosen before a key) holds every pair of objects equal: lists sorted by it
// keep their order.
class SortDescriptor
{
public:
    enum class Comparison {
        Compare,                          // numbers by value, texts by UTF-16 units, dates by time
        CaseInsensitiveCompare,
        LocalizedCompare,                 // by the user's collation
        LocalizedCaseInsensitiveCompare,
        LocalizedStandardCompare,         // as the file browser sorts names: case-insensitive, numbers by value
    };

    SortDescriptor() = default;
    explicit SortDescriptor(QString keyPath, bool ascending = true, Comparison comparison = Comparison::Compare);

    const QString &keyPath() const { return _keyPath; }
    bool ascending() const { return _ascending; }
    Comparison comparison() const { return _comparison; }
    SortDescriptor reversed() const;

    friend bool operator==(const SortDescriptor &a, const SortDescriptor &b)
    {
        return a._keyPath == b._keyPath && a._ascending == b._ascending && a._comparison == b._comparison;
    }

    // Compares the values at the key path of two objects (or dictionaries): negative, 0 or
    // positive in this descriptor's direction. Nil and the null object sort before everything;
    // values of different kinds sort numbers, then texts, then dates, then the rest.
    int compareObjects(const QVariant &a, const QVariant &b) const;
    // Compares two values as this descriptor does (without reading a key path).
    int compareValues(const QVariant &a, const QVariant &b) const;

    // Sorts stably by the descriptors in turn.
    static void sort(QVariantList &objects, const QList<SortDescriptor> &descriptors);
    // The positions of the objects in the order sort gives them. Each key path is read once per
    // object rather than once per comparison: computed keys (a distance, say) are not cheap.
    static QList<qsizetype> sortedPositions(const QVariantList &objects, const QList<SortDescriptor> &descriptors);
    // Whether a comes before b under the descriptors.
    static bool lessThan(const QVariant &a, const QVariant &b, const QList<SortDescriptor> &descriptors);

    // An ORDER BY term under the mapping ("column ASC"), or nothing when the key path or the
    // comparison cannot be expressed in SQL.
    std::optional<QString> toSql(const PredicateSqlMapping &mapping) const;

private:
    QString _keyPath;
    bool _ascending = true;
    Comparison _comparison = Comparison::Compare;
};

} // namespace platform
