#pragma once

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Predicate;
using PredicatePtr = std::shared_ptr<const Predicate>;

// How a store maps the key paths of a predicate to SQL. Key paths it cannot map answer nothing;
// the predicate is then evaluated in memory instead.
class PredicateSqlMapping
{
public:
    virtual ~PredicateSqlMapping() = default;
    // The column expression for the key path (a column of the fetched entity's table, or a value
    // the store computes per row such as a relationship's "@count"), or nothing.
    virtual std::optional<QString> columnForKeyPath(const QString &keyPath) const = 0;
    // The value as the column stores it (dates as seconds since 2001, booleans as 0 and 1, an
    // object of a to-one key as its row key, ...). Constants of predicates arrive as written:
    // platform::Date or QDateTime, bool, any numeric type, QString, ObjectPtr.
    virtual QVariant sqlValue(const QString &keyPath, const QVariant &value) const = 0;
};

// A WHERE clause with its bound values. `exact` says whether the clause selects exactly the
// rows the predicate accepts; otherwise it selects a superset and the caller evaluates the
// predicate on what it loads. An empty clause selects everything. The bindings belong to the
// clause's '?' placeholders in order; values never appear in the clause's text.
struct PredicateSqlTranslation
{
    QString where;
    QVariantList bindings;
    bool exact = false;
};

// A condition on a value, in the role of the platform's predicates: built from a format text
// ("name BEGINSWITH[cd] %@ AND distance > 1000", "ANY collections.identifier == %@"), from
// parts, or from a block. It evaluates in memory on objects (through key-value coding), on
// dictionaries and plain values; writes its text form, which parses back; and translates to
// SQL with bound parameters where it can.
class Predicate
{
public:
    using Block = std::function<bool(const QVariant &object, const QVariantMap &bindings)>;

    virtual ~Predicate() = default;

    // Parses the format; %@ takes the next argument as a value (a list becomes a list value, as
    // IN wants), %K the next as a key path, %d %i %ld %lld %u %f %g %s and their kin the next as a
    // number or text; $NAME stands for a substitution variable. A text that does not parse, or
    // that wants more arguments than given, gives null and an error whose description is
    // "Unable to parse the format string \"...\"" and whose failure reason says where.
    static PredicatePtr withFormat(const QString &format, const QVariantList &arguments = {},
                                   Error *error = nullptr);
    static PredicatePtr withValue(bool value);
    static PredicatePtr withBlock(Block block);
    static PredicatePtr andPredicate(const QList<PredicatePtr> &subpredicates);
    static PredicatePtr orPredicate(const QList<PredicatePtr> &subpredicates);
    static PredicatePtr notPredicate(const PredicatePtr &subpredicate);

    // Whether the object (a registered object, a QVariantMap or a plain value for SELF) satisfies
    // the predicate; the bindings give the $variables. Key paths are read by key-value coding,
    // so a key an object does not know raises UndefinedKeyException as it does there.
    virtual bool evaluateWithObject(const QVariant &object, const QVariantMap &bindings = {}) const = 0;
    // The text form; a block predicate writes "BLOCKPREDICATE(...)", which does not parse back.
    virtual QString predicateFormat() const = 0;
    // The predicate with its $variables replaced by the values.
    virtual PredicatePtr withSubstitutionVariables(const QVariantMap &variables) const = 0;
    // The SQL form under the mapping. Comparisons of a mapped key path with constants translate
    // exactly (=, IS NULL, IS NOT, <, <=, >, >=, IN, BETWEEN, and case-sensitive BEGINSWITH,
    // ENDSWITH, CONTAINS, LIKE); ANY/ALL, MATCHES, [c]/[d] text comparisons, unmapped key paths
    // and blocks do not, and the clause is then a superset (not exact) or empty.
    virtual PredicateSqlTranslation toSql(const PredicateSqlMapping &mapping) const = 0;
    // Whether the other predicate is the same condition: same structure, operators, options and
    // equal constants (1, 1.0 and YES are equal; so are a list value and an aggregate of its
    // values). A block predicate equals only itself.
    virtual bool isEqual(const Predicate &other) const = 0;
    // Equality of two possibly null predicates.
    static bool isEqual(const PredicatePtr &a, const PredicatePtr &b);

    friend bool operator==(const Predicate &a, const Predicate &b) { return a.isEqual(b); }
};

} // namespace platform
