/*
 * Builds predicates from a constant, a C++ block, other predicates or a format text, and compares
 * two predicates that may be null. The constant and block kinds are defined here and are reachable
 * only as PredicatePtr; and, or and not become a CompoundPredicate, and format texts go to
 * PredicateParser. Predicates are shared as pointers to const, so substituting variables builds a
 * new predicate and leaves the old one as it was.
 */
#include "Platform/Store/Predicate.h"

#include "Platform/Store/CompoundPredicate.h"
#include "Platform/Store/PredicateParser.h"

namespace platform {

namespace {

// A constant: TRUEPREDICATE or FALSEPREDICATE.
class ValuePredicate final : public Predicate
{
public:
    explicit ValuePredicate(bool value)
        : _value(value)
    {
    }
    bool evaluateWithObject(const QVariant &, const QVariantMap &) const override { return _value; }
    QString predicateFormat() const override
    {
        return _value ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    }
    PredicatePtr withSubstitutionVariables(const QVariantMap &) const override
    {
        return std::make_shared<ValuePredicate>(_value);
    }
    PredicateSqlTranslation toSql(const PredicateSqlMapping &) const override
    {
        return {_value ? QStringLiteral("1") : QStringLiteral("0"), {}, true};
    }
    bool isEqual(const Predicate &other) const override
    {
        const auto *value = dynamic_cast<const ValuePredicate *>(&other);
        return value && value->_value == _value;
    }

private:
    bool _value;
};

// A condition written in C++: evaluated in memory only.
class BlockPredicate final : public Predicate
{
public:
    explicit BlockPredicate(Block block)
        : _block(std::move(block))
    {
    }
    bool evaluateWithObject(const QVariant &object, const QVariantMap &bindings) const override
    {
        return _block && _block(object, bindings);
    }
    QString predicateFormat() const override { return QStringLiteral("BLOCKPREDICATE(%1)").arg(quintptr(this), 0, 16); }
    PredicatePtr withSubstitutionVariables(const QVariantMap &variables) const override
    {
        // The copy lets the new predicate outlive this one; capturing the member would capture
        // this instead.
        Block block = _block;
        return std::make_shared<BlockPredicate>([block, variables](const QVariant &object, const QVariantMap &bindings) {
            QVariantMap merged = variables;
            // Bindings go in second, so they win over the substituted values: variables {x: 1}
            // with bindings {x: 2} give the block x = 2.
            merged.insert(bindings);
            return block(object, merged);
        });
    }
    // The default translation has an empty clause and is not exact, so the caller loads every row
    // and evaluates the block on each.
    PredicateSqlTranslation toSql(const PredicateSqlMapping &) const override { return {}; }
    bool isEqual(const Predicate &other) const override { return &other == this; }

private:
    Block _block;
};

} // namespace

PredicatePtr Predicate::withValue(bool value)
{
    return std::make_shared<ValuePredicate>(value);
}

PredicatePtr Predicate::withBlock(Block block)
{
    return std::make_shared<BlockPredicate>(std::move(block));
}

PredicatePtr Predicate::andPredicate(const QList<PredicatePtr> &subpredicates)
{
    return std::make_shared<CompoundPredicate>(CompoundPredicate::Type::And, subpredicates);
}

PredicatePtr Predicate::orPredicate(const QList<PredicatePtr> &subpredicates)
{
    return std::make_shared<CompoundPredicate>(CompoundPredicate::Type::Or, subpredicates);
}

PredicatePtr Predicate::notPredicate(const PredicatePtr &subpredicate)
{
    // The operand travels as a list of one, since CompoundPredicate takes a list for every type.
    return std::make_shared<CompoundPredicate>(CompoundPredicate::Type::Not, QList<PredicatePtr>{subpredicate});
}

PredicatePtr Predicate::withFormat(const QString &format, const QVariantList &arguments, Error *error)
{
    return PredicateParser::parse(format, arguments, error);
}

bool Predicate::isEqual(const PredicatePtr &a, const PredicatePtr &b)
{
    // Two nulls are equal and a null differs from any predicate; past this test both can be
    // dereferenced.
    if (!a || !b)
        return !a && !b;
    return a == b || a->isEqual(*b);
}

} // namespace platform
