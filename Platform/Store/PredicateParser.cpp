/*
 * Turns a predicate format text into a tree of predicates and expressions in two passes. Lexer
 * first cuts the whole text into tokens, then Parser walks them once from left to right by
 * recursive descent, from parseOr for the loosest binding down to parseExpression for single
 * operands, taking an argument at each % token. Both give up by throwing ParseFailure, which
 * PredicateParser::parse turns into a null predicate and an Error. The reserved words the parser
 * refuses as bare keys are the same set that isReservedWord answers from.
 */
#include "Platform/Store/PredicateParser.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/ComparisonPredicate.h"
#include "Platform/Store/CompoundPredicate.h"
#include "Platform/Store/Expression.h"
#include "Platform/Store/ValueComparison.h"

#include <QSet>

namespace platform {

namespace {

using Op = ComparisonPredicate::Operator;

// Deeper nesting than this is refused rather than risking the stack.
constexpr int maximumDepth = 256;

// Thrown by Lexer and Parser to leave any depth of recursion at once. It is caught in
// PredicateParser::parse and does not travel further.
struct ParseFailure
{
    // Zero-based offset into the format text, counted in UTF-16 units.
    qsizetype position;
    QString message;
};

struct Token
{
    enum class Kind { End, Identifier, Number, String, Variable, Format, Symbol };
    Kind kind = Kind::End;
    QString text;    // identifier (without '#'), symbol, variable name, or the format conversion
    QVariant value;  // numbers and strings
    bool escaped = false; // an identifier written with '#': never a keyword
    // Where the token begins in the format text, including a leading '#', '$' or '%'. For End it
    // is the length of the text, so "name ==" reports its missing operand at position 7.
    qsizetype position = 0;
};

// The words are stored in upper case, so a caller has to convert a word before looking it up. A
// word in this set can only be used as the first key of a path when it is written with '#'.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("AND"),      QStringLiteral("OR"),         QStringLiteral("NOT"),
        QStringLiteral("IN"),       QStringLiteral("ANY"),        QStringLiteral("ALL"),
        QStringLiteral("NONE"),     QStringLiteral("SOME"),       QStringLiteral("LIKE"),
        QStringLiteral("MATCHES"),  QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH"),
        QStringLiteral("CONTAINS"), QStringLiteral("BETWEEN"),    QStringLiteral("NULL"),
        QStringLiteral("NIL"),      QStringLiteral("SELF"),       QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),    QStringLiteral("YES"),        QStringLiteral("NO"),
        QStringLiteral("FIRST"),    QStringLiteral("LAST"),       QStringLiteral("SIZE"),
        QStringLiteral("SUBQUERY"), QStringLiteral("FUNCTION"),   QStringLiteral("CAST"),
        QStringLiteral("TRUEPREDICATE"), QStringLiteral("FALSEPREDICATE"),
    };
    return words;
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

class Lexer
{
public:
    explicit Lexer(const QString &text)
        : _text(text)
    {
    }

    // The list always ends with one End token, and Parser relies on this to read the current token
    // without a bounds check. Because the whole text is cut up before parsing starts, a bad
    // character near the end is reported ahead of a grammar error near the beginning.
    QList<Token> tokens()
    {
        QList<Token> result;
        for (;;) {
            Token token = next();
            result.append(token);
            if (token.kind == Token::Kind::End)
                return result;
        }
    }

private:
    // Past the end this gives a null QChar, which is neither letter, digit nor space. The scanning
    // loops therefore stop by themselves and lookahead needs no length check.
    QChar at(qsizetype i) const { return i < _text.size() ? _text.at(i) : QChar(); }

    [[noreturn]] void fail(qsizetype position, const QString &message) const { throw ParseFailure{position, message}; }

    Token next()
    {
        while (_pos < _text.size() && at(_pos).isSpace())
            ++_pos;
        Token token;
        token.position = _pos;
        if (_pos >= _text.size())
            return token;
        const QChar c = at(_pos);

        // Three spellings share one token kind: a plain word, a collection operator such as
        // @count, whose '@' stays in the text, and a word escaped with '#', whose mark is dropped.
        // A '#' without a letter or underscore after it falls through to the unexpected character
        // failure.
        if (isIdentifierStart(c) || c == QLatin1Char('@')
            || (c == QLatin1Char('#') && isIdentifierStart(at(_pos + 1)))) {
            token.kind = Token::Kind::Identifier;
            token.escaped = c == QLatin1Char('#');
            if (token.escaped)
                ++_pos;
            const qsizetype start = _pos;
            ++_pos;
            while (isIdentifierPart(at(_pos)))
                ++_pos;
            token.text = _text.mid(start, _pos - start);
            if (token.text == QLatin1String("@"))
                fail(start, QStringLiteral("Expected a collection operator"));
            return token;
        }
        // This has to come before the symbols, or ".5" would be read as a dot and a 5. A sign
        // belongs to the number only when digits follow directly; there is no arithmetic, so a
        // lone '-' or '+' is an unexpected character.
        if (c.isDigit() || (c == QLatin1Char('.') && at(_pos + 1).isDigit())
            || ((c == QLatin1Char('-') || c == QLatin1Char('+'))
                && (at(_pos + 1).isDigit() || (at(_pos + 1) == QLatin1Char('.') && at(_pos + 2).isDigit()))))
            return number(token);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return string(token);
        if (c == QLatin1Char('$')) {
            ++_pos;
            if (!isIdentifierStart(at(_pos)))
                fail(_pos, QStringLiteral("Expected a variable name"));
            const qsizetype start = _pos;
            while (isIdentifierPart(at(_pos)))
                ++_pos;
            token.kind = Token::Kind::Variable;
            token.text = _text.mid(start, _pos - start);
            return token;
        }
        if (c == QLatin1Char('%'))
            return format(token);

        // The first match wins, so the two-character symbols must stand before their one-character
        // beginnings. With "<" ahead of "<=", the text "a <= 1" would give "<" followed by a stray
        // "=".
        static const char *const symbols[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">",
                                              "!",  "(",  ")",  "{",  "}",  "[",  "]",  ",",  ".",  ":"};
        for (const char *symbol : symbols) {
            const QLatin1StringView text(symbol);
            if (QStringView(_text).mid(_pos).startsWith(text)) {
                token.kind = Token::Kind::Symbol;
                token.text = text;
                _pos += text.size();
                return token;
            }
        }
        fail(_pos, QStringLiteral("Unexpected character '%1'").arg(c));
    }

    // Reads 0x, 0o and 0b integers, decimal integers and reals. The value takes the first type
    // that holds it: qlonglong, then qulonglong, then double.
    Token number(Token &token)
    {
        const qsizetype start = _pos;
        bool negative = false;
        if (at(_pos) == QLatin1Char('-') || at(_pos) == QLatin1Char('+')) {
            negative = at(_pos) == QLatin1Char('-');
            ++_pos;
        }
        token.kind = Token::Kind::Number;
        const QChar radixMark = at(_pos + 1).toLower();
        if (at(_pos) == QLatin1Char('0')
            && (radixMark == QLatin1Char('x') || radixMark == QLatin1Char('o') || radixMark == QLatin1Char('b'))) {
            const int base = radixMark == QLatin1Char('x') ? 16 : (radixMark == QLatin1Char('o') ? 8 : 2);
            _pos += 2;
            const qsizetype digits = _pos;
            // Takes letters and digits alike and leaves the judgement to toULongLong: 0x1F gives
            // 31, while 0b102 and a bare 0x fail as malformed instead of splitting into two
            // tokens.
            while (at(_pos).isLetterOrNumber())
                ++_pos;
            bool ok = false;
            const quint64 magnitude = _text.mid(digits, _pos - digits).toULongLong(&ok, base);
            if (!ok)
                fail(start, QStringLiteral("Malformed number"));
            if (negative)
                token.value = qlonglong(-qint64(magnitude));
            else if (magnitude > quint64(std::numeric_limits<qint64>::max()))
                token.value = qulonglong(magnitude);
            else
                token.value = qlonglong(magnitude);
            return token;
        }
        bool real = false;
        while (at(_pos).isDigit())
            ++_pos;
        // The dot is taken only when a digit follows, so a number cannot end in a dot.
        if (at(_pos) == QLatin1Char('.') && at(_pos + 1).isDigit()) {
            real = true;
            ++_pos;
            while (at(_pos).isDigit())
                ++_pos;
        }
        // The exponent counts only when complete. In "3e" the letter is left standing and the
        // check below rejects the number.
        if (at(_pos).toLower() == QLatin1Char('e')
            && (at(_pos + 1).isDigit()
                || ((at(_pos + 1) == QLatin1Char('-') || at(_pos + 1) == QLatin1Char('+')) && at(_pos + 2).isDigit()))) {
            real = true;
            // Skips the 'e' and the character after it, which is either the sign or the first
            // exponent digit.
            _pos += 2;
            while (at(_pos).isDigit())
                ++_pos;
        }
        // Without this "12abc" would become the number 12 and the identifier abc, and the message
        // would point at the wrong place.
        if (isIdentifierPart(at(_pos)))
            fail(start, QStringLiteral("Malformed number"));
        const QString text = _text.mid(start, _pos - start);
        bool ok = false;
        if (!real) {
            // Signed is tried first so that ordinary integers share one type. 9223372036854775807
            // still fits, 9223372036854775808 becomes unsigned, and 18446744073709551616 ends up
            // as a double.
            const qlonglong whole = text.toLongLong(&ok);
            if (ok) {
                token.value = whole;
                return token;
            }
            const qulonglong unsignedWhole = text.toULongLong(&ok);
            if (ok) {
                token.value = unsignedWhole;
                return token;
            }
        }
        token.value = text.toDouble(&ok);
        if (!ok)
            fail(start, QStringLiteral("Malformed number"));
        return token;
    }

    // Reads a string up to the same kind of quote that opened it, so 'say "hi"' needs no escapes.
    // An unterminated string is reported at its opening quote, not at the end of the text.
    Token string(Token &token)
    {
        const QChar quote = at(_pos);
        const qsizetype start = _pos++;
        QString value;
        for (;;) {
            if (_pos >= _text.size())
                fail(start, QStringLiteral("Unterminated string"));
            const QChar c = at(_pos++);
            if (c == quote)
                break;
            if (c != QLatin1Char('\\')) {
                value.append(c);
                continue;
            }
            if (_pos >= _text.size())
                fail(start, QStringLiteral("Unterminated string"));
            const QChar e = at(_pos++);
            switch (e.unicode()) {
            case 'n':
                value.append(QLatin1Char('\n'));
                break;
            case 't':
                value.append(QLatin1Char('\t'));
                break;
            case 'r':
                value.append(QLatin1Char('\r'));
                break;
            case 'b':
                value.append(QLatin1Char('\b'));
                break;
            case 'f':
                value.append(QLatin1Char('\f'));
                break;
            case '0':
                value.append(QChar(0));
                break;
            case 'u': {
                bool ok = false;
                const ushort unit = _text.mid(_pos, 4).toUShort(&ok, 16);
                // The length is tested as well because mid returns a shorter piece near the end of
                // the text, and that piece could still be valid hexadecimal. The reported position
                // is the backslash.
                if (!ok || _pos + 4 > _text.size())
                    fail(_pos - 2, QStringLiteral("Malformed \\u escape"));
                // One escape gives one UTF-16 unit, so a character beyond U+FFFF is written as two
                // escapes, one for each surrogate.
                value.append(QChar(unit));
                _pos += 4;
                break;
            }
            default:
                // Any other escaped character stands for itself, which is how quotes and
                // backslashes are written inside a string.
                value.append(e);
            }
        }
        token.kind = Token::Kind::String;
        token.value = value;
        return token;
    }

    Token format(Token &token)
    {
        const qsizetype start = _pos++;
        // Length modifiers say how wide the C argument is; the arguments here carry their type.
        while (QStringView(u"hlqLzjt").contains(at(_pos)))
            ++_pos;
        const QChar conversion = at(_pos);
        // A '%' at the end of the text gives a null conversion, and "%%" is not in the list; both
        // fail here.
        if (conversion.isNull() || !QStringView(u"@KdDiuUoOxXfFeEgGaAsScC").contains(conversion))
            fail(start, QStringLiteral("Unknown format specifier"));
        ++_pos;
        token.kind = Token::Kind::Format;
        // Only the conversion letter is kept, so %d, %ld and %lld give the same token. No argument
        // is taken yet; Parser does that when it reaches the token.
        token.text = QString(conversion);
        return token;
    }

    // A reference, so the text must outlive the Lexer.
    const QString &_text;
    qsizetype _pos = 0;
};

class Parser
{
public:
    Parser(const QList<Token> &tokens, const QVariantList &arguments)
        : _tokens(tokens)
        , _arguments(arguments)
    {
    }

    // The whole text must form one predicate: in "a == 1 b" the comparison parses, and the
    // leftover b is then an error.
    PredicatePtr parseAll()
    {
        PredicatePtr predicate = parseOr();
        if (current().kind != Token::Kind::End)
            fail(QStringLiteral("Unexpected text after the predicate"));
        return predicate;
    }

private:
    const Token &current() const { return _tokens.at(_index); }
    // Clamped to the last token, so looking past the end sees End.
    const Token &peek(qsizetype ahead = 1) const { return _tokens.at(std::min(_index + ahead, _tokens.size() - 1)); }
    // Stays on End once it is reached, so current() remains valid however often this is called.
    void advance()
    {
        if (_index < _tokens.size() - 1)
            ++_index;
    }

    [[noreturn]] void fail(const QString &message) const { throw ParseFailure{current().position, message}; }

    // Keywords match in any letter case, so "and" works like "AND". An identifier written with '#'
    // never matches, which lets "#and" name a key.
    bool isKeyword(const Token &token, const char *word) const
    {
        return token.kind == Token::Kind::Identifier && !token.escaped
            && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const Token &token, const char *symbol) const
    {
        return token.kind == Token::Kind::Symbol && token.text == QLatin1String(symbol);
    }
    void expectSymbol(const char *symbol)
    {
        if (!isSymbol(current(), symbol))
            fail(QStringLiteral("Expected '%1'").arg(QLatin1String(symbol)));
        advance();
    }

    // Counts the nesting of parseNot and parseExpression together in one counter. A plain
    // comparison uses two levels and each surrounding parenthesis one more, so 254 parentheses
    // around "a == 1" reach the limit of 256 and still pass, while 255 are refused.
    struct DepthGuard
    {
        explicit DepthGuard(Parser &parser)
            : _parser(parser)
        {
            if (++_parser._depth > maximumDepth)
                _parser.fail(QStringLiteral("Nested too deeply"));
        }
        // This does not run when the constructor throws, so the count stays raised then; that does
        // no harm because the failure abandons the whole parse.
        ~DepthGuard() { --_parser._depth; }
        Parser &_parser;
    };

    // A chain becomes one flat compound, so "a OR b OR c" has three parts and is not nested. AND
    // is parsed one level down and binds tighter: "x == 1 OR y == 2 AND z == 3" is an OR of the
    // first comparison and an AND of the other two.
    PredicatePtr parseOr()
    {
        QList<PredicatePtr> parts{parseAnd()};
        while (isKeyword(current(), "OR") || isSymbol(current(), "||")) {
            advance();
            parts.append(parseAnd());
        }
        // A single part is returned unwrapped, so a lone comparison does not end up inside a
        // compound of one.
        return parts.size() == 1 ? parts.first()
                                 : std::make_shared<CompoundPredicate>(CompoundPredicate::Type::Or, parts);
    }

    PredicatePtr parseAnd()
    {
        QList<PredicatePtr> parts{parseNot()};
        while (isKeyword(current(), "AND") || isSymbol(current(), "&&")) {
            advance();
            parts.append(parseNot());
        }
        return parts.size() == 1 ? parts.first()
                                 : std::make_shared<CompoundPredicate>(CompoundPredicate::Type::And, parts);
    }

    // NOT takes only the next operand: "NOT x == 1 AND y == 2" negates the first comparison alone.
    // Prefixes and parentheses recurse back into this method, so the guard here bounds them both.
    PredicatePtr parseNot()
    {
        DepthGuard guard(*this);
        if (isKeyword(current(), "NOT") || isSymbol(current(), "!")) {
            advance();
            return Predicate::notPredicate(parseNot());
        }
        // A parenthesis in this place always opens a predicate, since no operand begins with one.
        if (isSymbol(current(), "(")) {
            advance();
            PredicatePtr inner = parseOr();
            expectSymbol(")");
            return inner;
        }
        // Both words are reserved, so they have to be taken before parseComparison, where
        // parseExpression would refuse them.
        if (isKeyword(current(), "TRUEPREDICATE") || isKeyword(current(), "FALSEPREDICATE")) {
            const bool value = isKeyword(current(), "TRUEPREDICATE");
            advance();
            return Predicate::withValue(value);
        }
        return parseComparison();
    }

    // Reads an optional quantifier, the left operand, the operator, its options in brackets and
    // the right operand, in that order. Operands may stand on either side, so "1 < x" parses as
    // well as "x > 1".
    PredicatePtr parseComparison()
    {
        auto modifier = ComparisonPredicate::Modifier::Direct;
        bool negated = false;
        if (isKeyword(current(), "ANY") || isKeyword(current(), "SOME")) {
            modifier = ComparisonPredicate::Modifier::Any;
            advance();
        } else if (isKeyword(current(), "ALL")) {
            modifier = ComparisonPredicate::Modifier::All;
            advance();
        } else if (isKeyword(current(), "NONE")) {
            // NONE has no modifier of its own. It is built as NOT around an ANY comparison, so
            // "NONE tags == 1" gives the same tree as "NOT ANY tags == 1".
            modifier = ComparisonPredicate::Modifier::Any;
            negated = true;
            advance();
        }
        ExpressionPtr left = parseExpression();
        const Op op = parseOperator();
        const unsigned options = parseOptions();
        ExpressionPtr right = parseExpression();
        PredicatePtr comparison = std::make_shared<ComparisonPredicate>(left, right, op, modifier, options);
        return negated ? Predicate::notPredicate(comparison) : comparison;
    }

    // Maps the spellings of an operator to one value, so "=", "==" and their kin leave no trace in
    // the tree. Symbols must match exactly, words in any letter case.
    Op parseOperator()
    {
        const Token &token = current();
        struct Name
        {
            const char *text;
            Op op;
        };
        static const Name symbols[] = {
            {"==", Op::EqualTo},           {"=", Op::EqualTo},           {"!=", Op::NotEqualTo},
            {"<>", Op::NotEqualTo},        {"<", Op::LessThan},          {"<=", Op::LessThanOrEqualTo},
            {"=<", Op::LessThanOrEqualTo}, {">", Op::GreaterThan},       {">=", Op::GreaterThanOrEqualTo},
            {"=>", Op::GreaterThanOrEqualTo},
        };
        static const Name words[] = {
            {"MATCHES", Op::Matches},   {"LIKE", Op::Like}, {"BEGINSWITH", Op::BeginsWith},
            {"ENDSWITH", Op::EndsWith}, {"IN", Op::In},     {"CONTAINS", Op::Contains},
            {"BETWEEN", Op::Between},
        };
        for (const Name &name : symbols)
            if (isSymbol(token, name.text)) {
                advance();
                return name.op;
            }
        for (const Name &name : words)
            if (isKeyword(token, name.text)) {
                advance();
                return name.op;
            }
        fail(QStringLiteral("Expected a comparison operator"));
    }

    // Gives 0 when no bracket follows the operator. The letters arrive as one identifier, so
    // "[cd]" sets both flags while "[c,d]" and "[]" fail. An 'n' is accepted but sets no flag.
    unsigned parseOptions()
    {
        if (!isSymbol(current(), "["))
            return 0;
        advance();
        if (current().kind != Token::Kind::Identifier || current().escaped)
            fail(QStringLiteral("Expected comparison options"));
        unsigned options = 0;
        for (const QChar c : current().text) {
            if (c.toLower() == QLatin1Char('c'))
                options |= ComparisonPredicate::CaseInsensitive;
            else if (c.toLower() == QLatin1Char('d'))
                options |= ComparisonPredicate::DiacriticInsensitive;
            else if (c.toLower() != QLatin1Char('n'))
                fail(QStringLiteral("Unknown comparison option '%1'").arg(c));
        }
        advance();
        expectSymbol("]");
        return options;
    }

    // Hands out the arguments in the order their % tokens stand in the text, each once. Running
    // out is a failure; arguments left over are not.
    QVariant takeArgument()
    {
        if (_argument >= _arguments.size())
            fail(QStringLiteral("Missing argument for %") + current().text);
        return _arguments.at(_argument++);
    }

    // Must be called while the % token is still current, because the conversion letter and the
    // text and position of a failure come from it. The caller advances afterwards.
    ExpressionPtr formatArgument()
    {
        const QChar conversion = current().text.at(0);
        const QVariant argument = takeArgument();
        switch (conversion.unicode()) {
        case '@':
            return Expression::constant(argument);
        case 'K': {
            const QString keyPath = ValueComparison::isString(argument) ? argument.toString() : QString();
            // Anything that is not text, and an empty text, ends here, so a key path expression
            // built from %K has a name.
            if (keyPath.isEmpty())
                fail(QStringLiteral("%K wants a key path text"));
            return Expression::keyPath(keyPath);
        }
        case 'd':
        case 'D':
        case 'i': {
            const int type = argument.metaType().id();
            // An unsigned argument is read as unsigned and then cast, as C would reinterpret it:
            // 18446744073709551615 becomes -1.
            if (type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::ULong)
                return Expression::constant(qlonglong(argument.toULongLong()));
            // The cast cuts the fraction off, so 2.9 gives 2.
            if (type == QMetaType::Double || type == QMetaType::Float)
                return Expression::constant(qlonglong(argument.toDouble()));
            return Expression::constant(argument.toLongLong());
        }
        case 'u':
        case 'U':
        case 'o':
        case 'O':
        case 'x':
        case 'X':
            // Goes through the signed type because converting a negative double directly to an
            // unsigned type is undefined. -1.0 becomes 18446744073709551615.
            if (argument.metaType().id() == QMetaType::Double || argument.metaType().id() == QMetaType::Float)
                return Expression::constant(qulonglong(qlonglong(argument.toDouble())));
            return Expression::constant(argument.toULongLong());
        case 'c':
        case 'C':
            // A text gives its first character and a number the character with that code, so both
            // "Apple" and 65 give "A".
            return Expression::constant(ValueComparison::isString(argument) ? argument.toString().left(1)
                                                                            : QString(QChar(argument.toUInt())));
        case 's':
        case 'S':
            // A null argument stays a null constant; toString would have turned it into an empty
            // text.
            return Expression::constant(isNilOrNull(argument) ? QVariant() : QVariant(argument.toString()));
        default:
            return Expression::constant(argument.toDouble());
        }
    }

    // ".name.@count" after a key path, SELF or %K.
    QString parseKeyPathTail(QString keyPath)
    {
        while (isSymbol(current(), ".")) {
            advance();
            if (current().kind != Token::Kind::Identifier)
                fail(QStringLiteral("Expected a key"));
            // The key is taken whatever word it is, so "item.first" needs no '#' although FIRST is
            // reserved. The path is empty only after a bare SELF, and then no dot is put in front:
            // "SELF.name" becomes "name".
            keyPath += (keyPath.isEmpty() ? QString() : QStringLiteral(".")) + current().text;
            advance();
        }
        return keyPath;
    }

    // Reads one operand: a constant, a variable, an argument, a list in braces, a function call, a
    // cast or a key path. Every nested list or argument comes back through here, so this guard
    // bounds their depth too.
    ExpressionPtr parseExpression()
    {
        DepthGuard guard(*this);
        const Token token = current();
        switch (token.kind) {
        case Token::Kind::End:
            fail(QStringLiteral("Expected an expression"));
        case Token::Kind::Number:
        case Token::Kind::String:
            advance();
            return Expression::constant(token.value);
        case Token::Kind::Variable:
            advance();
            return Expression::variable(token.text);
        case Token::Kind::Format: {
            ExpressionPtr expression = formatArgument();
            advance();
            // A key path given by %K can go on in the text: "%K.@count" with the argument "items"
            // becomes the single path "items.@count".
            if (expression->type() == Expression::Type::KeyPath)
                return Expression::keyPath(parseKeyPathTail(expression->name()));
            return expression;
        }
        case Token::Kind::Symbol:
            if (token.text == QLatin1String("{"))
                return parseAggregate();
            fail(QStringLiteral("Expected an expression"));
        case Token::Kind::Identifier:
            break;
        }

        // An identifier written with '#' skips all of this and is read as a key, even when a
        // parenthesis follows it.
        if (!token.escaped) {
            const QString word = token.text.toUpper();
            if (word == QLatin1String("YES") || word == QLatin1String("TRUE") || word == QLatin1String("NO")
                || word == QLatin1String("FALSE")) {
                advance();
                return Expression::constant(word == QLatin1String("YES") || word == QLatin1String("TRUE"));
            }
            if (word == QLatin1String("NIL") || word == QLatin1String("NULL")) {
                advance();
                return Expression::constant(QVariant());
            }
            if (word == QLatin1String("SELF")) {
                advance();
                const QString keyPath = parseKeyPathTail(QString());
                return keyPath.isEmpty() ? Expression::evaluatedObject() : Expression::keyPath(keyPath);
            }
            if (word == QLatin1String("CAST"))
                return parseCast();
            // The reserved words that can begin an operand were handled above, so any that get
            // here are misplaced, as in "x == AND".
            if (reservedWords().contains(word))
                fail(QStringLiteral("Unexpected keyword %1").arg(token.text));
            // Only the token after the name tells a function from a key, hence the lookahead
            // before anything is consumed.
            if (isSymbol(peek(), ":") || isSymbol(peek(), "("))
                return parseFunction();
        }
        advance();
        return Expression::keyPath(parseKeyPathTail(token.text));
    }

    // "{}" gives an empty list. After a comma another element has to follow, so "{1, 2,}" fails at
    // the closing brace.
    ExpressionPtr parseAggregate()
    {
        expectSymbol("{");
        QList<ExpressionPtr> elements;
        if (!isSymbol(current(), "}")) {
            elements.append(parseExpression());
            while (isSymbol(current(), ",")) {
                advance();
                elements.append(parseExpression());
            }
        }
        expectSymbol("}");
        return Expression::aggregate(elements);
    }

    QList<ExpressionPtr> parseArguments()
    {
        expectSymbol("(");
        QList<ExpressionPtr> arguments;
        if (!isSymbol(current(), ")")) {
            arguments.append(parseExpression());
            while (isSymbol(current(), ",")) {
                advance();
                arguments.append(parseExpression());
            }
        }
        expectSymbol(")");
        return arguments;
    }

    ExpressionPtr parseFunction()
    {
        const Token nameToken = current();
        QString name = nameToken.text;
        advance();
        if (isSymbol(current(), ":")) {
            // The colon is part of the name, so "f:(x)" looks up "f:" and "f(x)" looks up "f". At
            // most one colon is taken before the parenthesis.
            name += QLatin1Char(':');
            advance();
        }
        const QList<ExpressionPtr> arguments = parseArguments();
        ExpressionPtr function = Expression::function(name, arguments);
        // Thrown with the position of the name, because the parser has already moved past the
        // arguments.
        if (!function)
            throw ParseFailure{nameToken.position, QStringLiteral("Unknown function %1").arg(name)};
        return function;
    }

    // CAST(value, "NSDate"), as dates are written; also "NSNumber" and "NSString".
    ExpressionPtr parseCast()
    {
        // Kept for the failures below, which are found only after the whole call has been read.
        const qsizetype position = current().position;
        advance();
        const QList<ExpressionPtr> arguments = parseArguments();
        // The cast is carried out during parsing and leaves a plain constant in the tree. A key
        // path or a $variable has no value yet at this point and is refused.
        if (arguments.size() != 2 || arguments.at(0)->type() != Expression::Type::ConstantValue
            || arguments.at(1)->type() != Expression::Type::ConstantValue)
            throw ParseFailure{position, QStringLiteral("CAST wants a constant and a type name")};
        const QVariant value = arguments.at(0)->constantValue();
        const QString type = arguments.at(1)->constantValue().toString();
        if (type == QLatin1String("NSDate")) {
            // A value that is already a date is kept unchanged. Otherwise a number, or a text that
            // reads as one, is taken as seconds: both 12.5 and "12.5" give Date(12.5).
            if (ValueComparison::dateSeconds(value))
                return Expression::constant(value);
            if (ValueComparison::isNumber(value) || ValueComparison::isString(value)) {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                if (ok)
                    return Expression::constant(QVariant::fromValue(Date(seconds)));
            }
        } else if (type == QLatin1String("NSNumber")) {
            // A number keeps its own type. A date gives its seconds, and any other value is read
            // through its text with surrounding spaces removed, so " 12 " gives the double 12.
            if (ValueComparison::isNumber(value))
                return Expression::constant(value);
            if (const std::optional<double> seconds = ValueComparison::dateSeconds(value))
                return Expression::constant(*seconds);
            bool ok = false;
            const double number = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return Expression::constant(number);
        } else if (type == QLatin1String("NSString")) {
            // A text is passed on as it is, and other values are written by formatValue. Null is
            // not turned into text but falls through to the failure.
            if (!isNilOrNull(value))
                return Expression::constant(ValueComparison::isString(value) ? value : QVariant(Expression::formatValue(value)));
        }
        // Reached by values that did not convert and by type names other than the three above.
        throw ParseFailure{position, QStringLiteral("Cannot cast %1 to %2").arg(Expression::formatValue(value), type)};
    }

    // Tokens and arguments are held by reference and must outlive the Parser.
    const QList<Token> &_tokens;
    const QVariantList &_arguments;
    qsizetype _index = 0;
    // Index of the next unused argument; it moves independently of the token index.
    qsizetype _argument = 0;
    int _depth = 0;
};

} // namespace

PredicatePtr PredicateParser::parse(const QString &format, const QVariantList &arguments, Error *error)
{
    try {
        // The tokens need a name of their own here: Parser only refers to them, and they have to
        // live until parseAll returns.
        const QList<Token> tokens = Lexer(format).tokens();
        return Parser(tokens, arguments).parseAll();
    } catch (const ParseFailure &failure) {
        QVariantMap userInfo;
        userInfo.insert(Error::LocalizedDescriptionKey,
                        QStringLiteral("Unable to parse the format string \"%1\"").arg(format));
        userInfo.insert(Error::LocalizedFailureReasonKey,
                        QStringLiteral("%1 at position %2").arg(failure.message, QString::number(failure.position)));
        setError(error, Error(Error::CocoaDomain, 2048, userInfo));
        return nullptr;
    }
}

// Ignores letter case just as the parser does, so "first" counts as reserved and "firstName" does
// not.
bool PredicateParser::isReservedWord(const QString &word)
{
    return reservedWords().contains(word.toUpper());
}

} // namespace platform
