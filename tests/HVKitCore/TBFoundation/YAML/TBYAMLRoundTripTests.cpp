#include "TBYAMLParser.h"
#include "TBYAMLWriter.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <limits>

using platform::Date;
using platform::PropertyListValue;

namespace {

// Reads a JSON list of [YAML text, Python expression] pairs from standard input and prints, per
// pair, "OK" when PyYAML reads the text as the expression's value, types included (a boolean
// is no integer there, an integer no float), else what it read.
const char *const pythonCheck = R"(
import sys, json, datetime, yaml
def same(a, b):
    if type(a) != type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b
for text, expression in json.loads(sys.stdin.buffer.read().decode('utf-8')):
    value = yaml.safe_load(text)
    print('OK' if same(value, eval(expression)) else 'READ ' + repr(value))
)";

// Prints a JSON list of what PyYAML writes for each expression of the JSON list on standard input.
const char *const pythonDump = R"(
import sys, json, datetime, yaml
expressions = json.loads(sys.stdin.buffer.read().decode('utf-8'))
print(json.dumps([yaml.safe_dump(eval(e), allow_unicode=True) for e in expressions]))
)";

QByteArray runPython(const char *script, const QJsonArray &input)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    python.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(120000))
        return "<python did not finish>";
    return python.readAllStandardOutput() + python.readAllStandardError();
}

// Equal values of the same kind; whole doubles may come back as integers of the same value.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const auto kindA = PropertyListValue::kind(a);
    const auto kindB = PropertyListValue::kind(b);
    if (platform::isNull(a) || platform::isNull(b))
        return platform::isNull(a) && platform::isNull(b);
    const auto numeric = [](PropertyListValue::Kind k) {
        return k == PropertyListValue::Kind::Integer || k == PropertyListValue::Kind::Real;
    };
    if (kindA != kindB && !(numeric(kindA) && numeric(kindB)))
        return false;
    switch (kindA) {
    case PropertyListValue::Kind::Array: {
        const QVariantList la = PropertyListValue::arrayItems(a);
        const QVariantList lb = PropertyListValue::arrayItems(b);
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameValue(la[i], lb[i]))
                return false;
        }
        return true;
    }
    case PropertyListValue::Kind::Dictionary: {
        const auto ea = PropertyListValue::dictionaryEntries(a);
        const auto eb = PropertyListValue::dictionaryEntries(b);
        if (ea.size() != eb.size())
            return false;
        for (qsizetype i = 0; i < ea.size(); ++i) {
            if (ea[i].first != eb[i].first || !sameValue(ea[i].second, eb[i].second))
                return false;
        }
        return true;
    }
    case PropertyListValue::Kind::Date:
        return PropertyListValue::dateSeconds(a) == PropertyListValue::dateSeconds(b);
    case PropertyListValue::Kind::Integer:
        if (kindB == PropertyListValue::Kind::Integer) {
            const auto ia = PropertyListValue::integer(a);
            const auto ib = PropertyListValue::integer(b);
            return ia.negative == ib.negative && ia.signedValue == ib.signedValue && ia.unsignedValue == ib.unsignedValue;
        }
        return a.toDouble() == b.toDouble();
    default:
        return a == b;
    }
}

struct Case
{
    QVariant value;
    QString python;
    // Plain texts that PyYAML takes for strings but this kit's reader, as its options say,
    // for the null object ("nil") or a number ("1e5"); the kit's writer quotes them.
    bool readsPyYAMLPlainText = true;
};

QVariant date(const char *iso)
{
    return QVariant::fromValue(Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs)));
}

// The values that must survive both ways, with PyYAML's view of each.
QList<Case> cases()
{
    return {
        {"plain", "'plain'"},
        {"", "''"},
        {platform::null(), "None"},
        {"123", "'123'"},
        {"-7", "'-7'"},
        {"true", "'true'"},
        {"false", "'false'"},
        {"yes", "'yes'"},
        {"Off", "'Off'"},
        {"null", "'null'"},
        {"nil", "'nil'", false},
        {"~", "'~'"},
        {"1.5", "'1.5'"},
        {"1e5", "'1e5'", false},
        {".inf", "'.inf'"},
        {"0x10", "'0x10'"},
        {"1:20", "'1:20'"},
        {"2026-01-01", "'2026-01-01'"},
        {"2026-01-01 10:00:00", "'2026-01-01 10:00:00'"},
        {" padded ", "' padded '"},
        {"a: b", "'a: b'"},
        {"- item", "'- item'"},
        {"#comment", "'#comment'"},
        {"two\nlines", "'two\\nlines'"},
        {QStringLiteral("Z\u00fcrich \u6771\u4eac \u20ac \U0001F600"), "'Z\\u00fcrich \\u6771\\u4eac \\u20ac \\U0001F600'"},
        {true, "True"},
        {false, "False"},
        {0, "0"},
        {42, "42"},
        {-17, "-17"},
        {std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {std::numeric_limits<quint64>::max(), "18446744073709551615"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {-1234567.0, "-1234567.0"},
        {1.0 / 3.0, "1.0/3.0"},
        {123456789.12345679, "123456789.12345679"},
        {1e20, "1e20"},
        {1.5e-7, "1.5e-7"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {std::numeric_limits<double>::infinity(), "float('inf')"},
        {-std::numeric_limits<double>::infinity(), "float('-inf')"},
        {date("2026-01-01T09:00:00Z"), "datetime.datetime(2026, 1, 1, 9, 0, tzinfo=datetime.timezone.utc)"},
        {date("2026-07-15T23:59:59.250Z"),
         "datetime.datetime(2026, 7, 15, 23, 59, 59, 250000, tzinfo=datetime.timezone.utc)"},
        {QByteArray("\x00\x01\xfe binary", 10), "b'\\x00\\x01\\xfe binary'"},
        {QVariantList{1, "a", QVariantMap{{"k", QVariantList{true, platform::null(), ""}}}},
         "[1, 'a', {'k': [True, None, '']}]"},
        {QVariantMap{{"123", "number key"}, {"true", 1.25}, {"plain", QVariantList{}}, {"map", QVariantMap{}}},
         "{'123': 'number key', 'true': 1.25, 'plain': [], 'map': {}}"},
    };
}

TEST(TBYAMLRoundTrip, WrittenYAMLReadsBackEqualInPyYAML)
{
    const QList<Case> table = cases();
    QJsonArray pairs;
    QList<QByteArray> written;
    for (const Case &c : table) {
        TBYAMLWriter writer;
        platform::Error error;
        const auto yaml = writer.dataWithPropertyList(c.value, &error);
        ASSERT_TRUE(yaml.has_value()) << c.python.toStdString() << ": " << error.localizedDescription().toStdString();
        written.append(*yaml);
        pairs.append(QJsonArray{QString::fromUtf8(*yaml), c.python});
        // The kit's own reader gives the value back as well.
        const QVariant read = TBYAMLParser::sharedGMTParser().propertyListFromYAMLData(*yaml, TBYAMLParser::defaultOptions);
        EXPECT_TRUE(sameValue(read, c.value)) << c.python.toStdString() << " written as:\n" << yaml->toStdString();
    }
    const QList<QByteArray> answers = runPython(pythonCheck, pairs).trimmed().split('\n');
    ASSERT_EQ(answers.size(), table.size()) << answers.join('\n').toStdString();
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(answers[i].trimmed(), "OK") << table[i].python.toStdString() << " written as:\n"
                                              << written[i].toStdString();
}

TEST(TBYAMLRoundTrip, PyYAMLOutputReadsBackEqual)
{
    const QList<Case> table = cases();
    QJsonArray expressions;
    for (const Case &c : table)
        expressions.append(c.python);
    const QByteArray output = runPython(pythonDump, expressions);
    const QJsonArray dumped = QJsonDocument::fromJson(output).array();
    ASSERT_EQ(dumped.size(), table.size()) << output.toStdString();
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Case &c = table[i];
        const QString yaml = dumped[i].toString();
        platform::Error error;
        const QVariant read =
            TBYAMLParser::sharedGMTParser().propertyListFromYAMLData(yaml.toUtf8(), TBYAMLParser::defaultOptions, 0, &error);
        EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        if (c.readsPyYAMLPlainText)
            EXPECT_TRUE(sameValue(read, c.value)) << c.python.toStdString() << " dumped as:\n" << yaml.toStdString();
        else
            EXPECT_FALSE(sameValue(read, c.value)) << c.python.toStdString() << " dumped as:\n" << yaml.toStdString();
    }
}

} // namespace
