/*
 * Checks how values become columns of doubles. A registered class, Sample, has keys of number,
 * date, text, open and object type; the tests look first at the typed getters of its keys, then at
 * the conversion of single QVariants, and last at whole columns read by key path from objects and
 * dictionaries. What can't be read as a finite number counts as missing rather than as an error:
 * nullopt for a single value, 0 plus a flag in a column.
 */
#include "KeyValueTestModel.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DoubleColumn.h"
#include "Platform/Foundation/Null.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace DoubleColumnTests {

// Ride has a value other than its position, so reading kind as 7 shows that the enumerator's own
// number is used.
enum class Kind { Walk = 2, Ride = 7 };

// A sample with a key of every kind a typed read meets.
class Sample : public platform::Object
{
public:
    double value = 0;
    int count = 0;
    bool flag = false;
    Kind kind = Kind::Walk;
    platform::Date date;
    QDateTime when;
    QString label;
    QVariant any;
    std::shared_ptr<Sample> peer;
};

// Derives from Sample without a registration of its own: reads through Sample's keys.
class LaterSample : public Sample
{
};

// Built during static initialization, so the keys are there before a test runs. The return type of
// each lambda decides how its key can be read: double, int, bool, enum, Date and QDateTime get a
// double getter, the text, open value and object don't.
const auto sampleClass =
    platform::ClassRegistration<Sample>(QStringLiteral("DoubleColumnSample"))
        .property(QStringLiteral("value"), [](const Sample &s) { return s.value; })
        .property(QStringLiteral("count"), [](const Sample &s) { return s.count; })
        .property(QStringLiteral("flag"), [](const Sample &s) { return s.flag; })
        .property(QStringLiteral("kind"), [](const Sample &s) { return s.kind; })
        .property(QStringLiteral("date"), [](const Sample &s) { return s.date; })
        .property(QStringLiteral("when"), [](const Sample &s) { return s.when; })
        .property(QStringLiteral("label"), [](const Sample &s) { return s.label; })
        .property(QStringLiteral("any"), [](const Sample &s) { return s.any; })
        .property(QStringLiteral("peer"), [](const Sample &s) { return s.peer; });

std::shared_ptr<Sample> sample(double value)
{
    auto made = std::make_shared<Sample>();
    made->value = value;
    return made;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace DoubleColumnTests

using namespace DoubleColumnTests;

TEST(DoubleColumnTests, RegisteredNumberAndDateKeysHaveTypedGetters)
{
    Sample s;
    s.value = 12.5;
    s.count = -3;
    s.flag = true;
    s.kind = Kind::Ride;
    s.date = platform::Date(86400.5);
    s.when = QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
    const platform::ClassInfo &cls = s.objectClass();
    struct Case
    {
        const char *key;
        double expected;
    };
    for (const Case &c : {Case{"value", 12.5}, Case{"count", -3}, Case{"flag", 1}, Case{"kind", 7},
                          Case{"date", 86400.5}, Case{"when", 86400}}) {
        const platform::KeyInfo *key = cls.key(QString::fromLatin1(c.key));
        ASSERT_TRUE(key && key->doubleGetter) << c.key;
        // Exact comparison works, as whole numbers and .5 have exact doubles. The QDateTime of 2
        // January 2001 is one day after the reference date, 86400 s.
        EXPECT_EQ(key->doubleGetter(s), c.expected) << c.key;
    }
    // An invalid date holds no number.
    s.when = QDateTime();
    EXPECT_TRUE(std::isnan(cls.key(QStringLiteral("when"))->doubleGetter(s)));
    // Texts, open values and objects have none: they are read through their QVariant.
    for (const char *key : {"label", "any", "peer"})
        EXPECT_FALSE(cls.key(QString::fromLatin1(key))->doubleGetter) << key;
}

TEST(DoubleColumnTests, ValuesReadAsNumbersOrAreMissing)
{
    const auto object = sample(1);
    struct Case
    {
        QVariant value;
        std::optional<double> expected;
    };
    // Dates and date-times count in seconds from the start of 2001, so one minute past that
    // midnight is 60 and 1970 is negative. Text may have blanks around the number but nothing
    // else: " 12.25 " reads, "12 km" does not. The words nan and inf are refused like the values
    // themselves.
    const Case cases[] = {
        {QVariant(2.5), 2.5},
        {QVariant(float(0.5)), 0.5},
        {QVariant(true), 1.0},
        {QVariant(qlonglong(-7)), -7.0},
        {QVariant(uint(9)), 9.0},
        {QVariant(QStringLiteral(" 12.25 ")), 12.25},
        {QVariant::fromValue(platform::Date(-60)), -60.0},
        {QVariant(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60.0},
        {QVariant(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)), -978307200.0},
        // Missing: nil, the null object, no number, not finite, not a number at all.
        {QVariant(), std::nullopt},
        {platform::null(), std::nullopt},
        {QVariant(QStringLiteral("12 km")), std::nullopt},
        {QVariant(QStringLiteral("nan")), std::nullopt},
        {QVariant(QStringLiteral("inf")), std::nullopt},
        {QVariant(notANumber), std::nullopt},
        {QVariant(-infinity), std::nullopt},
        {QVariant(QDateTime()), std::nullopt},
        {platform::toVariant(object), std::nullopt},
        {QVariant(QVariantList{1.0}), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::doubleFromValue(c.value), c.expected) << c.value.metaType().name() << " " << c.value.toString().toStdString();
}

TEST(DoubleColumnTests, ColumnOverObjectsMarksWhatIsMissing)
{
    // The list below mixes good, not finite, null and foreign objects; the column must keep one
    // row for each, so that row i still belongs to object i.
    auto later = std::make_shared<LaterSample>();
    later->value = 4;
    const platform::ObjectList objects{sample(1.5), sample(notANumber), platform::ObjectPtr(), sample(-infinity),
                                       later, std::make_shared<kvotest::TestPoint>(), sample(-2)};
    const platform::DoubleColumn column = platform::doubleColumnForKeyPath(objects, QStringLiteral("value"));
    // A missing value stands as 0. The test point has no key "value": missing, not an exception.
    EXPECT_EQ(column.values, (std::vector<double>{1.5, 0, 0, 0, 4, 0, -2}));
    // One byte per row, 1 where the value is missing. Rows 1, 2, 3 and 5 are NaN, the null
    // pointer, -infinity and the test point.
    EXPECT_EQ(column.missing, (std::vector<std::uint8_t>{0, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(column.missingCount, 4u);
    EXPECT_TRUE(column.isMissing(1));
    EXPECT_FALSE(column.isMissing(4));

    // Nothing missing: no flags at all.
    const platform::DoubleColumn full =
        platform::doubleColumnForKeyPath(platform::ObjectList{sample(3), sample(1)}, QStringLiteral("value"));
    EXPECT_EQ(full.values, (std::vector<double>{3, 1}));
    // An empty flag vector stands for no missing rows, so code that indexes it must look at its
    // size first.
    EXPECT_TRUE(full.missing.empty());
    EXPECT_EQ(full.missingCount, 0u);
    EXPECT_EQ(platform::doubleColumnForKeyPath(platform::ObjectList{}, QStringLiteral("value")).size(), 0u);
}

TEST(DoubleColumnTests, KeysThatAreNotTypedReadThroughTheirValues)
{
    auto text = sample(0);
    text->label = QStringLiteral("42");
    auto word = sample(0);
    word->label = QStringLiteral("forty");
    const platform::DoubleColumn labels =
        platform::doubleColumnForKeyPath(platform::ObjectList{text, word}, QStringLiteral("label"));
    // "42" is converted; "forty" is no number, so its row holds 0 and counts as missing.
    EXPECT_EQ(labels.values, (std::vector<double>{42, 0}));
    EXPECT_EQ(labels.missingCount, 1u);

    // A class that answers the key without registering it is asked through valueForKey.
    auto flexible = std::make_shared<kvotest::TestFlexible>();
    flexible->setValueForKey(QVariant(8.5), QStringLiteral("value"));
    // The registered objects before and after it check that one such object changes neither the
    // order nor the reading of its neighbours.
    const platform::DoubleColumn mixed =
        platform::doubleColumnForKeyPath(platform::ObjectList{sample(1), flexible, sample(2)}, QStringLiteral("value"));
    EXPECT_EQ(mixed.values, (std::vector<double>{1, 8.5, 2}));
    EXPECT_EQ(mixed.missingCount, 0u);
}

TEST(DoubleColumnTests, KeyPathsGoThroughRelatedObjectsAndDictionaries)
{
    auto first = sample(0);
    first->peer = sample(5);
    first->peer->date = platform::Date(120);
    auto lonely = sample(0);
    const platform::ObjectList objects{first, lonely};
    // lonely has no peer, so the path ends at nil and its row is missing.
    const platform::DoubleColumn peers = platform::doubleColumnForKeyPath(objects, QStringLiteral("peer.value"));
    EXPECT_EQ(peers.values, (std::vector<double>{5, 0}));
    EXPECT_EQ(peers.missing, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(platform::doubleForKeyPath(*first, QStringLiteral("peer.date")), 120.0);
    EXPECT_EQ(platform::doubleForKeyPath(*first, QStringLiteral("peer.nothing")), std::nullopt);

    // Only the first and last entry answer speed, the last one as text. The others lack the entry,
    // are nil, or are an object without that key.
    const QVariantList values{QVariantMap{{QStringLiteral("speed"), 3.5}},
                              QVariantMap{{QStringLiteral("other"), 1}},
                              QVariant(),
                              platform::toVariant(sample(9)),
                              QVariantMap{{QStringLiteral("speed"), QStringLiteral("2")}}};
    const platform::DoubleColumn speeds = platform::doubleColumnForKeyPath(values, QStringLiteral("speed"));
    EXPECT_EQ(speeds.values, (std::vector<double>{3.5, 0, 0, 0, 2}));
    EXPECT_EQ(speeds.missing, (std::vector<std::uint8_t>{0, 1, 1, 1, 0}));
    const platform::DoubleColumn samples = platform::doubleColumnForKeyPath(values, QStringLiteral("value"));
    // The same list by another key: now the object in row 3 is the one that answers, and the four
    // other rows are missing.
    EXPECT_EQ(samples.values[3], 9);
    EXPECT_EQ(samples.missingCount, 4u);
}
