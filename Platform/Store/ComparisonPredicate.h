#pragma once

#include "Platform/Store/Expression.h"
#include "Platform/Store/Predicate.h"

namespace platform {

// A comparison of two expressions: "name BEGINSWITH[cd] 'abc'", "ANY collections.identifier
// == 'x'", "distance BETWEEN {1000, 5000}". With the ANY or ALL modifier the left side is a
// list (a to-many key path) and the comparison is made with each of its elements; ALL of an
// empty list holds. NONE is written and read as NOT ANY.
class ComparisonPredicate final : public Predicate
{
public:
    // The platform's numbering of the operators, which value types offer to predicate editors.
    enum class Operator {
        LessThan = 0,
        LessThanOrEqualTo = 1,
        GreaterThan = 2,
        GreaterThanOrEqualTo = 3,
        EqualTo = 4,
        NotEqualTo = 5,
        Matches = 6,
        Like = 7,
        BeginsWith = 8,
        EndsWith = 9,
        In = 10,
        Contains = 99,
        Between = 100,
    };
    enum class Modifier { Direct = 0, All = 1, Any = 2 };
    // Option bits of string comparisons.
    enum Option : unsigned {
        CaseInsensitive = 1,     // [c]
        DiacriticInsensitive = 2 // [d]
    };

    ComparisonPredicate(ExpressionPtr left, ExpressionPtr right, Operator op, Modifier modifier = Modifier::Direct,
                        unsigned options = 0);
    // The usual shape: key path, operator, constant.
    static PredicatePtr make(const QString &keyPath, Operator op, const QVariant &value,
                             Modifier modifier = Modifier::Direct, unsigned options = 0);

    const ExpressionPtr &leftExpression() const { return _left; }
    const ExpressionPtr &rightExpression() const { return _right; }
    Operator operatorType() const { return _operator; }
    Modifier modifier() const { return _modifier; }
    unsigned options() const { return _options; }

    // The operator as the text form writes it ("==", "BEGINSWITH").
    static QString operatorText(Operator op);

    bool evaluateWithObject(const QVariant &object, const QVariantMap &bindings = {}) const override;
    QString predicateFormat() const override;
    PredicatePtr withSubstitutionVariables(const QVariantMap &variables) const override;
    PredicateSqlTranslation toSql(const PredicateSqlMapping &mapping) const override;
    bool isEqual(const Predicate &other) const override;

    // The comparison of two values by the operator and options, without modifier.
    static bool compareValues(const QVariant &left, const QVariant &right, Operator op, unsigned options);

private:
    ExpressionPtr _left;
    ExpressionPtr _right;
    Operator _operator;
    Modifier _modifier;
    unsigned _options;
};

} // namespace platform
