/*
 * Checks the SQL translation of predicates against their evaluation in memory. Both work on the
 * rows from rows(): SetUp writes them to an in-memory SQLite table, and evaluate() hands them to
 * the predicate as maps. For each case the test parses a format, translates it with RouteMapping,
 * runs the clause through select() and compares the two lists of ids. How strictly they must agree
 * depends on the Expect value of the case. A new column has to be added to the table, the mapping,
 * Row and rowObject together.
 */
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/ValueComparison.h"

#include <QHash>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

using platform::Date;
using platform::Predicate;
using platform::PredicatePtr;
using platform::PredicateSqlTranslation;

namespace {

// Maps the keys of the test rows to the columns of the table "routes"; "tags" and "note" stay
// unmapped. Dates are stored as seconds since 2001, booleans as 0 and 1.
class RouteMapping : public platform::PredicateSqlMapping
{
public:
    std::optional<QString> columnForKeyPath(const QString &keyPath) const override
    {
        // "index" maps to a differently named column. INDEX is an SQL keyword, so a clause that
        // used the key in place of the mapped name would not even prepare.
        static const QHash<QString, QString> columns = {
            {QStringLiteral("name"), QStringLiteral("name")},   {QStringLiteral("distance"), QStringLiteral("distance")},
            {QStringLiteral("flagged"), QStringLiteral("flagged")}, {QStringLiteral("index"), QStringLiteral("idx")},
            {QStringLiteral("date"), QStringLiteral("date")},
        };
        const auto found = columns.constFind(keyPath);
        // A key without a column yields nullopt, which is distinct from an empty name; "note" and
        // "tags" take this path.
        if (found == columns.constEnd())
            return std::nullopt;
        return *found;
    }
    // The key is ignored, and SetUp relies on that by passing an empty one. Stored values and
    // compared values go through this same conversion, so date(100) is 100.0 on both sides.
    QVariant sqlValue(const QString &, const QVariant &value) const override
    {
        if (const std::optional<double> seconds = platform::ValueComparison::dateSeconds(value))
            return *seconds;
        // Tests the stored type, because toBool() would also accept numbers and turn an index of 5
        // into 1.
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        return value;
    }
};

// The columns are variants so that an empty one can stand for nil; row 5 has nothing but an id and
// a distance.
struct Row
{
    int id;
    QVariant name;
    QVariant distance;
    QVariant flagged;
    QVariant index;
    QVariant date;
    // Has no column in the table and reaches the predicate through rowObject alone.
    QVariant tags;
};

QVariant date(double seconds)
{
    return QVariant::fromValue(Date(seconds));
}

const QList<Row> &rows()
{
    // The values sit on edges: an empty name (4) beside a nil one (5), both qint64 limits (6 and
    // 10), wildcard characters in names (6 and 7), quotes (8), and dates just around 100 (9 and
    // 11). Ids ascend, which the comparison of result lists depends on.
    static const QList<Row> table = {
        {1, QStringLiteral("Alpine Loop"), 12000.0, true, 5, date(100), QVariantList{QStringLiteral("x")}},
        {2, QStringLiteral("alpine"), 800.0, false, -3, {}, {}},
        {3, QStringLiteral("Zürich"), {}, true, 0, date(5000), {}},
        {4, QStringLiteral(""), 0.0, false, 7, date(100), {}},
        {5, {}, 500.5, {}, {}, {}, {}},
        {6, QStringLiteral("a*b?c[1]"), 3.0, false, std::numeric_limits<qint64>::max(), date(-10), {}},
        {7, QStringLiteral("100%_off"), 42.0, true, 42, date(0), {}},
        {8, QStringLiteral("O'Brien \"q\""), 1e9, false, 1, date(1e9), {}},
        {9, QStringLiteral("Lo"), 12000.0, false, 2, date(100.5), {}},
        {10, QStringLiteral("loop"), 1000.0, true, std::numeric_limits<qint64>::min(), date(100), {}},
        {11, QStringLiteral("ab"), 999.99, false, 3, date(99), {}},
    };
    return table;
}

QVariantMap rowObject(const Row &row)
{
    // Nil values are inserted too, so their keys exist with an empty variant. "note" has no entry
    // at all.
    QVariantMap object;
    object.insert(QStringLiteral("name"), row.name);
    object.insert(QStringLiteral("distance"), row.distance);
    object.insert(QStringLiteral("flagged"), row.flagged);
    object.insert(QStringLiteral("index"), row.index);
    object.insert(QStringLiteral("date"), row.date);
    object.insert(QStringLiteral("tags"), row.tags);
    return object;
}

// More values than one statement should bind.
QVariantList longList()
{
    // 40000 is above the 32766 parameters that SQLite accepts in a statement by default.
    QVariantList values;
    for (int i = 0; i < 40000; ++i)
        values.append(i);
    return values;
}

// Each test gets its own database, since the fixture is built anew and a :memory: database belongs
// to its connection.
class PredicateSql : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &_db), SQLITE_OK);
        // The INSERT below names no columns, so the order here must match the order of its values.
        exec("CREATE TABLE routes (id INTEGER PRIMARY KEY, name TEXT, distance REAL, flagged INTEGER, idx INTEGER, "
             "date REAL)");
        for (const Row &row : rows()) {
            sqlite3_stmt *statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(_db, "INSERT INTO routes VALUES (?, ?, ?, ?, ?, ?)", -1, &statement, nullptr),
                      SQLITE_OK);
            const RouteMapping mapping;
            const QVariantList values = {row.id, row.name, row.distance, mapping.sqlValue({}, row.flagged), row.index,
                                         mapping.sqlValue({}, row.date)};
            for (int i = 0; i < values.size(); ++i)
                bind(statement, i + 1, values.at(i));
            // EXPECT rather than ASSERT, so that the statement is still finalized when a row is
            // refused.
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
    }
    // sqlite3_close refuses to close a connection that has unfinalized statements, which is why
    // the helpers finalize theirs first.
    void TearDown() override { sqlite3_close(_db); }

    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(_db); }

    static void bind(sqlite3_stmt *statement, int index, const QVariant &value)
    {
        if (platform::isNilOrNull(value)) {
            // Null is handled first, so that a nil value becomes SQL NULL and not the 0 or empty
            // text its conversion would give.
            sqlite3_bind_null(statement, index);
        } else if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
            // Floating types are taken out before the general number branch, where toLongLong
            // would lose the fraction of 500.5.
            sqlite3_bind_double(statement, index, value.toDouble());
        } else if (platform::ValueComparison::isNumber(value)) {
            // The 64-bit binding keeps the largest qint64 exact, which a double cannot hold.
            sqlite3_bind_int64(statement, index, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because the array
            // dies at the end of this block, before the statement is stepped.
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }

    // The ids of the rows the clause selects.
    QList<int> select(const PredicateSqlTranslation &translation)
    {
        QByteArray sql = "SELECT id FROM routes";
        // An empty clause means no restriction, so an untranslated predicate, or a default
        // translation, selects the whole table.
        if (!translation.where.isEmpty())
            sql += " WHERE " + translation.where.toUtf8();
        // Matches the order in which evaluate() walks the rows, so the lists can be compared
        // element by element.
        sql += " ORDER BY id";
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            // ASSERT macros need a function returning void, so the failure is recorded by hand and
            // an empty list returned.
            ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(_db);
            return {};
        }
        // Bindings follow the order of the question marks, and SQLite counts parameters from 1.
        for (int i = 0; i < translation.bindings.size(); ++i)
            bind(statement, i + 1, translation.bindings.at(i));
        QList<int> ids;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.append(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return ids;
    }

    // The reference result, which the SQL is measured against.
    static QList<int> evaluate(const PredicatePtr &predicate)
    {
        QList<int> ids;
        for (const Row &row : rows())
            if (predicate->evaluateWithObject(rowObject(row)))
                ids.append(row.id);
        return ids;
    }

    sqlite3 *_db = nullptr;
};

std::string text(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(',')).toStdString();
}

// Exact means that the clause alone decides. Superset means that a clause exists but may let extra
// rows through, so the predicate must still be evaluated on them. Untranslated means that there is
// no clause.
enum class Expect { Exact, Superset, Untranslated };

} // namespace

TEST_F(PredicateSql, SelectsWhatTheEvaluationInMemoryAccepts)
{
    struct Case
    {
        const char *format;
        QVariantList arguments;
        Expect expect;
    };
    // "distance > 1000" should give 1,8,9, as row 10 holds exactly 1000. An AND may drop a part it
    // cannot translate, since that only widens the selection. An OR may not, because rows matching
    // the dropped side would be lost, and neither may a NOT, because negating a widened selection
    // narrows it.
    const Case cases[] = {
        {"name == 'alpine'", {}, Expect::Exact},
        {"name != 'alpine'", {}, Expect::Exact},
        {"name == nil", {}, Expect::Exact},
        {"name != nil", {}, Expect::Exact},
        {"name == %@", {QStringLiteral("O'Brien \"q\"")}, Expect::Exact},
        {"name == %@", {QStringLiteral("'; DROP TABLE routes; --")}, Expect::Exact},
        {"name < 'b'", {}, Expect::Exact},
        {"distance > 1000", {}, Expect::Exact},
        {"distance <= 800", {}, Expect::Exact},
        {"distance < nil", {}, Expect::Exact},
        {"5000 < distance", {}, Expect::Exact},
        {"1000 >= distance", {}, Expect::Exact},
        {"flagged == YES", {}, Expect::Exact},
        {"flagged == NO", {}, Expect::Exact},
        {"flagged != YES", {}, Expect::Exact},
        {"index == %ld", {std::numeric_limits<qint64>::max()}, Expect::Exact},
        {"index < %ld", {std::numeric_limits<qint64>::min() + 1}, Expect::Exact},
        {"index IN {0, 7, 42}", {}, Expect::Exact},
        {"index IN %@", {QVariant(QVariantList{})}, Expect::Exact},
        {"name IN {'alpine', nil}", {}, Expect::Exact},
        {"distance BETWEEN {500, 1000}", {}, Expect::Exact},
        {"date > %@", {date(50)}, Expect::Exact},
        {"date == %@", {date(100)}, Expect::Exact},
        {"date != %@", {date(100)}, Expect::Exact},
        {"name BEGINSWITH 'Al'", {}, Expect::Exact},
        {"name BEGINSWITH ''", {}, Expect::Exact},
        {"name BEGINSWITH 'Zü'", {}, Expect::Exact},
        {"name ENDSWITH 'op'", {}, Expect::Exact},
        {"name ENDSWITH ''", {}, Expect::Exact},
        {"name ENDSWITH 'a longer text than any name'", {}, Expect::Exact},
        {"name ENDSWITH 'ich'", {}, Expect::Exact},
        {"name CONTAINS 'p'", {}, Expect::Exact},
        {"name CONTAINS '%'", {}, Expect::Exact},
        {"name CONTAINS '_'", {}, Expect::Exact},
        {"name LIKE 'a*'", {}, Expect::Exact},
        {"name LIKE '*[1]'", {}, Expect::Exact},
        {"name LIKE '?lpine'", {}, Expect::Exact},
        {"name LIKE '100%_off'", {}, Expect::Exact},
        {"name LIKE 'a\\\\*b*'", {}, Expect::Exact}, // an escaped star is a star
        {"NOT name == 'alpine'", {}, Expect::Exact},
        {"NOT distance > 1000", {}, Expect::Exact},
        {"NOT (name BEGINSWITH 'A' OR flagged == YES)", {}, Expect::Exact},
        {"NOT NOT distance < 1000", {}, Expect::Exact},
        {"distance > 1000 AND flagged == YES", {}, Expect::Exact},
        {"name == 'x' OR distance < 1", {}, Expect::Exact},
        {"TRUEPREDICATE", {}, Expect::Exact},
        {"FALSEPREDICATE", {}, Expect::Exact},
        // folded text comparisons, regular expressions and unmapped keys narrow in memory
        {"distance > 100 AND name BEGINSWITH[c] 'al'", {}, Expect::Superset},
        {"flagged == YES AND name ==[cd] 'zurich'", {}, Expect::Superset},
        {"distance < 1000 AND ANY tags == 'x'", {}, Expect::Superset},
        {"name BEGINSWITH[c] 'al'", {}, Expect::Untranslated},
        {"name MATCHES 'a.*'", {}, Expect::Untranslated},
        {"ANY tags == 'x'", {}, Expect::Untranslated},
        {"note == 'x'", {}, Expect::Untranslated},
        {"name == 'x' OR name MATCHES 'b'", {}, Expect::Untranslated},
        {"NOT (distance > 1 AND name CONTAINS[c] 'x')", {}, Expect::Untranslated},
        {"name == distance", {}, Expect::Untranslated},
        {"name IN 'alpine route'", {}, Expect::Untranslated},
        {"index IN %@", {QVariant(longList())}, Expect::Untranslated},
    };
    const RouteMapping mapping;
    for (const Case &c : cases) {
        const PredicatePtr predicate = Predicate::withFormat(QString::fromUtf8(c.format), c.arguments);
        ASSERT_TRUE(predicate) << c.format;
        const PredicateSqlTranslation translation = predicate->toSql(mapping);

        // Values travel as bound parameters, never in the text.
        QString where = translation.where;
        where.remove(QStringLiteral("'text'"));
        // With the one permitted literal removed, a remaining quote means that a value or quoted
        // name was written into the clause.
        EXPECT_FALSE(where.contains(QLatin1Char('\'')) || where.contains(QLatin1Char('"'))) << c.format << ": " << where.toStdString();
        // SQLite treats an unbound parameter as NULL without complaint, so a missing binding would
        // otherwise show up as nothing but odd results.
        EXPECT_EQ(translation.where.count(QLatin1Char('?')), translation.bindings.size()) << c.format;

        const QList<int> expected = evaluate(predicate);
        const QList<int> selected = select(translation);
        switch (c.expect) {
        case Expect::Exact:
            EXPECT_TRUE(translation.exact) << c.format;
            // Holds for TRUEPREDICATE as well: it needs a real clause, because an empty one stands
            // for untranslated.
            EXPECT_FALSE(translation.where.isEmpty()) << c.format;
            EXPECT_EQ(selected, expected) << c.format << "\n  where " << translation.where.toStdString()
                                          << "\n  selects " << text(selected) << ", evaluation accepts " << text(expected);
            break;
        case Expect::Superset:
        case Expect::Untranslated:
            EXPECT_FALSE(translation.exact) << c.format;
            // One comparison covers both kinds: a superset must have a clause, an untranslated
            // predicate must have none.
            EXPECT_EQ(translation.where.isEmpty(), c.expect == Expect::Untranslated) << c.format;
            // Extra rows are acceptable because evaluation drops them later; a missing row could
            // not be recovered.
            for (int id : expected)
                EXPECT_TRUE(selected.contains(id)) << c.format << ": row " << id << " missing from " << text(selected);
            if (c.expect == Expect::Superset) {
                // A clause that is true for all rows would pass the checks above, so at least one
                // row has to be left out.
                EXPECT_LT(selected.size(), rows().size()) << c.format << " narrows nothing";
            }
            break;
        }
    }
    // The table is still there after the text that tried to drop it.
    EXPECT_EQ(select({}).size(), rows().size());
}
