#include "HVDataAnalyser.h"
#include "OutputCapture.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace HVDataAnalyserTestsFile {

constexpr double Undefined = HVDataAnalyser::UndefinedValue;

// A data point: a distance to sort by, a typed value, a value that may be nil or no number,
// and a time.
class Sample : public platform::Object
{
public:
    Sample(double distance, double value) : distance(distance), value(value), reading(value) {}
    double distance;
    double value;
    QVariant reading;
    platform::Date time;
};

const auto sampleClass = platform::ClassRegistration<Sample>(QStringLiteral("HVDataAnalyserTestSample"))
                             .property(QStringLiteral("distance"), [](const Sample &s) { return s.distance; })
                             .property(QStringLiteral("value"), [](const Sample &s) { return s.value; })
                             .property(QStringLiteral("reading"), [](const Sample &s) { return s.reading; })
                             .property(QStringLiteral("time"), [](const Sample &s) { return s.time; });

std::shared_ptr<Sample> sample(double distance, double value)
{
    return std::make_shared<Sample>(distance, value);
}

// Points at the given distances, each valued by its distance times ten.
platform::ObjectList pointsAt(const std::vector<double> &distances)
{
    platform::ObjectList points;
    for (double distance : distances)
        points.append(sample(distance, distance * 10));
    return points;
}

// Points in one interval with the given values, in the given order.
platform::ObjectList pointsValued(const std::vector<double> &values, double distance = 0.5)
{
    platform::ObjectList points;
    for (double value : values)
        points.append(sample(distance, value));
    return points;
}

std::shared_ptr<HVDataAnalyser> analyser(const platform::ObjectList &points, double interval,
                                         const QString &valueKeyPath = QStringLiteral("value"))
{
    auto made = std::make_shared<HVDataAnalyser>(points, QStringLiteral("distance"), valueKeyPath);
    made->setInterval(interval);
    return made;
}

// The intervals' ranges as (location, length).
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
Ranges ranges(HVDataAnalyser &analyser)
{
    analyser.recalculate();
    Ranges result;
    for (const HVDataInterval &interval : analyser.dataIntervals())
        result.emplace_back(interval.range.location, interval.range.length);
    return result;
}

double valueOf(const platform::ObjectPtr &object)
{
    return std::static_pointer_cast<Sample>(object)->value;
}

std::vector<double> valuesOf(const platform::ObjectList &objects)
{
    std::vector<double> values;
    for (const auto &object : objects)
        values.push_back(valueOf(object));
    return values;
}

} // namespace HVDataAnalyserTestsFile

using namespace HVDataAnalyserTestsFile;

TEST(HVDataAnalyserTests, IntervalsAreCellsOfTheWidthCountedFromTheFirstSortValue)
{
    struct Case
    {
        std::vector<double> distances;
        double interval;
        Ranges expected;
    };
    const Case cases[] = {
        // A value on a cell border opens the next cell.
        {{0, 0.5, 1.0, 2.5, 3.0}, 1.0, {{0, 2}, {2, 1}, {3, 1}, {4, 1}}},
        // The empty cell from 1 to 2 gives no interval.
        {{0, 0.5, 2.5}, 1.0, {{0, 2}, {2, 1}}},
        // Given in any order: intervals run over the points sorted by distance.
        {{3.0, 0.5, 2.5, 0, 1.0}, 1.0, {{0, 2}, {2, 1}, {3, 1}, {4, 1}}},
        // Cells are aligned to the first value, not to 0.
        {{10.5, 11, 15.4, 15.6, 25.4}, 5.0, {{0, 3}, {3, 1}, {4, 1}}},
        // Width 0 (within 1e-5): one interval.
        {{0, 0.5, 1.0, 2.5, 3.0}, 0.000001, {{0, 5}}},
        {{7}, 1.0, {{0, 1}}},
    };
    for (const Case &c : cases) {
        auto a = analyser(pointsAt(c.distances), c.interval);
        EXPECT_EQ(ranges(*a), c.expected) << c.distances.size() << " points, interval " << c.interval;
    }

    auto a = analyser(pointsAt({0, 0.5, 1.0}), 1.0);
    a->recalculate();
    EXPECT_EQ(a->dataIntervals().front().description(), QStringLiteral("range: 0-2\n"));
    EXPECT_EQ(HVDataInterval::dataInterval().description(), QStringLiteral("range: 0-0\n"));
    EXPECT_EQ(HVDataInterval(QVariant(5)).range, HVZeroRange);
    EXPECT_EQ(HVDataInterval().minObject, nullptr);
}

TEST(HVDataAnalyserTests, IntervalObjectsAreTheExtremesTheMedianAndTheSoftQuantiles)
{
    struct Case
    {
        std::vector<double> values;
        double softBorder;
        // Values of the min, max, median, soft min and soft max objects.
        double min, max, med, minSoft, maxSoft;
    };
    const Case cases[] = {
        // 9 points with the soft border 0.75: the soft extremes stand at indexes 2 and 6.
        {{5, 0, 8, 3, 1, 7, 2, 6, 4}, 0.75, 0, 8, 4, 2, 6},
        // 5 points with 0.5: floor(2.0) and ceil(2.0) both give index 2.
        {{40, 10, 50, 30, 20}, 0.5, 10, 50, 30, 30, 30},
        // The default 1.0: the soft extremes are the true ones.
        {{40, 10, 50, 30, 20}, 1.0, 10, 50, 30, 10, 50},
        // Four points: the median is the point at index 2 of the value order.
        {{4, 1, 3, 2}, 1.0, 1, 4, 3, 1, 4},
        // Two points: the median is the larger; the soft extremes are the extremes.
        {{9, 3}, 0.5, 3, 9, 9, 3, 9},
        // One point is all five.
        {{6}, 0.5, 6, 6, 6, 6, 6},
    };
    for (const Case &c : cases) {
        auto a = analyser(pointsValued(c.values), 1.0);
        a->setSoftBorder(c.softBorder);
        a->recalculate();
        ASSERT_EQ(a->dataIntervals().size(), 1u);
        const HVDataInterval &interval = a->dataIntervals().front();
        const std::vector<double> got{valueOf(interval.minObject), valueOf(interval.maxObject),
                                      valueOf(interval.medObject), valueOf(interval.minSoftObject),
                                      valueOf(interval.maxSoftObject)};
        EXPECT_EQ(got, (std::vector<double>{c.min, c.max, c.med, c.minSoft, c.maxSoft}))
            << c.values.size() << " points, soft border " << c.softBorder;
        EXPECT_EQ(interval.minSoftValue, c.minSoft);
        EXPECT_EQ(interval.medValue, c.med);
    }
}

TEST(HVDataAnalyserTests, VoidUndefinedAndOutOfRangeValuesTakeNoPart)
{
    // Void 0: zero and nil readings are ignored; the second interval has nothing else and is
    // left out, so the intervals are those of distances 0 and 2.
    platform::ObjectList points = pointsValued({});
    const std::vector<std::pair<double, QVariant>> readings{
        {0, 5.0}, {0.2, 0.0}, {0.4, 7.0}, {1.1, QVariant()}, {1.5, 0.0}, {2.0, 3.0}, {2.5, Undefined}};
    for (const auto &[distance, reading] : readings) {
        auto point = sample(distance, 0);
        point->reading = reading;
        points.append(point);
    }
    auto a = analyser(points, 1.0, QStringLiteral("reading"));
    a->setVoidValue(0);
    EXPECT_EQ(ranges(*a), (Ranges{{0, 3}, {5, 2}}));
    EXPECT_EQ(a->absoluteMinimum(), 3);
    EXPECT_EQ(a->absoluteMaximum(), 7);
    // The medians 7 (of 5 and 7) and 3: their mean.
    EXPECT_EQ(a->median(), 5);

    // The undefined value is ignored although the void value is another; a nil reading counts
    // as 0 then.
    auto b = analyser(points, 1.0, QStringLiteral("reading"));
    b->setVoidValue(-1);
    EXPECT_EQ(ranges(*b), (Ranges{{0, 3}, {3, 2}, {5, 2}}));
    EXPECT_EQ(b->absoluteMinimum(), 0);

    // With the range 10 to 20, 9.9 and 20.1 are dropped and the bounds themselves take part.
    auto c = analyser(pointsValued({9.9, 10, 15, 20, 20.1}), 1.0);
    c->setAbsoluteValueRangeFrom(10, 20);
    EXPECT_TRUE(c->hasAbsoluteValueRange());
    EXPECT_EQ(c->absoluteMinimum(), 10);
    EXPECT_EQ(c->absoluteMaximum(), 20);
    EXPECT_EQ(c->dataIntervals().front().medValue, 15);
    auto outside = analyser(pointsValued({1, 2, 30}), 1.0);
    outside->setAbsoluteValueRangeFrom(10, 20);
    EXPECT_EQ(outside->minimum(), Undefined);
    EXPECT_TRUE(outside->minDataPoints().isEmpty());
}

TEST(HVDataAnalyserTests, AggregatesComeFromTheIntervals)
{
    // Intervals [0,1): 10 20 30 40 50, [1,2): 60 70 80, [2,3): 5.
    platform::ObjectList points;
    for (auto [distance, value] : std::vector<std::pair<double, double>>{
             {0, 10}, {0.1, 50}, {0.2, 30}, {0.3, 20}, {0.4, 40}, {1, 60}, {1.5, 80}, {1.7, 70}, {2.2, 5}})
        points.append(sample(distance, value));
    auto a = analyser(points, 1.0);
    a->setSoftBorder(0.75);
    EXPECT_EQ(a->absoluteMinimum(), 5);
    EXPECT_EQ(a->absoluteMaximum(), 80);
    // Soft extremes: 20 and 40 of the first interval, 60 and 80 of the second, 5 of the third.
    EXPECT_EQ(a->minimum(), 5);
    EXPECT_EQ(a->maximum(), 80);
    // The mean of the interval medians 30, 70 and 5.
    EXPECT_EQ(a->median(), 35);
    EXPECT_EQ(valuesOf(a->minDataPoints()), (std::vector<double>{10, 60, 5}));
    EXPECT_EQ(valuesOf(a->maxDataPoints()), (std::vector<double>{50, 80, 5}));
    EXPECT_EQ(valuesOf(a->minSoftDataPoints()), (std::vector<double>{20, 60, 5}));
    EXPECT_EQ(valuesOf(a->maxSoftDataPoints()), (std::vector<double>{40, 80, 5}));
    EXPECT_EQ(valuesOf(a->medianDataPoints()), (std::vector<double>{30, 70, 5}));

    // Exactly one interval: the median is the midpoint of the extremes, not its median value.
    auto one = analyser(pointsValued({1, 2, 9}), 1.0);
    EXPECT_EQ(one->median(), 5);
    auto single = analyser(pointsValued({4.5}), 1.0);
    for (double got : {single->minimum(), single->maximum(), single->absoluteMinimum(), single->absoluteMaximum(),
                       single->median()})
        EXPECT_EQ(got, 4.5);

    // Width 0: one interval, and the median points are all sorted points.
    auto whole = analyser(pointsAt({2, 0, 1}), 0);
    EXPECT_EQ(valuesOf(whole->medianDataPoints()), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(whole->median(), 10);

    bool ended = false;
    auto block = analyser(pointsValued({3, 1}), 1.0);
    block->recalculateWithDidEndBlock([&] {
        ended = true;
        EXPECT_EQ(block->dataIntervals().size(), 1u);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(block->maximum(), 3);
}

TEST(HVDataAnalyserTests, DeviationIsTheMeanRelativeDistanceOfTheMedianFromItsSoftBand)
{
    // [0,1): 0 5 10, median 5 in the middle of 0..10 gives 0.5; [1,2): 3 alone, no band,
    // gives nothing but counts; [2,3): 1 1 4, median 1 on the edge of 1..4 gives 1.
    platform::ObjectList points;
    for (auto [distance, value] : std::vector<std::pair<double, double>>{
             {0, 0}, {0.1, 5}, {0.2, 10}, {1.5, 3}, {2, 1}, {2.1, 1}, {2.2, 4}})
        points.append(sample(distance, value));
    auto a = analyser(points, 1.0);
    EXPECT_DOUBLE_EQ(a->deviation(), 0.5);

    auto none = analyser(pointsValued({0, 0}), 1.0);
    none->setVoidValue(0);
    EXPECT_EQ(none->deviation(), 0);
    EXPECT_EQ(none->median(), Undefined);
    EXPECT_TRUE(none->medianDataPoints().isEmpty());
}

TEST(HVDataAnalyserTests, CachesHoldUntilFlushedAndValuesAreReadAgainThen)
{
    auto first = sample(0, 10);
    auto a = analyser(platform::ObjectList{first, sample(0.5, 20), sample(3, 30)}, 1.0);
    EXPECT_EQ(a->absoluteMaximum(), 30);
    first->value = 50;
    a->setVoidValue(30);
    EXPECT_EQ(a->absoluteMaximum(), 30);
    EXPECT_EQ(a->median(), 25);
    a->flushCaches();
    EXPECT_TRUE(a->requiresRecalculate());
    EXPECT_EQ(a->absoluteMaximum(), 50);
    EXPECT_EQ(a->dataIntervals().size(), 1u);

    a->dispose();
    EXPECT_TRUE(a->isDisposed());
    EXPECT_TRUE(a->dataPoints().isEmpty());
    EXPECT_TRUE(a->dataIntervals().empty());
}

TEST(HVDataAnalyserTests, ValuesReadAsNumbersDatesOrZero)
{
    auto a = analyser(pointsAt({1}), 1.0);
    EXPECT_EQ(a->doubleForValueObject(QVariant()), 0);
    EXPECT_EQ(a->doubleForValueObject(QVariant(2.5)), 2.5);
    EXPECT_EQ(a->doubleForValueObject(QVariant::fromValue(platform::Date(3600))), 3600);
    EXPECT_EQ(a->doubleForValueObject(QVariant(QDateTime(QDate(2001, 1, 1), QTime(1, 0), Qt::UTC))), 3600);
    EXPECT_EQ(a->doubleForObject(nullptr, QStringLiteral("value")), Undefined);
    auto point = sample(1, 1);
    point->reading = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(a->doubleForObject(point, QStringLiteral("reading")), 0);
    EXPECT_EQ(a->doubleForObject(point, QStringLiteral("nothing")), 0);
    EXPECT_EQ(a->doubleForValueOfObject(point), 1);

    // Sorted by a date: seconds since the reference date, cut into minutes from the first.
    platform::ObjectList timed;
    for (double seconds : {150.0, 30.0, 90.0, 100.0}) {
        auto p = sample(0, seconds);
        p->time = platform::Date(seconds);
        timed.append(p);
    }
    HVDataAnalyser byTime(timed, QStringLiteral("time"), QStringLiteral("value"));
    byTime.setInterval(60);
    EXPECT_EQ(valuesOf(byTime.sortedDataPoints()), (std::vector<double>{30, 90, 100, 150}));
    EXPECT_EQ(ranges(byTime), (Ranges{{0, 1}, {1, 2}, {3, 1}}));
}

TEST(HVDataAnalyserTests, FilteredPointsDropOnlyTheVoidValueAndAreBuiltOnAnyThread)
{
    platform::ObjectList points;
    for (auto [distance, value] : std::vector<std::pair<double, double>>{{3, 1}, {1, 0}, {2, Undefined}, {0, 4}})
        points.append(sample(distance, value));
    auto a = analyser(points, 1.0);
    a->setVoidValue(0);

    // From another thread the whole list comes back at once, not a stand-in.
    platform::ObjectList fromThread;
    std::thread([&] { fromThread = a->filteredSortedDataPoints(); }).join();
    EXPECT_EQ(valuesOf(fromThread), (std::vector<double>{4, Undefined, 1}));
    EXPECT_FALSE(a->duringCalculateFilteredSortedDataPoints());
    EXPECT_EQ(a->filteredSortedDataPoints(), fromThread);

    // Kept until the caches are flushed.
    std::static_pointer_cast<Sample>(points[0])->value = 0;
    EXPECT_EQ(a->filteredSortedDataPoints().size(), 3);
    a->flushCaches();
    EXPECT_EQ(valuesOf(a->filteredSortedDataPoints()), (std::vector<double>{4, Undefined}));
}

TEST(HVDataAnalyserTests, BadArgumentsAreReportedAndTheAnalyserGoesOn)
{
    OutputCapture capture;
    HVDataAnalyser empty(platform::ObjectList{}, QString(), QStringLiteral("value"));
    EXPECT_EQ(empty.minimum(), Undefined);
    EXPECT_TRUE(empty.maxDataPoints().isEmpty());
    EXPECT_EQ(empty.deviation(), 0);
    EXPECT_TRUE(empty.filteredSortedDataPoints().isEmpty());

    // No point has a positive sort value: reported, and the analyser works all the same.
    HVDataAnalyser unsorted(pointsValued({2, 1}, 0), QStringLiteral("distance"), QStringLiteral("value"));
    EXPECT_EQ(unsorted.maximum(), 2);

    auto a = analyser(pointsValued({1, 2, 3, 4}), 1.0);
    a->setAbsoluteValueRangeFrom(5, 5);
    EXPECT_EQ(a->valuesLowerBounds(), 5);
    EXPECT_EQ(a->valuesUpperBounds(), 5);
    a->setSoftBorder(1.5);
    EXPECT_EQ(a->softBorder(), 1.5);
    // A soft border outside 0..1 stays within the interval's points.
    a->setAbsoluteValueRangeFrom(0, 10);
    a->recalculate();
    EXPECT_EQ(a->dataIntervals().front().maxSoftValue, 4);
    EXPECT_EQ(a->dataIntervals().front().minSoftValue, 1);

    const QByteArray reports = capture.standardError() + capture.standardOutput();
    for (const char *expected :
         {"#ensure failed for !dataPoints.isEmpty()", "#ensure failed for !sortKeyPath.isEmpty()",
          "missing hasDoubleValuesForKey:distance", "#ensure failed for hasDoubleSortValues",
          "#ensure failed for upperAboveLower", "#ensure failed for softBorderInZeroToOne"})
        EXPECT_TRUE(reports.contains(expected)) << expected << "\n" << reports.toStdString();
}
