#pragma once

#include "Platform/Store/Predicate.h"

namespace platform {

// AND, OR and NOT of other predicates. AND of nothing is true, OR of nothing false.
class CompoundPredicate final : public Predicate
{
public:
    enum class Type { Not, And, Or };

    CompoundPredicate(Type type, QList<PredicatePtr> subpredicates);

    Type type() const { return _type; }
    const QList<PredicatePtr> &subpredicates() const { return _subpredicates; }

    bool evaluateWithObject(const QVariant &object, const QVariantMap &bindings = {}) const override;
    QString predicateFormat() const override;
    PredicatePtr withSubstitutionVariables(const QVariantMap &variables) const override;
    PredicateSqlTranslation toSql(const PredicateSqlMapping &mapping) const override;
    bool isEqual(const Predicate &other) const override;

private:
    Type _type;
    QList<PredicatePtr> _subpredicates;
};

} // namespace platform
