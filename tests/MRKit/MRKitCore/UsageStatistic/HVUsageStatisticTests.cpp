/*
 * Tests how HVUsageStatistic counts the use of features: only with consent, once per category and
 * object, with totals kept in the user defaults and events passed to a sink. The fixture clears
 * consent and summary before each test, then hands out statistics that share one defaults object
 * and one recording sink. Making a second statistic therefore stands for a second run of the
 * program. The tests compare three views of the same calls: the session counters, the stored
 * summary and the events in the sink.
 */
#include "HVUsageEventSink.h"
#include "HVUsageStatistic.h"

#include "HVUserDefaults.h"

#include <thread>
#include <vector>

namespace {

// Keeps events in the order they arrive. Only the appending takes the lock; tests read the list
// directly, which needs all counting threads to be joined first.
class RecordingSink : public HVUsageEventSink
{
public:
    void trackEvent(const QString &name, const QVariantMap &measurements) override
    {
        std::lock_guard lock(mutex);
        events.append({name, measurements});
    }
    std::mutex mutex;
    QList<QPair<QString, QVariantMap>> events;
};

class HVUsageStatisticTest : public ::testing::Test
{
protected:
    // The defaults file outlives a wrapper: start every test without a summary or consent.
    void SetUp() override
    {
        defaults->removeObjectForKey(HVUsageStatistic::SummaryDefaultsKey);
        defaults->removeObjectForKey(HVUsageStatistic::EnabledDefaultsKey);
    }

    // The new statistic has empty session counters but sees the consent and totals that earlier
    // ones left in the defaults.
    std::shared_ptr<HVUsageStatistic> makeStatistic()
    {
        auto statistic = std::make_shared<HVUsageStatistic>(defaults);
        statistic->setEventSink(sink);
        return statistic;
    }
    // With nothing stored this is an empty map, so a missing category reads as 0.
    QVariantMap summary() const { return defaults->objectForKey(QStringLiteral("AUSUM")).toMap(); }

    std::shared_ptr<HVUserDefaults> defaults = std::make_shared<HVUserDefaults>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(HVUsageStatisticTest, OffByDefaultNothingIsStoredOrSent)
{
    auto statistic = makeStatistic();
    EXPECT_FALSE(statistic->isEnabled());
    statistic->addCountForCategory(QStringLiteral("FG"));
    statistic->trackEventWithName(QStringLiteral("Diary/addEntry"));
    statistic->synchronize();
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("FG")), 0u);
    // Not even an empty summary may be written while consent is missing.
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("AUSUM")).isValid());
    EXPECT_TRUE(sink->events.isEmpty());
    EXPECT_TRUE(statistic->serializedString().isNull());
}

TEST_F(HVUsageStatisticTest, CountsEachCategoryOncePerProcess)
{
    auto first = makeStatistic();
    first->setEnabled(true);
    first->addCountForCategory(QStringLiteral("FG"));
    first->addCountForCategory(QStringLiteral("FG"));
    first->addCountForCategory(QStringLiteral("WO"));
    EXPECT_EQ(first->countForCategory(QStringLiteral("FG")), 1u);
    EXPECT_EQ(first->countStoredForCategory(QStringLiteral("FG")), 1u);
    // Three calls make two events: the second FG neither counts nor sends.
    ASSERT_EQ(sink->events.size(), 2);
    EXPECT_EQ(sink->events[0].first, QStringLiteral("FileImporter/GPX"));
    EXPECT_EQ(sink->events[1].first, QStringLiteral("WO")) << "codes outside the table are sent as they are";
    EXPECT_TRUE(first->storedSessionCount().contains(QStringLiteral("FG")));

    // The next run of the program starts with empty session counters over the same defaults.
    auto second = makeStatistic();
    // Consent isn't given again here; it was stored by the first statistic. FG rises from 1 to 2,
    // and WO stays at 1 because this run doesn't touch it.
    second->addCountForCategory(QStringLiteral("FG"));
    EXPECT_EQ(second->countStoredForCategory(QStringLiteral("FG")), 2u);
    EXPECT_EQ(summary().value(QStringLiteral("WO")).toInt(), 1);
}

TEST_F(HVUsageStatisticTest, BackgroundMapsAndLanguageEvents)
{
    auto statistic = makeStatistic();
    statistic->setEnabled(true);
    statistic->addCountForCategory(QStringLiteral("BO"));
    statistic->addCountForCategory(QStringLiteral("BS"));
    statistic->addCountForCategory(QStringLiteral("LD"));
    EXPECT_EQ(summary().value(QStringLiteral("BO")).toInt(), 1);
    EXPECT_EQ(summary().value(QStringLiteral("BS")).toInt(), 1);
    // All three codes are added but only two events arrive: BS is counted in the summary without
    // being sent. LD goes out as "Language" with the language as its measurement.
    ASSERT_EQ(sink->events.size(), 2);
    EXPECT_EQ(sink->events[0].first, QStringLiteral("BackgroundMaps/OSM"));
    EXPECT_EQ(sink->events[1].first, QStringLiteral("Language"));
    EXPECT_EQ(sink->events[1].second, (QVariantMap{{QStringLiteral("German"), 1}}));
}

TEST_F(HVUsageStatisticTest, CompactFormOfTheStoredSummary)
{
    auto statistic = makeStatistic();
    statistic->setEnabled(true);
    EXPECT_TRUE(statistic->serializedString().isNull()) << "no summary yet";
    defaults->setObject(QVariantMap{{"BO", 5}, {"FG", 12}, {"OP", 150}, {"RC", 2}, {"SE", 1}}, QStringLiteral("AUSUM"));
    // Codes and counts are joined without separators. OP is capped from 150 to 99, which keeps a
    // count to two digits, and RC and SE are left out.
    EXPECT_EQ(statistic->serializedString(), QStringLiteral("BO5FG12OP99"));
    defaults->setObject(QVariantMap{{"RC", 2}}, QStringLiteral("AUSUM"));
    EXPECT_EQ(statistic->serializedString(), QStringLiteral(""));
    // An empty QString compares equal to a null one, so the line above can't tell them apart.
    // Empty means there is a summary with nothing to report; null means no summary or no consent.
    EXPECT_FALSE(statistic->serializedString().isNull());
    statistic->setEnabled(false);
    EXPECT_TRUE(statistic->serializedString().isNull());
}

TEST_F(HVUsageStatisticTest, CountsFromSeveralThreadsOnceEach)
{
    auto statistic = makeStatistic();
    statistic->setEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each of the 8 threads adds the same four codes, 32 calls in all, of which only the first
        // for each code may count and send.
        threads.emplace_back([&] {
            for (const char *code : {"FG", "FT", "FI", "FK"})
                statistic->addCountForCategory(QString::fromLatin1(code));
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(sink->events.size(), 4);
    for (const char *code : {"FG", "FT", "FI", "FK"})
        EXPECT_EQ(summary().value(QString::fromLatin1(code)).toInt(), 1) << code;
}

} // namespace
