/*
 * Checks how SortDescriptor orders values and lists, and when it can hand the ordering over to
 * SQL. The tests go from single pairs of values, through lists of maps with several descriptors,
 * to model objects read through key paths, and end with the ORDER BY terms. Sorting works in
 * place, so tests that need the input again copy it first. The fixture fixes the default locale
 * around each test, because the localized expectations hold for US English.
 */
#include "PredicateTestModel.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/SortDescriptor.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using platform::Date;
using platform::SortDescriptor;
using Comparison = platform::SortDescriptor::Comparison;

namespace {

// Localized comparisons follow the default locale; the tests pin it.
class SortDescriptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QLocale() copies the current default, so it has to be read before setDefault replaces
        // it. In the other order TearDown would put back US English instead of the locale the
        // process started with.
        _saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(_saved); }

private:
    QLocale _saved;
};

// Knows a single column, so a key path other than "name" gives nullopt. The SQL test uses that to
// see a descriptor decline a key the table does not have.
class ColumnMapping : public platform::PredicateSqlMapping
{
public:
    std::optional<QString> columnForKeyPath(const QString &keyPath) const override
    {
        if (keyPath == QLatin1String("name"))
            return QStringLiteral("ZNAME");
        return std::nullopt;
    }
    QVariant sqlValue(const QString &, const QVariant &value) const override { return value; }
};

// The order field holds the entry's position in the input list and is never a sort key. After a
// sort it shows which entry went where, even when group and name are equal.
QVariantMap entry(const QVariant &group, const QVariant &name, int order)
{
    return {{QStringLiteral("group"), group}, {QStringLiteral("name"), name}, {QStringLiteral("order"), order}};
}

} // namespace

// Checks each row three ways: a against b, b against a, and a against b with the descriptor
// reversed. The results are compared exactly, so compareValues has to return -1, 0 or 1 and not
// just a number of the right sign.
TEST_F(SortDescriptorTest, ComparesValuesByTheChosenComparison)
{
    struct Case
    {
        Comparison comparison;
        QVariant a;
        QVariant b;
        int expected;
    };
    // Sixty seconds after the start of 2001 in UTC, the same instant as Date(60). The explicit UTC
    // zone keeps the machine's own time zone from shifting it.
    const QDateTime minuteAfterReference(QDate(2001, 1, 1), QTime(0, 1), QTimeZone::utc());
    // Several rows tell neighbouring rules apart. Plain Compare puts "a2" after "a10" because '2'
    // is greater than '1', while LocalizedStandardCompare reads 2 and 10 as numbers. The largest
    // quint64 against -1 fails if both are cast to signed 64 bits, where they would be equal.
    const Case cases[] = {
        // texts
        {Comparison::Compare, QStringLiteral("a"), QStringLiteral("B"), 1}, // by UTF-16 units
        {Comparison::Compare, QStringLiteral("a2"), QStringLiteral("a10"), 1},
        {Comparison::Compare, QStringLiteral("abc"), QStringLiteral("abc"), 0},
        {Comparison::CaseInsensitiveCompare, QStringLiteral("a"), QStringLiteral("B"), -1},
        {Comparison::CaseInsensitiveCompare, QStringLiteral("ABC"), QStringLiteral("abc"), 0},
        {Comparison::LocalizedCompare, QStringLiteral("a"), QStringLiteral("B"), -1},
        {Comparison::LocalizedCompare, QStringLiteral("é"), QStringLiteral("f"), -1},
        {Comparison::LocalizedCompare, QStringLiteral("a"), QStringLiteral("A"), -1},
        {Comparison::LocalizedCaseInsensitiveCompare, QStringLiteral("a"), QStringLiteral("A"), 0},
        {Comparison::LocalizedCaseInsensitiveCompare, QStringLiteral("Zebra"), QStringLiteral("apple"), 1},
        {Comparison::LocalizedStandardCompare, QStringLiteral("a2"), QStringLiteral("a10"), -1},
        {Comparison::LocalizedStandardCompare, QStringLiteral("Track 9.gpx"), QStringLiteral("track 10.gpx"), -1},
        {Comparison::LocalizedStandardCompare, QStringLiteral("b1"), QStringLiteral("a20"), 1},
        // numbers of any type, booleans as 0 and 1
        {Comparison::Compare, 2, 10, -1},
        {Comparison::Compare, 2, 2.0, 0},
        {Comparison::Compare, 2.5, qint64(2), 1},
        {Comparison::Compare, true, 0, 1},
        {Comparison::Compare, quint64(0xFFFFFFFFFFFFFFFFull), qint64(-1), 1},
        {Comparison::LocalizedStandardCompare, 10, 9, 1},
        // dates
        {Comparison::Compare, QVariant::fromValue(Date(10)), QVariant::fromValue(Date(20)), -1},
        {Comparison::Compare, QVariant::fromValue(Date(60)), minuteAfterReference, 0},
        // nil and the null object first
        {Comparison::Compare, QVariant(), 1, -1},
        {Comparison::Compare, QStringLiteral(""), platform::null(), 1},
        {Comparison::Compare, QVariant(), platform::null(), 0},
        // values of different kinds keep one order: numbers, texts, dates
        {Comparison::Compare, 5, QStringLiteral("1"), -1},
        {Comparison::Compare, QVariant::fromValue(Date(0)), QStringLiteral("z"), 1},
    };
    for (const Case &c : cases) {
        // The key path is only a filler here: compareValues gets the two values directly and looks
        // nothing up.
        const SortDescriptor ascending(QStringLiteral("key"), true, c.comparison);
        EXPECT_EQ(ascending.compareValues(c.a, c.b), c.expected)
            << int(c.comparison) << " " << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
        EXPECT_EQ(ascending.compareValues(c.b, c.a), -c.expected) << int(c.comparison) << " reversed";
        // Reversing also moves nil: QVariant() against 1 gives -1 ascending and 1 descending, so
        // nil comes last in a descending sort.
        EXPECT_EQ(ascending.reversed().compareValues(c.a, c.b), -c.expected) << int(c.comparison) << " descending";
    }
}

TEST_F(SortDescriptorTest, SortsStablyByEachDescriptorInTurn)
{
    // Group 2 holds entries 0, 2 and 5, group 1 holds 1, 4 and 6, and entry 3 has no group.
    QVariantList entries = {
        entry(2, QStringLiteral("b"), 0), entry(1, QStringLiteral("a"), 1), entry(2, QStringLiteral("a"), 2),
        entry(QVariant(), QStringLiteral("z"), 3), entry(1, QStringLiteral("a"), 4), entry(2, QStringLiteral("b"), 5),
        entry(1, QVariant(), 6),
    };
    auto orderOf = [](const QVariantList &list) {
        QList<int> order;
        for (const QVariant &element : list)
            order.append(element.toMap().value(QStringLiteral("order")).toInt());
        return order;
    };

    QVariantList byGroupThenName = entries;
    // Within group 1, entries 1 and 4 tie on "a" and stay in input order, with the nameless 6
    // behind them. Within group 2 the two "b" entries, 0 and 5, come before the "a" of entry 2.
    SortDescriptor::sort(byGroupThenName, {SortDescriptor(QStringLiteral("group")),
                                           SortDescriptor(QStringLiteral("name"), false)});
    // Nil first; names descending, nil last among them; equal entries keep their order.
    EXPECT_EQ(orderOf(byGroupThenName), (QList<int>{3, 1, 4, 6, 0, 5, 2}));

    // Descending turns the groups round but not the ties: group 2 still reads 0, 2, 5. Reversing
    // an ascending result would give 5, 2, 0 and fail here.
    QVariantList byGroupDescending = entries;
    SortDescriptor::sort(byGroupDescending, {SortDescriptor(QStringLiteral("group"), false)});
    EXPECT_EQ(orderOf(byGroupDescending), (QList<int>{0, 2, 5, 1, 4, 6, 3}));

    QVariantList unsorted = entries;
    SortDescriptor::sort(unsorted, {});
    EXPECT_EQ(orderOf(unsorted), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SortDescriptorTest, SortsObjectsThroughKeyPaths)
{
    using predicatetest::TestCollection;
    using predicatetest::TestRoute;
    QVariantList routes;
    const QStringList names = {QStringLiteral("Route 10"), QStringLiteral("route 9"), QStringLiteral("Route 100")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto route = std::make_shared<TestRoute>();
        route->setName(names.at(i));
        TestRoute::CollectionList collections;
        // Gives the first and third route two collections and "route 9" one, so the count sort
        // below has both a clear winner and a tie.
        for (qsizetype j = 0; j < 2 - i % 2; ++j)
            collections.append(TestCollection::make(QString::number(j)));
        route->setCollections(collections);
        routes.append(platform::toVariant(route));
    }
    auto namesOf = [](const QVariantList &list) {
        QStringList result;
        for (const QVariant &route : list)
            result.append(platform::objectFromVariant<TestRoute>(route)->name());
        return result;
    };

    // Case is ignored and digits count as numbers, giving 9, 10, 100. A plain comparison would put
    // "route 9" last, since 'R' sorts before 'r'.
    SortDescriptor::sort(routes, {SortDescriptor(QStringLiteral("name"), true, Comparison::LocalizedStandardCompare)});
    EXPECT_EQ(namesOf(routes), (QStringList{QStringLiteral("route 9"), QStringLiteral("Route 10"), QStringLiteral("Route 100")}));

    // "route 9" leads with a count of 1. The other two tie at 2, and the descending name puts
    // "Route 100" before its own prefix "Route 10".
    SortDescriptor::sort(routes, {SortDescriptor(QStringLiteral("collections.@count")),
                                  SortDescriptor(QStringLiteral("name"), false)});
    EXPECT_EQ(namesOf(routes), (QStringList{QStringLiteral("route 9"), QStringLiteral("Route 100"), QStringLiteral("Route 10")}));

    // A direction chosen without a key sorts nothing: the list keeps its order (the empty key is
    // never read from an object, which would raise), and a later descriptor still decides.
    for (const bool ascending : {true, false}) {
        const QVariantList before = routes;
        SortDescriptor::sort(routes, {SortDescriptor(QString(), ascending)});
        EXPECT_EQ(namesOf(routes), namesOf(before)) << ascending;
        EXPECT_EQ(SortDescriptor(QString(), ascending).compareObjects(routes.at(0), routes.at(1)), 0);
    }
    // The list enters as "route 9", "Route 100", "Route 10", so the expected order can only come
    // from the second descriptor.
    SortDescriptor::sort(routes, {SortDescriptor(QString(), false), SortDescriptor(QStringLiteral("name"))});
    EXPECT_EQ(namesOf(routes), (QStringList{QStringLiteral("Route 10"), QStringLiteral("Route 100"), QStringLiteral("route 9")}));
}

// toSql returns an optional, and an empty one means the order cannot be expressed in SQL. The
// terms hold just a column and a direction, with no room for a locale or case rule, so those
// comparisons give nothing even for a mapped key.
TEST_F(SortDescriptorTest, TranslatesPlainComparisonsOfMappedKeysToSql)
{
    const ColumnMapping mapping;
    EXPECT_EQ(SortDescriptor(QStringLiteral("name")).toSql(mapping), QStringLiteral("ZNAME ASC"));
    EXPECT_EQ(SortDescriptor(QStringLiteral("name"), false).toSql(mapping), QStringLiteral("ZNAME DESC"));
    EXPECT_FALSE(SortDescriptor(QStringLiteral("name"), true, Comparison::LocalizedCompare).toSql(mapping));
    EXPECT_FALSE(SortDescriptor(QStringLiteral("name"), true, Comparison::CaseInsensitiveCompare).toSql(mapping));
    EXPECT_FALSE(SortDescriptor(QStringLiteral("distance")).toSql(mapping));
    EXPECT_FALSE(SortDescriptor(QString(), false).toSql(mapping));
}
