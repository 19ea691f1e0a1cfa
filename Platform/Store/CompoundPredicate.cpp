#include "Platform/Store/CompoundPredicate.h"

#include <QStringList>

namespace platform {

CompoundPredicate::CompoundPredicate(Type type, QList<PredicatePtr> subpredicates)
    : _type(type)
    , _subpredicates(std::move(subpredicates))
{
}

bool CompoundPredicate::evaluateWithObject(const QVariant &object, const QVariantMap &bindings) const
{
    switch (_type) {
    case Type::Not:
        return _subpredicates.isEmpty() || !_subpredicates.first()->evaluateWithObject(object, bindings);
    case Type::And:
        for (const PredicatePtr &predicate : _subpredicates)
            if (!predicate->evaluateWithObject(object, bindings))
                return false;
        return true;
    case Type::Or:
        for (const PredicatePtr &predicate : _subpredicates)
            if (predicate->evaluateWithObject(object, bindings))
                return true;
        return false;
    }
    return false;
}

QString CompoundPredicate::predicateFormat() const
{
    if (_type == Type::Not)
        return QStringLiteral("NOT ") + (_subpredicates.isEmpty() ? QStringLiteral("FALSEPREDICATE")
                                                                  : _subpredicates.first()->predicateFormat());
    if (_subpredicates.isEmpty())
        return _type == Type::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    QStringList parts;
    for (const PredicatePtr &predicate : _subpredicates) {
        const QString text = predicate->predicateFormat();
        parts.append(dynamic_cast<const CompoundPredicate *>(predicate.get()) ? QLatin1Char('(') + text + QLatin1Char(')')
                                                                               : text);
    }
    return parts.join(_type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

PredicatePtr CompoundPredicate::withSubstitutionVariables(const QVariantMap &variables) const
{
    QList<PredicatePtr> substituted;
    for (const PredicatePtr &predicate : _subpredicates)
        substituted.append(predicate->withSubstitutionVariables(variables));
    return std::make_shared<CompoundPredicate>(_type, substituted);
}

PredicateSqlTranslation CompoundPredicate::toSql(const PredicateSqlMapping &mapping) const
{
    PredicateSqlTranslation result;
    if (_type == Type::Not) {
        const PredicateSqlTranslation inner = _subpredicates.isEmpty() ? PredicateSqlTranslation{} : _subpredicates.first()->toSql(mapping);
        // Only an exact clause can be negated; the negation of a superset is no superset.
        if (inner.exact && !inner.where.isEmpty()) {
            result.where = QStringLiteral("NOT (") + inner.where + QLatin1Char(')');
            result.bindings = inner.bindings;
            result.exact = true;
        }
        return result;
    }
    QStringList clauses;
    bool exact = true;
    for (const PredicatePtr &predicate : _subpredicates) {
        const PredicateSqlTranslation part = predicate->toSql(mapping);
        if (part.where.isEmpty() || !part.exact) {
            exact = false;
            // Under OR a part that selects everything makes the whole OR select everything.
            if (_type == Type::Or)
                return {};
            if (part.where.isEmpty())
                continue;
        }
        clauses.append(QLatin1Char('(') + part.where + QLatin1Char(')'));
        result.bindings.append(part.bindings);
    }
    if (clauses.isEmpty())
        return {QString(), {}, _subpredicates.isEmpty() && _type == Type::And};
    result.where = clauses.join(_type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    result.exact = exact;
    return result;
}

} // namespace platform
