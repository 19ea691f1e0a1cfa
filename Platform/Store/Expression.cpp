/*
 * Evaluates the operand expressions of predicates, writes them as text, substitutes their
 * variables and compares them. The factory methods build immutable nodes, and evaluation,
 * formatting and substitution recurse through the operands of aggregates and functions. Functions
 * are described by one table, which both the check at construction and the evaluation consult.
 * Constant lists have two representations, a list value and an aggregate of constants, and
 * constantList() brings them together for comparison.
 */
#include "Platform/Store/Expression.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/PredicateParser.h"
#include "Platform/Store/ValueComparison.h"

#include <QStringList>

#include <cmath>

namespace platform {

namespace {

struct FunctionInfo
{
    const char *name;
    qsizetype arguments;
    const char *collectionOperator; // the key-value operator the function stands for, if any
};

// Names are matched exactly, with case and trailing colon. An entry with a collection operator
// needs no further code, but a one-argument entry without one needs its own branch in
// valueWithObject(), where anything not recognised earlier is treated as uppercase.
const FunctionInfo functions[] = {
    {"count:", 1, "@count"},  {"sum:", 1, "@sum"},     {"average:", 1, "@avg"}, {"min:", 1, "@min"},
    {"max:", 1, "@max"},      {"lowercase:", 1, nullptr}, {"uppercase:", 1, nullptr}, {"abs:", 1, nullptr},
    {"now", 0, nullptr},
};

const FunctionInfo *functionInfo(const QString &name)
{
    for (const FunctionInfo &info : functions)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

QString formatKeyPath(const QString &keyPath)
{
    QStringList components = keyPath.split(QLatin1Char('.'));
    // Each component is tested by itself, since a reserved word may stand anywhere in the path. If
    // only the middle word of "a.b.c" is reserved, the result is "a.#b.c".
    for (QString &component : components)
        if (PredicateParser::isReservedWord(component))
            component.prepend(QLatin1Char('#'));
    return components.join(QLatin1Char('.'));
}

QString formatNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and the infinities are not written as numbers; they come out as nil.
        if (std::isnan(d) || std::isinf(d))
            return QStringLiteral("nil");
        // Whole numbers are written as integers ("1000000000", not "1e+09"); they compare equal.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Reached by fractions and by whole numbers of 1e15 or more in magnitude. The shortest
        // precision writes just enough digits to give back the same double, so 0.1 stays "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // Unsigned types need their own conversion: through a signed 64-bit integer,
    // 18446744073709551615 would be written as -1.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    default:
        return QString::number(value.toLongLong());
    }
}

} // namespace

Expression::Expression(Type type, QVariant value, QString name, QList<ExpressionPtr> operands)
    : _type(type)
    , _value(std::move(value))
    , _name(std::move(name))
    , _operands(std::move(operands))
{
}

ExpressionPtr Expression::constant(const QVariant &value)
{
    // A list of texts is a list like any other for IN and CONTAINS.
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        QVariantList elements;
        for (const QString &text : value.toStringList())
            elements.append(text);
        return std::make_shared<Expression>(Type::ConstantValue, elements, QString(), QList<ExpressionPtr>{});
    }
    return std::make_shared<Expression>(Type::ConstantValue, value, QString(), QList<ExpressionPtr>{});
}

ExpressionPtr Expression::keyPath(const QString &keyPath)
{
    return std::make_shared<Expression>(Type::KeyPath, QVariant(), keyPath, QList<ExpressionPtr>{});
}

ExpressionPtr Expression::evaluatedObject()
{
    return std::make_shared<Expression>(Type::EvaluatedObject, QVariant(), QString(), QList<ExpressionPtr>{});
}

ExpressionPtr Expression::variable(const QString &name)
{
    return std::make_shared<Expression>(Type::Variable, QVariant(), name, QList<ExpressionPtr>{});
}

ExpressionPtr Expression::aggregate(const QList<ExpressionPtr> &elements)
{
    return std::make_shared<Expression>(Type::Aggregate, QVariant(), QString(), elements);
}

ExpressionPtr Expression::function(const QString &name, const QList<ExpressionPtr> &arguments)
{
    // Callers must expect null for an unknown name and also for a wrong number of arguments.
    // Evaluation relies on this check when it takes the first operand without testing it.
    if (!isKnownFunction(name, arguments.size()))
        return nullptr;
    return std::make_shared<Expression>(Type::Function, QVariant(), name, arguments);
}

bool Expression::isKnownFunction(const QString &name, qsizetype argumentCount)
{
    const FunctionInfo *info = functionInfo(name);
    return info && info->arguments == argumentCount;
}

QVariant Expression::valueWithObject(const QVariant &object, const QVariantMap &bindings) const
{
    switch (_type) {
    case Type::ConstantValue:
        return _value;
    case Type::EvaluatedObject:
        return object;
    case Type::KeyPath:
        return valueForKeyPath(object, _name);
    case Type::Variable:
        return bindings.value(_name);
    case Type::Aggregate: {
        QVariantList values;
        values.reserve(_operands.size());
        // Elements are evaluated against the same object and bindings, in written order; one
        // without a value still keeps its place in the list.
        for (const ExpressionPtr &element : _operands)
            values.append(element->valueWithObject(object, bindings));
        return values;
    }
    // Functions are handled after the switch, where the table entry decides how the argument is
    // treated.
    case Type::Function:
        break;
    }

    const FunctionInfo *info = functionInfo(_name);
    if (!info)
        return {};
    // The clock is read at each evaluation, so a predicate that is kept and evaluated again
    // compares with a later date.
    if (info->arguments == 0)
        return QVariant::fromValue(Date::now());
    // The argument is an expression of its own, so nested calls are worked out from the inside: in
    // abs:(sum:(x)) the sum is computed first.
    const QVariant argument = _operands.value(0)->valueWithObject(object, bindings);
    if (info->collectionOperator) {
        // A missing list counts as 0, so a comparison of count: with 0 can hold for it, while
        // sum:, average:, min: and max: give no value. This has to precede the list test, which
        // would leave count: without a value too.
        if (isNilOrNull(argument))
            return _name == QLatin1String("count:") ? QVariant(qlonglong(0)) : QVariant();
        if (!isList(argument))
            return {};
        return applyCollectionOperator(argument, QLatin1String(info->collectionOperator), QString());
    }
    // The result is a double even for an integer argument: -3 gives 3.0. Anything but a number
    // gives no value.
    if (_name == QLatin1String("abs:"))
        return ValueComparison::isNumber(argument) ? QVariant(std::fabs(argument.toDouble())) : QVariant();
    if (!ValueComparison::isString(argument))
        return {};
    // Only lowercase: and uppercase: get this far, so the second needs no test of its name.
    return _name == QLatin1String("lowercase:") ? argument.toString().toLower() : argument.toString().toUpper();
}

QString Expression::format() const
{
    switch (_type) {
    case Type::ConstantValue:
        return formatValue(_value);
    case Type::EvaluatedObject:
        return QStringLiteral("SELF");
    case Type::KeyPath:
        return formatKeyPath(_name);
    case Type::Variable:
        return QLatin1Char('$') + _name;
    case Type::Aggregate: {
        QStringList parts;
        for (const ExpressionPtr &element : _operands)
            parts.append(element->format());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Type::Function: {
        QStringList parts;
        for (const ExpressionPtr &argument : _operands)
            parts.append(argument->format());
        // The colon belongs to the name, which gives "count:(items)"; without arguments the
        // brackets remain, as in "now()".
        return _name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    }
    return {};
}

QString Expression::quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            result.append(QStringLiteral("\\\""));
            break;
        case '\\':
            result.append(QStringLiteral("\\\\"));
            break;
        case '\n':
            result.append(QStringLiteral("\\n"));
            break;
        case '\r':
            result.append(QStringLiteral("\\r"));
            break;
        case '\t':
            result.append(QStringLiteral("\\t"));
            break;
        default:
            if (c.unicode() < 0x20)
                result.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                result.append(c);
        }
    }
    result.append(QLatin1Char('"'));
    return result;
}

QString Expression::formatValue(const QVariant &value)
{
    // The kinds are tried from specific to general. The conversion to text near the end accepts
    // many types, numbers among them, and placed earlier it would put quotes around values that
    // have a form of their own.
    if (isNilOrNull(value))
        return QStringLiteral("nil");
    if (ValueComparison::isNumber(value))
        return formatNumber(value);
    if (ValueComparison::isString(value))
        return quoted(value.toString());
    // A date is written as its number of seconds inside a CAST, which keeps it distinct from a
    // plain number in the text.
    if (const std::optional<double> seconds = ValueComparison::dateSeconds(value))
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(formatNumber(*seconds));
    if (isList(value)) {
        QStringList parts;
        // Elements go through this same method, so nested lists and mixed types work: a list of 1,
        // "a" and a missing value becomes {1, "a", nil}.
        for (const QVariant &element : listElements(value))
            parts.append(formatValue(element));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (const ObjectPtr object = objectFromVariant(value))
        return object->description();
    if (value.canConvert<QString>())
        return quoted(value.toString());
    // Last resort for a value with no text form: just its type name in angle brackets.
    return QStringLiteral("<%1>").arg(QString::fromLatin1(value.metaType().name()));
}

ExpressionPtr Expression::withSubstitutionVariables(const QVariantMap &variables) const
{
    switch (_type) {
    case Type::Variable:
        // Presence is tested, not the value, so a variable supplied as nil becomes a constant nil.
        // One that is not supplied stays a variable and can be filled by a later substitution or
        // by the bindings at evaluation.
        if (variables.contains(_name))
            return constant(variables.value(_name));
        return std::make_shared<Expression>(*this);
    case Type::Aggregate:
    case Type::Function: {
        QList<ExpressionPtr> operands;
        operands.reserve(_operands.size());
        // Variables may sit at any depth, as in {1, $x} or lowercase:($name), so the operands are
        // substituted recursively and a new node is built; this one is shared and must not change.
        for (const ExpressionPtr &operand : _operands)
            operands.append(operand->withSubstitutionVariables(variables));
        return std::make_shared<Expression>(_type, _value, _name, operands);
    }
    default:
        return std::make_shared<Expression>(*this);
    }
}

std::optional<QVariantList> Expression::constantList() const
{
    if (_type == Type::ConstantValue && isList(_value))
        return listElements(_value);
    if (_type != Type::Aggregate)
        return std::nullopt;
    QVariantList values;
    for (const ExpressionPtr &element : _operands) {
        // One element that is not a constant, such as a key path or a nested aggregate, rules out
        // the whole list. An aggregate without elements passes and gives an empty list, which is
        // different from no list.
        if (element->type() != Type::ConstantValue)
            return std::nullopt;
        values.append(element->constantValue());
    }
    return values;
}

bool Expression::isEqual(const Expression &other) const
{
    // A list given as a value and an aggregate of constants are written alike; they are the same.
    const std::optional<QVariantList> mine = constantList();
    const std::optional<QVariantList> theirs = other.constantList();
    // This asks whether there is a list, not whether it has elements, so two empty lists are
    // equal. A list never equals an expression without one, and order matters: {1, 2} differs from
    // {2, 1}.
    if (mine || theirs) {
        if (!mine || !theirs || mine->size() != theirs->size())
            return false;
        for (qsizetype i = 0; i < mine->size(); ++i)
            if (!ValueComparison::equal(mine->at(i), theirs->at(i)))
                return false;
        return true;
    }
    // Aggregates that hold a variable or key path arrive here and are compared operand by operand.
    // The sizes must match first, because the loop below indexes both lists by the same position.
    if (_type != other._type || _name != other._name || _operands.size() != other._operands.size())
        return false;
    if (_type == Type::ConstantValue)
        return ValueComparison::equal(_value, other._value);
    for (qsizetype i = 0; i < _operands.size(); ++i)
        if (!_operands.at(i)->isEqual(*other._operands.at(i)))
            return false;
    return true;
}

} // namespace platform
