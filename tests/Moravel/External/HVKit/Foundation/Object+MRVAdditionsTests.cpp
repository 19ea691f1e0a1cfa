/*
 * Checks the aggregates, sums and counts taken over lists by key, and the change notifications
 * triggered by hand. The elements are registered diary entries read through key-value coding,
 * mixed with dictionaries, bare numbers and an entry whose getter throws. The expected results
 * separate three outcomes: an element that is left out, one that counts as zero, and a call that
 * raises.
 */
#include "Object+MRVAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// A diary entry whose duration can be made to fail when read.
class DiaryEntry : public platform::Object
{
public:
    double duration = 0;
    QVariant start;
    bool failing = false;
};

// The getters give key-value coding its access by name; the one for duration throws on demand, to
// stand for an element that can't be read.
const auto diaryEntryClass =
    platform::ClassRegistration<DiaryEntry>(QStringLiteral("MRVAdditionsTestEntry"))
        .property(QStringLiteral("duration"),
                  [](const DiaryEntry &e) {
                      if (e.failing)
                          throw std::runtime_error("unreadable duration");
                      return e.duration;
                  })
        .property(QStringLiteral("start"), [](const DiaryEntry &e) { return e.start; });

QVariant entry(double duration)
{
    auto e = std::make_shared<DiaryEntry>();
    e->duration = duration;
    return platform::toVariant(e);
}

QVariant failingEntry()
{
    auto e = std::make_shared<DiaryEntry>();
    e->failing = true;
    return platform::toVariant(e);
}

QVariant entries(std::initializer_list<double> durations)
{
    QVariantList list;
    for (double d : durations)
        list.append(entry(d));
    return list;
}

// Left out by the aggregates: a list with only this value gives the maximum 0, as an empty list
// does for the minimum.
constexpr double missing = -9999999.999999;

} // namespace

TEST(ObjectMRVAdditionsTests, AggregateSkipsMissingAndOptionallyZeroValues)
{
    struct Case
    {
        const char *keyPath;
        QVariant receiver;
        bool filterZero;
        double expected;
    };
    // With the zero filtered, the average of 10, 0 and 20 is 30 / 2 = 15; without the filter it is
    // 30 / 3 = 10. The maximum of -4 and -3 must be -3, which a search starting from 0 would miss.
    // The operators @count and @median answer 0 rather than raise.
    const Case cases[] = {
        {"@avg.duration", entries({10, 0, 20}), true, 15},
        {"@avg.duration", entries({10, 0, 20}), false, 10},
        {"@sum.duration", entries({10, 0, 20}), false, 30},
        {"@max.duration", entries({missing, 5}), false, 5},
        {"@max.duration", entries({missing}), false, 0},
        {"@min.duration", entries({}), false, 0},
        {"@min.duration", entries({-4, 3, 7}), false, -4},
        {"@max.duration", entries({-4, -3}), false, -3},
        {"@count.duration", entries({1, 2}), false, 0},
        {"@median.duration", entries({1, 2}), true, 0},
        // Only the second part of the key path is read.
        {"@sum.duration.ignored", entries({1, 2}), false, 3},
        // Dictionaries are elements too.
        {"@sum.duration", QVariantList{QVariantMap{{QStringLiteral("duration"), 2.5}}, entry(1)}, false, 3.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyPath);
        EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(c.receiver, QString::fromLatin1(c.keyPath), c.filterZero),
                         c.expected);
    }
}

TEST(ObjectMRVAdditionsTests, AggregateCountsAnUnreadableElementAsZero)
{
    // The failing entry becomes 0, not a gap: the filter drops it (30 / 2 = 15), while without the
    // filter it lowers the average to 30 / 3 = 10 and is itself the minimum.
    const QVariant list = QVariantList{entry(10), failingEntry(), entry(20)};
    EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(list, QStringLiteral("@avg.duration"), true), 15);
    EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(list, QStringLiteral("@avg.duration"), false), 10);
    EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(list, QStringLiteral("@min.duration"), false), 0);
    // An unknown key raises inside key-value coding and is caught the same way.
    EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(list, QStringLiteral("@sum.weight"), false), 0);
}

TEST(ObjectMRVAdditionsTests, AggregateReadsDatesAsSecondsSinceTheReferenceDate)
{
    auto early = std::make_shared<DiaryEntry>();
    early->start = QVariant::fromValue(platform::Date(100));
    auto late = std::make_shared<DiaryEntry>();
    late->start = QVariant::fromValue(platform::Date(300));
    const QVariant list = QVariantList{platform::toVariant(early), platform::toVariant(late)};
    // The dates lie 100 and 300 seconds after the reference date, so the maximum is 300 and the
    // sum 400.
    EXPECT_DOUBLE_EQ(MRVAdditions::aggregateValueForkeyPath(list, QStringLiteral("@max.start"), false), 300);
    EXPECT_DOUBLE_EQ(MRVAdditions::sumDoubleValuesForKey(list, QStringLiteral("start")), 400);
}

TEST(ObjectMRVAdditionsTests, AggregateRaisesForAReceiverWithoutCountOrAKeyPathWithoutOperator)
{
    // A single entry is no collection, so it raises instead of being treated as a list of one.
    EXPECT_THROW(MRVAdditions::aggregateValueForkeyPath(entry(1), QStringLiteral("@sum.duration"), false),
                 platform::InternalInconsistencyException);
    EXPECT_THROW(MRVAdditions::aggregateValueForkeyPath(entries({1}), QStringLiteral("duration"), false),
                 platform::InternalInconsistencyException);
}

TEST(ObjectMRVAdditionsTests, SumAddsTheValuesOfElementsThatHaveOne)
{
    // Only the two entries have a duration: the dictionary lacks the key and the bare 8 has no
    // keys, so the sum is 1.5 + 2 = 3.5 and the count 2.
    const QVariant list = QVariantList{entry(1.5), QVariantMap{{QStringLiteral("other"), 9}}, entry(2), QVariant(8)};
    EXPECT_DOUBLE_EQ(MRVAdditions::sumDoubleValuesForKey(list, QStringLiteral("duration")), 3.5);
    EXPECT_DOUBLE_EQ(MRVAdditions::sumDoubleValuesForKey(QVariantList(), QStringLiteral("duration")), 0);
    // An empty list sums to 0, but a plain number is no list and raises.
    EXPECT_THROW(MRVAdditions::sumDoubleValuesForKey(QVariant(2), QStringLiteral("duration")),
                 platform::InternalInconsistencyException);
    EXPECT_EQ(MRVAdditions::countValuesForKey(list, QStringLiteral("duration")), 2u);
}

TEST(ObjectMRVAdditionsTests, TriggerWithOldValueDeliversASettingChange)
{
    auto e = std::make_shared<DiaryEntry>();
    QList<platform::KeyValueChange> heard;
    auto token = e->observe(QStringLiteral("duration"), platform::KeyValueObservingOptionOld,
                            [&](platform::Object *, const platform::KeyValueChange &change) { heard.append(change); });

    // The duration itself is never assigned; the 42 reaches the observer purely as the old value
    // passed in.
    MRVAdditions::triggerChangeValueForKey(e.get(), QStringLiteral("duration"), 42.0);
    MRVAdditions::triggerChangeValueForKey(e.get(), QStringLiteral("duration"), QVariant());
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].kind, platform::KeyValueChangeKind::Setting);
    EXPECT_EQ(heard[0].oldValue.toDouble(), 42.0);
    EXPECT_FALSE(heard[0].newValue.isValid());
    // An invalid old value is left out of the change, so its map holds the kind alone.
    EXPECT_EQ(heard[1].toMap(), (QVariantMap{{platform::KeyValueChange::KindKey, 1}}));

    bool raised = false;
    // Triggering off the main thread must raise. The exception is caught inside the worker, since
    // one leaving a thread's function ends the process, and the flag is read only after the join.
    std::thread worker([&] {
        try {
            MRVAdditions::triggerChangeValueForKey(e.get(), QStringLiteral("duration"), 1.0);
        } catch (const platform::InternalInconsistencyException &) {
            raised = true;
        }
    });
    worker.join();
    EXPECT_TRUE(raised);
    // Still two changes: the call raised without notifying the observer.
    EXPECT_EQ(heard.size(), 2);
}
