#include "Platform/Store/ComparisonPredicate.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/ValueComparison.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace platform {

namespace {

constexpr qsizetype maximumInValues = 500;

// Regular expressions compiled per thread (a compiled expression is not shared between
// threads); patterns of one predicate repeat for every evaluated object.
QRegularExpression cachedExpression(const QString &pattern, bool caseInsensitive)
{
    thread_local QHash<QString, QRegularExpression> cache[2];
    QHash<QString, QRegularExpression> &table = cache[caseInsensitive ? 1 : 0];
    auto found = table.constFind(pattern);
    if (found != table.constEnd())
        return *found;
    if (table.size() >= 64)
        table.clear();
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern), options);
    table.insert(pattern, expression);
    return expression;
}

// A LIKE pattern as a regular expression: * any run of characters, ? one character, a
// backslash takes the next character literally.
QString likeToRegularExpression(const QString &pattern)
{
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*'))
            result.append(QStringLiteral(".*"));
        else if (c == QLatin1Char('?'))
            result.append(QLatin1Char('.'));
        else if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            result.append(QRegularExpression::escape(QString(pattern.at(++i))));
        else
            result.append(QRegularExpression::escape(QString(c)));
    }
    return result;
}

// The same pattern for SQLite's GLOB, whose only other special characters are the brackets.
QString likeToGlob(const QString &pattern)
{
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            c = pattern.at(++i);
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
                result.append(QLatin1Char('[')).append(c).append(QLatin1Char(']'));
                continue;
            }
        } else if (c == QLatin1Char('[')) {
            result.append(QStringLiteral("[[]"));
            continue;
        }
        result.append(c);
    }
    return result;
}

bool matchesRegularExpression(const QString &text, const QString &pattern, unsigned options)
{
    const bool diacritics = options & ComparisonPredicate::DiacriticInsensitive;
    const QString subject = diacritics ? ValueComparison::fold(text, ValueComparison::DiacriticInsensitive) : text;
    const QString folded = diacritics ? ValueComparison::fold(pattern, ValueComparison::DiacriticInsensitive) : pattern;
    const QRegularExpression expression = cachedExpression(folded, options & ComparisonPredicate::CaseInsensitive);
    return expression.isValid() && expression.match(subject).hasMatch();
}

QVariantList elementsOf(const QVariant &value)
{
    if (isNilOrNull(value))
        return {};
    if (isList(value))
        return listElements(value);
    return {value};
}

QString optionsText(unsigned options)
{
    QString text;
    if (options & ComparisonPredicate::CaseInsensitive)
        text.append(QLatin1Char('c'));
    if (options & ComparisonPredicate::DiacriticInsensitive)
        text.append(QLatin1Char('d'));
    return text.isEmpty() ? text : QLatin1Char('[') + text + QLatin1Char(']');
}

ComparisonPredicate::Operator mirrored(ComparisonPredicate::Operator op)
{
    using Op = ComparisonPredicate::Operator;
    switch (op) {
    case Op::LessThan:
        return Op::GreaterThan;
    case Op::LessThanOrEqualTo:
        return Op::GreaterThanOrEqualTo;
    case Op::GreaterThan:
        return Op::LessThan;
    case Op::GreaterThanOrEqualTo:
        return Op::LessThanOrEqualTo;
    default:
        return op;
    }
}

} // namespace

ComparisonPredicate::ComparisonPredicate(ExpressionPtr left, ExpressionPtr right, Operator op, Modifier modifier,
                                         unsigned options)
    : _left(left ? std::move(left) : Expression::constant({}))
    , _right(right ? std::move(right) : Expression::constant({}))
    , _operator(op)
    , _modifier(modifier)
    , _options(options & (CaseInsensitive | DiacriticInsensitive))
{
}

PredicatePtr ComparisonPredicate::make(const QString &keyPath, Operator op, const QVariant &value, Modifier modifier,
                                       unsigned options)
{
    return std::make_shared<ComparisonPredicate>(Expression::keyPath(keyPath), Expression::constant(value), op,
                                                 modifier, options);
}

QString ComparisonPredicate::operatorText(Operator op)
{
    switch (op) {
    case Operator::LessThan:
        return QStringLiteral("<");
    case Operator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Operator::GreaterThan:
        return QStringLiteral(">");
    case Operator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case Operator::EqualTo:
        return QStringLiteral("==");
    case Operator::NotEqualTo:
        return QStringLiteral("!=");
    case Operator::Matches:
        return QStringLiteral("MATCHES");
    case Operator::Like:
        return QStringLiteral("LIKE");
    case Operator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Operator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case Operator::In:
        return QStringLiteral("IN");
    case Operator::Contains:
        return QStringLiteral("CONTAINS");
    case Operator::Between:
        return QStringLiteral("BETWEEN");
    }
    return {};
}

bool ComparisonPredicate::compareValues(const QVariant &left, const QVariant &right, Operator op, unsigned options)
{
    switch (op) {
    case Operator::LessThan:
    case Operator::LessThanOrEqualTo:
    case Operator::GreaterThan:
    case Operator::GreaterThanOrEqualTo: {
        const std::optional<int> order = ValueComparison::order(left, right, options);
        if (!order)
            return false;
        switch (op) {
        case Operator::LessThan:
            return *order < 0;
        case Operator::LessThanOrEqualTo:
            return *order <= 0;
        case Operator::GreaterThan:
            return *order > 0;
        default:
            return *order >= 0;
        }
    }
    case Operator::EqualTo:
        return ValueComparison::equal(left, right, options);
    case Operator::NotEqualTo:
        return !ValueComparison::equal(left, right, options);
    case Operator::Matches:
        return ValueComparison::isString(left) && ValueComparison::isString(right)
            && matchesRegularExpression(left.toString(), right.toString(), options);
    case Operator::Like:
        return ValueComparison::isString(left) && ValueComparison::isString(right)
            && matchesRegularExpression(left.toString(), likeToRegularExpression(right.toString()), options);
    case Operator::BeginsWith:
    case Operator::EndsWith: {
        if (!ValueComparison::isString(left) || !ValueComparison::isString(right))
            return false;
        const QString text = ValueComparison::fold(left.toString(), options);
        const QString part = ValueComparison::fold(right.toString(), options);
        return op == Operator::BeginsWith ? text.startsWith(part) : text.endsWith(part);
    }
    case Operator::Contains:
        if (ValueComparison::isString(left))
            return ValueComparison::isString(right)
                && ValueComparison::fold(left.toString(), options).contains(ValueComparison::fold(right.toString(), options));
        if (isList(left)) {
            const QVariantList elements = listElements(left);
            return std::any_of(elements.cbegin(), elements.cend(),
                               [&](const QVariant &element) { return ValueComparison::equal(element, right, options); });
        }
        return false;
    case Operator::In:
        return compareValues(right, left, Operator::Contains, options);
    case Operator::Between: {
        const QVariantList bounds = isList(right) ? listElements(right) : QVariantList();
        if (bounds.size() != 2)
            return false;
        const std::optional<int> lower = ValueComparison::order(left, bounds.at(0), options);
        const std::optional<int> upper = ValueComparison::order(left, bounds.at(1), options);
        return lower && upper && *lower >= 0 && *upper <= 0;
    }
    }
    return false;
}

bool ComparisonPredicate::evaluateWithObject(const QVariant &object, const QVariantMap &bindings) const
{
    const QVariant left = _left->valueWithObject(object, bindings);
    const QVariant right = _right->valueWithObject(object, bindings);
    switch (_modifier) {
    case Modifier::Direct:
        return compareValues(left, right, _operator, _options);
    case Modifier::Any: {
        const QVariantList elements = elementsOf(left);
        return std::any_of(elements.cbegin(), elements.cend(),
                           [&](const QVariant &element) { return compareValues(element, right, _operator, _options); });
    }
    case Modifier::All: {
        const QVariantList elements = elementsOf(left);
        return std::all_of(elements.cbegin(), elements.cend(),
                           [&](const QVariant &element) { return compareValues(element, right, _operator, _options); });
    }
    }
    return false;
}

QString ComparisonPredicate::predicateFormat() const
{
    QString text;
    if (_modifier == Modifier::Any)
        text = QStringLiteral("ANY ");
    else if (_modifier == Modifier::All)
        text = QStringLiteral("ALL ");
    return text + _left->format() + QLatin1Char(' ') + operatorText(_operator) + optionsText(_options)
        + QLatin1Char(' ') + _right->format();
}

PredicatePtr ComparisonPredicate::withSubstitutionVariables(const QVariantMap &variables) const
{
    return std::make_shared<ComparisonPredicate>(_left->withSubstitutionVariables(variables),
                                                 _right->withSubstitutionVariables(variables), _operator, _modifier,
                                                 _options);
}

bool ComparisonPredicate::isEqual(const Predicate &other) const
{
    const auto *comparison = dynamic_cast<const ComparisonPredicate *>(&other);
    return comparison && _operator == comparison->_operator && _modifier == comparison->_modifier
        && _options == comparison->_options && _left->isEqual(*comparison->_left)
        && _right->isEqual(*comparison->_right);
}

PredicateSqlTranslation ComparisonPredicate::toSql(const PredicateSqlMapping &mapping) const
{
    // Only a mapped key path compared with constants translates; to-many comparisons, regular
    // expressions and folded text comparisons are left to the evaluation in memory.
    if (_modifier != Modifier::Direct)
        return {};
    Operator op = _operator;
    ExpressionPtr keyPathSide = _left;
    ExpressionPtr valueSide = _right;
    if (_left->type() != Expression::Type::KeyPath && _right->type() == Expression::Type::KeyPath
        && (op <= Operator::NotEqualTo)) {
        std::swap(keyPathSide, valueSide);
        op = mirrored(op);
    }
    if (keyPathSide->type() != Expression::Type::KeyPath)
        return {};
    const QString keyPath = keyPathSide->name();
    const std::optional<QString> mapped = mapping.columnForKeyPath(keyPath);
    if (!mapped || mapped->isEmpty())
        return {};
    const QString column = *mapped;

    PredicateSqlTranslation result;
    result.exact = true;

    if (op == Operator::In || op == Operator::Between) {
        const std::optional<QVariantList> values = valueSide->constantList();
        if (!values)
            return {};
        if (op == Operator::Between) {
            if (values->size() != 2 || isNilOrNull(values->at(0)) || isNilOrNull(values->at(1))
                || (_options && (ValueComparison::isString(values->at(0)) || ValueComparison::isString(values->at(1)))))
                return {};
            result.where = column + QStringLiteral(" BETWEEN ? AND ?");
            result.bindings = {mapping.sqlValue(keyPath, values->at(0)), mapping.sqlValue(keyPath, values->at(1))};
            return result;
        }
        // SQLite limits the parameters of a statement; long lists are filtered in memory.
        if (values->size() > maximumInValues)
            return {};
        QStringList placeholders;
        bool matchesNil = false;
        for (const QVariant &value : *values) {
            if (isNilOrNull(value)) {
                matchesNil = true;
                continue;
            }
            if (_options && ValueComparison::isString(value))
                return {};
            placeholders.append(QStringLiteral("?"));
            result.bindings.append(mapping.sqlValue(keyPath, value));
        }
        QStringList terms;
        if (matchesNil)
            terms.append(column + QStringLiteral(" IS NULL"));
        if (!placeholders.isEmpty())
            terms.append(column + QStringLiteral(" IN (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'));
        result.where = terms.isEmpty() ? QStringLiteral("0") : terms.join(QStringLiteral(" OR "));
        return result;
    }

    if (valueSide->type() != Expression::Type::ConstantValue)
        return {};
    const QVariant value = valueSide->constantValue();
    if (isList(value))
        return {};
    const bool text = ValueComparison::isString(value);
    if (_options && text)
        return {};

    switch (op) {
    case Operator::EqualTo:
        if (isNilOrNull(value)) {
            result.where = column + QStringLiteral(" IS NULL");
            return result;
        }
        result.where = column + QStringLiteral(" = ?");
        break;
    case Operator::NotEqualTo:
        if (isNilOrNull(value)) {
            result.where = column + QStringLiteral(" IS NOT NULL");
            return result;
        }
        // Unlike "!=", IS NOT also holds for a missing value, as the comparison in memory does.
        result.where = column + QStringLiteral(" IS NOT ?");
        break;
    case Operator::LessThan:
    case Operator::LessThanOrEqualTo:
    case Operator::GreaterThan:
    case Operator::GreaterThanOrEqualTo:
        if (isNilOrNull(value)) {
            result.where = QStringLiteral("0");
            return result;
        }
        result.where = column + QLatin1Char(' ') + operatorText(op) + QStringLiteral(" ?");
        break;
    case Operator::BeginsWith:
    case Operator::EndsWith:
    case Operator::Contains:
    case Operator::Like: {
        if (!text)
            return {};
        // Texts only: SQLite would otherwise read numbers as their decimal text.
        const QString guard = QStringLiteral("typeof(") + column + QStringLiteral(") = 'text' AND ");
        const QVariant bound = mapping.sqlValue(keyPath, value);
        if (op == Operator::BeginsWith) {
            result.where = guard + QStringLiteral("instr(") + column + QStringLiteral(", ?) = 1");
            result.bindings = {bound};
        } else if (op == Operator::EndsWith) {
            result.where = guard + QStringLiteral("substr(") + column + QStringLiteral(", length(") + column
                + QStringLiteral(") - length(?) + 1) = ?");
            result.bindings = {bound, bound};
        } else if (op == Operator::Contains) {
            result.where = guard + QStringLiteral("instr(") + column + QStringLiteral(", ?) > 0");
            result.bindings = {bound};
        } else {
            result.where = guard + column + QStringLiteral(" GLOB ?");
            result.bindings = {likeToGlob(value.toString())};
        }
        return result;
    }
    default:
        return {};
    }
    result.bindings = {mapping.sqlValue(keyPath, value)};
    return result;
}

} // namespace platform
