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

namespace {

// Subpredicates that are themselves AND or OR are parenthesised, so that the text reads back
// with the same grouping.
QString subpredicateFormat(const PredicatePtr &predicate)
{
    const QString text = predicate->predicateFormat();
    const auto *compound = dynamic_cast<const CompoundPredicate *>(predicate.get());
    if (compound && compound->type() != CompoundPredicate::Type::Not)
        return QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

} // namespace

QString CompoundPredicate::predicateFormat() const
{
    if (_type == Type::Not)
        return QStringLiteral("NOT ")
            + (_subpredicates.isEmpty() ? QStringLiteral("FALSEPREDICATE") : subpredicateFormat(_subpredicates.first()));
    if (_subpredicates.isEmpty())
        return _type == Type::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    QStringList parts;
    for (const PredicatePtr &predicate : _subpredicates)
        parts.append(subpredicateFormat(predicate));
    return parts.join(_type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

PredicatePtr CompoundPredicate::withSubstitutionVariables(const QVariantMap &variables) const
{
    QList<PredicatePtr> substituted;
    for (const PredicatePtr &predicate : _subpredicates)
        substituted.append(predicate->withSubstitutionVariables(variables));
    return std::make_shared<CompoundPredicate>(_type, substituted);
}

bool CompoundPredicate::isEqual(const Predicate &other) const
{
    const auto *compound = dynamic_cast<const CompoundPredicate *>(&other);
    if (!compound || compound->_type != _type || compound->_subpredicates.size() != _subpredicates.size())
        return false;
    for (qsizetype i = 0; i < _subpredicates.size(); ++i)
        if (!Predicate::isEqual(_subpredicates.at(i), compound->_subpredicates.at(i)))
            return false;
    return true;
}

PredicateSqlTranslation CompoundPredicate::toSql(const PredicateSqlMapping &mapping) const
{
    PredicateSqlTranslation result;
    if (_type == Type::Not) {
        const PredicateSqlTranslation inner = _subpredicates.isEmpty() ? PredicateSqlTranslation{} : _subpredicates.first()->toSql(mapping);
        // Only an exact clause can be negated; the negation of a superset is no superset.
        // A comparison with a missing value is unknown (NULL) in SQL but false in memory, so the
        // unknown is counted as false before it is negated.
        if (inner.exact && !inner.where.isEmpty()) {
            result.where = QStringLiteral("NOT coalesce((") + inner.where + QStringLiteral("), 0)");
            result.bindings = inner.bindings;
            result.exact = true;
        }
        return result;
    }
    QStringList clauses;
    bool exact = true;
    for (const PredicatePtr &predicate : _subpredicates) {
        const PredicateSqlTranslation part = predicate->toSql(mapping);
        if (part.where.isEmpty()) {
            // Under OR a part that selects everything makes the whole OR select everything;
            // under AND it only widens the selection.
            if (_type == Type::Or)
                return {};
            exact = false;
            continue;
        }
        exact = exact && part.exact;
        clauses.append(QLatin1Char('(') + part.where + QLatin1Char(')'));
        result.bindings.append(part.bindings);
    }
    if (clauses.isEmpty())
        return {_subpredicates.isEmpty() ? (_type == Type::And ? QStringLiteral("1") : QStringLiteral("0")) : QString(),
                {}, exact};
    result.where = clauses.join(_type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    result.exact = exact;
    return result;
}

} // namespace platform
