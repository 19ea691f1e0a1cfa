/*
 * Checks predicates from format text to result: a format is parsed, evaluated against a route, a
 * dictionary or a plain value, and the answer compared with the expected one. Most checks go
 * through parsed(), which reports a format that does not parse, and the larger sets are tables
 * whose rows are independent of each other. The fixture supplies two contrasting routes, so that a
 * row shows both what a format accepts and what it refuses. The later tests cover exact integers,
 * object identity, variables, equality of predicates and the way from parts to text and back.
 */
#include "PredicateTestModel.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UndefinedKeyException.h"
#include "Platform/Store/ComparisonPredicate.h"
#include "Platform/Store/CompoundPredicate.h"
#include "Platform/Store/Predicate.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using platform::ComparisonPredicate;
using platform::Date;
using platform::Predicate;
using platform::PredicatePtr;
using predicatetest::TestCollection;
using predicatetest::TestRoute;

namespace {

// Parses a format and, on failure, records the format with the parser's reason. It uses EXPECT
// because ASSERT cannot return from a function that has a result; the test therefore runs on with
// a null pointer, which callers that continue check for.
PredicatePtr parsed(const char *format, const QVariantList &arguments = {})
{
    platform::Error error;
    PredicatePtr predicate = Predicate::withFormat(QString::fromUtf8(format), arguments, &error);
    EXPECT_TRUE(predicate) << format << ": " << error.localizedFailureReason().toStdString();
    return predicate;
}

// Holds one route with every key filled and one left mostly at its defaults. googletest builds a
// new fixture for each TEST_F, so no test sees another's changes.
class PredicateEvaluation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values are picked to tell options apart: the "ü" separates [c] from [cd], and the
        // ranks 1 and 5 lie on both sides of the 2 that the ANY, ALL and NONE rows compare with.
        auto loop = std::make_shared<TestRoute>();
        loop->setName(QStringLiteral("Zürich Loop"));
        loop->setDistance(12500);
        loop->setFlagged(true);
        loop->setIndex(7);
        loop->setDate(QVariant::fromValue(Date(1000)));
        loop->setCollections({TestCollection::make(QStringLiteral("TNCollection_user.a"), 1),
                              TestCollection::make(QStringLiteral("TNCollection_system.import"), 5)});
        // The flag, the date and the collections are not set, so they stay false, an invalid
        // QVariant and an empty list. The rows on nil and on empty to-many keys depend on that.
        auto alpine = std::make_shared<TestRoute>();
        alpine->setName(QStringLiteral("alpine"));
        alpine->setDistance(800);
        alpine->setIndex(-3);
        // Evaluation takes a QVariant. The local pointers end with SetUp, so these variants are
        // what the test bodies reach the routes through.
        first = platform::toVariant(loop);
        second = platform::toVariant(alpine);
    }

    QVariant first;  // "Zürich Loop", 12500 m, flagged, two collections, a date
    QVariant second; // "alpine", 800 m, not flagged, no collections, no date
};

} // namespace

TEST_F(PredicateEvaluation, EvaluatesFormatsOnRegisteredObjects)
{
    // One row: a format, its arguments, and the result expected for each of the two routes.
    struct Case
    {
        const char *format;
        // Arguments fill the placeholders in order. A list meant for a single %@ is wrapped in a
        // QVariant of its own: {QVariant(QVariantList{1000, 20000})} is one argument, not two.
        QVariantList arguments;
        bool first;
        bool second;
    };
    // 600 seconds after the start of 2001 in UTC, so the route dated 1000 is later. The row that
    // uses it checks that a QDateTime argument can be ordered against a Date.
    const QDateTime tenMinutesAfterReference(QDate(2001, 1, 1), QTime(0, 10), QTimeZone::utc());
    const Case cases[] = {
        // numbers, with every spelling of the operators
        {"distance > 1000", {}, true, false},
        {"distance >= 12500", {}, true, false},
        {"distance < %@", {1000}, false, true},
        {"distance =< 800", {}, false, true},
        {"distance => 800", {}, true, true},
        {"distance = 12500", {}, true, false},
        {"distance <> 800", {}, true, false},
        {"distance > '1000'", {}, false, false}, // a number and a text have no order
        {"5000 < distance", {}, true, false},
        {"index == %ld", {qint64(7)}, true, false},
        {"index < 0", {}, false, true},
        // booleans are the numbers 0 and 1
        {"flagged == YES", {}, true, false},
        {"flagged == %@", {true}, true, false},
        {"flagged == 0", {}, false, true},
        {"flagged == FALSE", {}, false, true},
        // texts, with case and diacritic options
        {"name BEGINSWITH 'Zü'", {}, true, false},
        {"name BEGINSWITH[c] 'zü'", {}, true, false},
        {"name BEGINSWITH[c] 'zu'", {}, false, false},
        {"name BEGINSWITH[cd] 'zu'", {}, true, false},
        {"name ENDSWITH 'Loop'", {}, true, false},
        {"name CONTAINS[c] 'LOOP'", {}, true, false},
        {"name ==[cd] 'ZURICH LOOP'", {}, true, false},
        {"name == 'zürich loop'", {}, false, false},
        {"name LIKE 'Z*L??p'", {}, true, false},
        {"name LIKE[c] '*PINE'", {}, false, true},
        {"name LIKE 'a?pine'", {}, false, true},
        {"name LIKE 'lpine'", {}, false, false},
        {"name MATCHES '[A-Z].*'", {}, true, false},
        {"name MATCHES 'Loop'", {}, false, false}, // the whole text must match
        {"name MATCHES[c] 'ALP.NE'", {}, false, true},
        {"name MATCHES '('", {}, false, false},    // an invalid expression matches nothing
        {"name IN {'alpine', 'x'}", {}, false, true},
        {"name IN[c] %@", {QVariant(QVariantList{QStringLiteral("ALPINE")})}, false, true},
        {"name IN %@", {QStringList{QStringLiteral("x"), QStringLiteral("alpine")}}, false, true},
        {"name IN 'the alpine route'", {}, false, true}, // a text on the right: a substring
        {"lowercase:(name) == 'alpine'", {}, false, true},
        {"%K == %@", {QStringLiteral("name"), QStringLiteral("alpine")}, false, true},
        {"SELF.name == 'alpine'", {}, false, true},
        // ranges
        {"distance BETWEEN {800, 1000}", {}, false, true},
        {"distance BETWEEN %@", {QVariant(QVariantList{1000, 20000})}, true, false},
        // to-many key paths
        {"ANY collections.identifier == 'TNCollection_system.import'", {}, true, false},
        {"SOME collections.identifier BEGINSWITH 'TNCollection_user'", {}, true, false},
        {"ALL collections.rank > 0", {}, true, true}, // ALL of nothing holds
        {"ALL collections.rank > 2", {}, false, true},
        {"NONE collections.rank > 2", {}, false, true},
        {"ANY collections.rank BETWEEN {4, 6}", {}, true, false},
        {"collections.@count == 0", {}, false, true},
        {"count:(collections) == 2", {}, true, false},
        {"collections.@sum.rank == 6", {}, true, false},
        {"collections.@max.rank == 5", {}, true, false},
        {"collections.identifier CONTAINS 'TNCollection_user.a'", {}, true, false},
        {"'TNCollection_user.a' IN collections.identifier", {}, true, false},
        {"collections.@count == 0 OR (collections.@count == 1 AND ANY collections.identifier == 'x')", {}, false, true},
        // dates and missing values
        {"date == nil", {}, false, true},
        {"date != nil", {}, true, false},
        {"date == NULL", {}, false, true},
        {"date > %@", {QVariant::fromValue(Date(500))}, true, false},
        {"date > %@", {tenMinutesAfterReference}, true, false},
        {"date < CAST(2000, \"NSDate\")", {}, true, false},
        {"date < 2000", {}, false, false}, // a date and a number have no order
        {"date != %@", {QVariant::fromValue(Date(1000))}, false, true},
        // constants and connectives
        {"TRUEPREDICATE", {}, true, true},
        {"FALSEPREDICATE", {}, false, false},
        {"NOT flagged == YES", {}, false, true},
        {"!(distance > 1000)", {}, false, true},
        {"distance > 1000 && flagged == NO", {}, false, false},
        {"distance > 1000 || flagged == NO", {}, true, true},
        {"(name == 'alpine' OR distance > 10000) AND NOT name CONTAINS 'Z'", {}, false, true},
    };
    for (const Case &c : cases) {
        const PredicatePtr predicate = parsed(c.format, c.arguments);
        // parsed() has already recorded the failure, so the remaining rows still get their turn.
        if (!predicate)
            continue;
        // The format is printed with a mismatch, as the loop gives no other hint which row failed.
        EXPECT_EQ(predicate->evaluateWithObject(first), c.first) << c.format;
        EXPECT_EQ(predicate->evaluateWithObject(second), c.second) << c.format;
    }
}

// An unregistered key is an error, not a missing value: on a route it throws, where a dictionary
// without the key compares equal to nil. For the to-many key, the loop has two collections to ask
// and throws, while alpine has none, so ANY is simply false.
TEST_F(PredicateEvaluation, AKeyTheObjectDoesNotKnowRaisesAsKeyValueCodingDoes)
{
    EXPECT_THROW(parsed("nickname == 'x'")->evaluateWithObject(first), platform::UndefinedKeyException);
    // Through a to-many key the elements are asked; without elements nothing is read.
    const PredicatePtr throughCollections = parsed("ANY collections.colour == 'red'");
    EXPECT_THROW(throughCollections->evaluateWithObject(first), platform::UndefinedKeyException);
    EXPECT_FALSE(throughCollections->evaluateWithObject(second));
}

// The object need not be a registered class: a map is read by its keys, and SELF stands for the
// evaluated value itself, be it a number, a text, a list or nothing.
TEST(Predicate, EvaluatesOnDictionariesAndPlainValues)
{
    // Gives two ways of having no value: "empty" is present and holds the null object, while
    // "missing", used in a row below, is not in the map at all. Both must equal nil.
    const QVariantMap entry{{QStringLiteral("name"), QStringLiteral("x")},
                            {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
                            {QStringLiteral("empty"), platform::null()}};
    struct Case
    {
        const char *format;
        QVariant object;
        bool expected;
    };
    // Numbers match by value whatever their type, so 2.0 is found in {1, 2, 3}, but the text "2"
    // is not. Against an invalid QVariant both "< 5" and "> 5" are false while "!= 5" is true, so
    // a false "<" must not be taken to mean ">=".
    const Case cases[] = {
        {"name == 'x'", entry, true},
        {"ANY tags == 'b'", entry, true},
        {"ALL tags IN {'a', 'b'}", entry, true},
        {"tags.@count == 2", entry, true},
        {"missing == nil", entry, true},
        {"empty == nil", entry, true}, // the null object counts as no value
        {"empty != nil", entry, false},
        {"SELF > 5", 7, true},
        {"SELF > 5", 3.5, false},
        {"SELF IN {1, 2, 3}", 2.0, true},
        {"SELF IN {1, 2, 3}", QStringLiteral("2"), false},
        {"SELF BEGINSWITH 'ab'", QStringLiteral("abc"), true},
        {"SELF BEGINSWITH 'ab'", 12, false}, // text operators on other values do not hold
        {"SELF == nil", QVariant(), true},
        {"SELF == nil", platform::null(), true},
        {"SELF < 5", QVariant(), false}, // nothing is ordered against nil
        {"SELF > 5", QVariant(), false},
        {"SELF != 5", QVariant(), true},
        {"SELF CONTAINS 2", QVariantList{1, 2}, true},
        {"SELF == {1, 2}", QVariantList{1, 2}, true},
        {"@count == 2", QVariantList{1, 2}, true},
        {"abs:(SELF) == 2", -2, true},
    };
    for (const Case &c : cases) {
        const PredicatePtr predicate = parsed(c.format);
        if (predicate) {
            EXPECT_EQ(predicate->evaluateWithObject(c.object), c.expected) << c.format;
        }
    }
}

// Covers integers beyond the 53 bits a double holds exactly, and the unsigned ones beyond the
// signed range.
TEST(Predicate, ComparesSixtyFourBitIntegersExactly)
{
    // Stored hashes use every bit; a comparison through double would call these equal.
    const qint64 big = (qint64(1) << 53) + 1;
    // Here big is 9007199254740993, which a double cannot hold; it would round to
    // 9007199254740992, the very value of big - 1 tested below.
    const PredicatePtr equalsBig = parsed("SELF == %ld", {big});
    ASSERT_TRUE(equalsBig);
    EXPECT_TRUE(equalsBig->evaluateWithObject(big));
    EXPECT_FALSE(equalsBig->evaluateWithObject(big - 1));
    EXPECT_TRUE(parsed("SELF > %@", {big - 1})->evaluateWithObject(big));

    // An unsigned hash given to %ld is read as the same 64-bit pattern, signed.
    const quint64 hash = 0xFFFFFFFFFFFFFFF0ull;
    // The hash is 2^64 - 16, and the same bits read as a signed number are -16.
    EXPECT_TRUE(parsed("SELF == %ld", {hash})->evaluateWithObject(qint64(-16)));
    // Given as a value, the unsigned number keeps its magnitude.
    EXPECT_FALSE(parsed("SELF == %@", {hash})->evaluateWithObject(qint64(-16)));
    // Read as signed, the hash would be -16 and this would fail, so the evaluated object must keep
    // its unsigned type as well.
    EXPECT_TRUE(parsed("SELF > 0")->evaluateWithObject(hash));
}

// Objects match by identity here: both collections have the identifier "c", yet only the one given
// as the argument equals it, and neither does the bare text "c".
TEST(Predicate, ComparesObjectsByEquality)
{
    const auto collection = TestCollection::make(QStringLiteral("c"));
    const auto other = TestCollection::make(QStringLiteral("c"));
    const PredicatePtr isCollection = parsed("SELF == %@", {platform::toVariant(collection)});
    ASSERT_TRUE(isCollection);
    EXPECT_TRUE(isCollection->evaluateWithObject(platform::toVariant(collection)));
    EXPECT_FALSE(isCollection->evaluateWithObject(platform::toVariant(other)));
    EXPECT_FALSE(isCollection->evaluateWithObject(QStringLiteral("c")));

    auto route = std::make_shared<TestRoute>();
    // The wanted collection comes second, so a search that stopped at the first element would miss
    // it.
    route->setCollections({other, collection});
    EXPECT_TRUE(parsed("%@ IN collections", {platform::toVariant(collection)})->evaluateWithObject(platform::toVariant(route)));
    // Both sides hold several values or may do so: ANY walks the route's collections and IN looks
    // each one up in the argument list. The first is not there, the second is.
    EXPECT_TRUE(parsed("ANY collections IN %@", {platform::toVariant(QList<std::shared_ptr<TestCollection>>{collection})})
                    ->evaluateWithObject(platform::toVariant(route)));
}

// Variables can be given with each evaluation or replaced beforehand, which yields a new
// predicate.
TEST(Predicate, SubstitutesVariables)
{
    const PredicatePtr predicate = parsed("distance > $MIN AND name IN $NAMES");
    ASSERT_TRUE(predicate);
    const QVariantMap object{{QStringLiteral("distance"), 1500}, {QStringLiteral("name"), QStringLiteral("b")}};
    const QVariantMap variables{{QStringLiteral("MIN"), 1000},
                                {QStringLiteral("NAMES"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}};

    // 1500 > 1000 holds and "b" is among the names, so both halves are true.
    EXPECT_TRUE(predicate->evaluateWithObject(object, variables));
    // Only MIN differs from the call above, so the false result comes from 1500 > 2000 alone.
    EXPECT_FALSE(predicate->evaluateWithObject(object, {{QStringLiteral("MIN"), 2000}, {QStringLiteral("NAMES"), variables.value(QStringLiteral("NAMES"))}}));

    // The values are now written into the predicate as constants, which its format shows, and it
    // can be evaluated without a variable map.
    const PredicatePtr substituted = predicate->withSubstitutionVariables(variables);
    EXPECT_EQ(substituted->predicateFormat(), QStringLiteral("distance > 1000 AND name IN {\"a\", \"b\"}"));
    EXPECT_TRUE(substituted->evaluateWithObject(object));
    // The original keeps its variables.
    EXPECT_EQ(predicate->predicateFormat(), QStringLiteral("distance > $MIN AND name IN $NAMES"));
    // A variable left without a value stays a variable.
    EXPECT_EQ(predicate->withSubstitutionVariables({{QStringLiteral("MIN"), 5}})->predicateFormat(),
              QStringLiteral("distance > 5 AND name IN $NAMES"));
}

// Equality compares how predicates are built, not what they mean: two that accept the same objects
// can still be unequal.
TEST(Predicate, EqualityOfPredicates)
{
    struct Case
    {
        const char *a;
        QVariantList argumentsA;
        const char *b;
        QVariantList argumentsB;
        bool equal;
    };
    // Spelling that parses to the same thing does not count: "=" and "==", SOME and ANY, either
    // quote, 1 and 1.0, YES and 1. Structure does: swapped operands of AND differ, and (a AND b)
    // AND c, an AND of two parts, differs from a AND b AND c, an AND of three.
    const Case cases[] = {
        {"a == 1", {}, "a == 1.0", {}, true},
        {"a == YES", {}, "a == 1", {}, true},
        {"a == 'x'", {}, "a == \"x\"", {}, true},
        {"a IN {1, 2}", {}, "a IN %@", {QVariant(QVariantList{1, 2})}, true},
        {"a = 1", {}, "a == 1", {}, true},
        {"date == %@", {QVariant::fromValue(Date(60))}, "date == CAST(60, 'NSDate')", {}, true},
        {"SOME a == 1", {}, "ANY a == 1", {}, true},
        {"a == 1", {}, "a == 2", {}, false},
        {"a == 1", {}, "a != 1", {}, false},
        {"a == 'x'", {}, "a ==[c] 'x'", {}, false},
        {"ANY a == 1", {}, "a == 1", {}, false},
        {"a == b", {}, "a == 'b'", {}, false},
        {"a == 1", {}, "b == 1", {}, false},
        {"a == 1 AND b == 2", {}, "b == 2 AND a == 1", {}, false},
        {"a == 1 AND b == 2", {}, "a == 1 OR b == 2", {}, false},
        {"(a == 1 AND b == 2) AND c == 3", {}, "a == 1 AND b == 2 AND c == 3", {}, false},
        {"a IN {1, 2}", {}, "a IN {1, 2, 3}", {}, false},
        {"a == $x", {}, "a == $y", {}, false},
    };
    for (const Case &c : cases) {
        const PredicatePtr a = parsed(c.a, c.argumentsA);
        const PredicatePtr b = parsed(c.b, c.argumentsB);
        if (!a || !b)
            continue;
        // Compared both ways round, since equality has to be symmetric.
        EXPECT_EQ(*a == *b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(*b == *a, c.equal) << c.b << " vs " << c.a;
    }

    // A block's code cannot be compared, so a block predicate equals itself but not another one
    // made from an identical lambda.
    const PredicatePtr block = Predicate::withBlock([](const QVariant &, const QVariantMap &) { return true; });
    const PredicatePtr sameBlock = Predicate::withBlock([](const QVariant &, const QVariantMap &) { return true; });
    EXPECT_TRUE(*block == *block);
    EXPECT_FALSE(*block == *sameBlock);
    // The static form takes pointers and accepts null on either side: two nulls are equal, a null
    // and a predicate are not.
    EXPECT_TRUE(Predicate::isEqual(nullptr, nullptr));
    EXPECT_FALSE(Predicate::isEqual(block, nullptr));
}

// Predicates assembled in code must print as a format that parses back to an equal predicate.
TEST(Predicate, BuiltFromPartsAsFromText)
{
    using Op = ComparisonPredicate::Operator;
    const PredicatePtr built = Predicate::andPredicate(
        {ComparisonPredicate::make(QStringLiteral("name"), Op::BeginsWith, QStringLiteral("abc"),
                                   ComparisonPredicate::Modifier::Direct,
                                   ComparisonPredicate::CaseInsensitive | ComparisonPredicate::DiacriticInsensitive),
         Predicate::notPredicate(Predicate::orPredicate(
             {ComparisonPredicate::make(QStringLiteral("collections.identifier"), Op::EqualTo, QStringLiteral("x"),
                                        ComparisonPredicate::Modifier::Any),
              ComparisonPredicate::make(QStringLiteral("distance"), Op::Between, QVariantList{1, 2})}))});
    // The parentheses matter: without them NOT would apply to the ANY comparison alone, and the
    // text would read back as a different predicate.
    EXPECT_EQ(built->predicateFormat(),
              QStringLiteral("name BEGINSWITH[cd] \"abc\" AND NOT (ANY collections.identifier == \"x\" OR distance "
                             "BETWEEN {1, 2})"));
    // Equality here compares structure, so this catches a lost modifier, option or level of
    // nesting that evaluating a few objects might not show.
    const PredicatePtr read = parsed(built->predicateFormat().toUtf8().constData());
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == *built);

    // The operator numbers are those value types offer to predicate editors.
    EXPECT_EQ(int(Op::BeginsWith), 8);
    EXPECT_EQ(int(Op::Contains), 99);
    const PredicatePtr any = parsed("ANY a CONTAINS[c] 'x'");
    // The cast gives null if the parser made some other kind of predicate. The raw pointer does
    // not own its target, so "any" has to stay alive while it is used.
    const auto *comparison = dynamic_cast<const ComparisonPredicate *>(any.get());
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->operatorType(), Op::Contains);
    EXPECT_EQ(comparison->modifier(), ComparisonPredicate::Modifier::Any);
    // The options are a bit set; [c] alone must leave the diacritic bit clear, so the whole value
    // is compared.
    EXPECT_EQ(comparison->options(), unsigned(ComparisonPredicate::CaseInsensitive));
    EXPECT_EQ(comparison->leftExpression()->name(), QStringLiteral("a"));
}
