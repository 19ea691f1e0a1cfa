#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

class Expression;
using ExpressionPtr = std::shared_ptr<const Expression>;

// One side of a comparison: a constant, a key path read from the evaluated object (with
// collection operators), the object itself (SELF), a $variable, an aggregate {a, b, c} or a
// function of other expressions. Expressions are immutable and shared.
//
// Functions: count:(x), sum:(x), average:(x), min:(x), max:(x) over a list; lowercase:(x),
// uppercase:(x) of a text; abs:(x) of a number; now() the current date.
class Expression
{
public:
    enum class Type { ConstantValue = 0, EvaluatedObject = 1, Variable = 2, KeyPath = 3, Function = 4, Aggregate = 14 };

    static ExpressionPtr constant(const QVariant &value);
    static ExpressionPtr keyPath(const QString &keyPath);
    static ExpressionPtr evaluatedObject();
    static ExpressionPtr variable(const QString &name);
    static ExpressionPtr aggregate(const QList<ExpressionPtr> &elements);
    // A function by its written name ("count:", "now"); nothing for a name it does not know.
    static ExpressionPtr function(const QString &name, const QList<ExpressionPtr> &arguments);
    static bool isKnownFunction(const QString &name, qsizetype argumentCount);

    Type type() const { return _type; }
    // The value of a constant.
    const QVariant &constantValue() const { return _value; }
    // The key path, the variable name or the function name.
    const QString &name() const { return _name; }
    // The arguments of a function or the elements of an aggregate.
    const QList<ExpressionPtr> &operands() const { return _operands; }

    QVariant valueWithObject(const QVariant &object, const QVariantMap &bindings = {}) const;
    // The text form, which the predicate parser reads back.
    QString format() const;
    ExpressionPtr withSubstitutionVariables(const QVariantMap &variables) const;
    bool isEqual(const Expression &other) const;

    // The values of a constant list or of an aggregate of constants; nothing otherwise.
    std::optional<QVariantList> constantList() const;

    // A constant value as the text form writes it.
    static QString formatValue(const QVariant &value);
    static QString quoted(const QString &text);

    Expression(Type type, QVariant value, QString name, QList<ExpressionPtr> operands);

private:
    Type _type;
    QVariant _value;
    QString _name;
    QList<ExpressionPtr> _operands;
};

} // namespace platform
