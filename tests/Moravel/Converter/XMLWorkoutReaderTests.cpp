// The rules every XML workout reader shares: numbers, presence, counts, dates, the namespace
// decided per document, and the join of samples to laps with the import result.

#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "WorkoutTestSupport.h"
#include "XMLWorkoutReader.h"

#include "Platform/XML/XMLDocument.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <ctime>

#include <gtest/gtest.h>

namespace XMLWorkoutReaderTests {

using workouttest::lapSizes;

// Text counts only as a whole. White space around the number is allowed, but "12abc" gives 0 and
// not 12, and "1,5" gives 0 because the decimal sign is a point. "1e400" is too large for a double
// and gives 0 instead of infinity. A caller therefore cannot tell a written 0 from unreadable
// text.
TEST(XMLWorkoutReaderValues, NumbersAreDecimalTextAndAnythingElseIsZero)
{
    const struct
    {
        const char *text;
        double expected;
    } cases[] = {
        {"12.5", 12.5},   {"  7 \n", 7},  {"-3", -3},   {"1e3", 1000}, {".5", 0.5}, {"", 0},
        {"abc", 0},       {"12abc", 0},   {"nan", 0},   {"NaN", 0},    {"inf", 0},  {"-Infinity", 0},
        {"1e400", 0},     {"0x10", 0},    {"1,5", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XMLWorkoutReader::numberFromText(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(XMLWorkoutReaderValues, PresenceAndCountsRefuseWhatIsNoValue)
{
    // Presence is judged by magnitude: from 0.00001 up a value is there, while anything nearer to
    // zero and NaN are not. A count is stricter. It drops the fraction, so 150.9 gives 150, and it
    // refuses negative values, values as large as 1e12 and values that shrink to zero, as 0.00001
    // does.
    const struct
    {
        double value;
        bool present;
        std::optional<std::uint64_t> count;
    } cases[] = {
        {0, false, std::nullopt},          {0.000009, false, std::nullopt}, {-0.000009, false, std::nullopt},
        {0.00001, true, std::nullopt},     {150.9, true, 150},              {1, true, 1},
        {-5, true, std::nullopt},          {1e12, true, std::nullopt},      {NAN, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(XMLWorkoutReader::isPresent(c.value), c.present);
        EXPECT_EQ(XMLWorkoutReader::countValue(c.value), c.count);
    }
    // The end of the range, -90, still belongs to it. Zero is refused although it lies inside,
    // since numberFromText also gives 0 for text that is no number.
    EXPECT_TRUE(XMLWorkoutReader::isLatitude(-90));
    EXPECT_FALSE(XMLWorkoutReader::isLatitude(90.5));
    EXPECT_FALSE(XMLWorkoutReader::isLatitude(0));
    EXPECT_TRUE(XMLWorkoutReader::isLongitude(179.9));
    EXPECT_FALSE(XMLWorkoutReader::isLongitude(-190));
}

// Runs in Europe/Berlin, so that a time without zone reads as that zone's local time whatever
// zone the machine is in.
class BerlinDates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whether TZ was set is kept apart from its value, because qgetenv returns an empty array
        // both for an unset variable and for an empty one.
        _hadZone = qEnvironmentVariableIsSet("TZ");
        _savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read, so it must be told to read TZ again after each
        // change.
        tzset();
    }
    void TearDown() override
    {
        // A variable that was not set has to be removed. Putting back an empty TZ would not mean
        // the same to the C library as having none.
        if (_hadZone)
            qputenv("TZ", _savedZone);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _hadZone = false;
    QByteArray _savedZone;
};

TEST_F(BerlinDates, ISODatesWithZoneOffsetLocalTimeOrNoTime)
{
    // 2024-05-01 07:00:00 UTC since 1970.
    constexpr double may1 = 1714546800.0;
    // Seconds are required, while the separator may be "T" or a space and the offset may be
    // written +02:00, -0330 or +03. For example, 03:30 at -0330 is 07:00 UTC. A time without zone
    // is local, but a date without time is midnight UTC, seven hours before may1. A day such as 30
    // February is refused and does not roll over into March.
    const struct
    {
        const char *text;
        std::optional<double> since1970;
    } cases[] = {
        {"2024-05-01T07:00:00Z", may1},
        {" 2024-05-01T07:00:00.25Z\n", may1 + 0.25},
        {"2024-05-01 07:00:00Z", may1},
        {"2024-05-01T09:00:00+02:00", may1},
        {"2024-05-01T03:30:00-0330", may1},
        {"2024-05-01T10:00:00+03", may1},
        {"2024-05-01T09:00:00", may1},  // summer time in Berlin: UTC+2
        {"2024-01-01T08:00:00", 1704092400.0},  // winter: UTC+1
        {"2024-05-01", may1 - 7 * 3600},  // midnight UTC
        {"2024-02-30T07:00:00Z", std::nullopt},
        {"2024-05-01T25:00:00Z", std::nullopt},
        {"2024-05-01T07:00Z", std::nullopt},
        {"1 May 2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = XMLWorkoutReader::dateFromText(QString::fromLatin1(c.text));
        // This has to stop the case on a mismatch, because the comparison below dereferences the
        // expected value.
        ASSERT_EQ(date.has_value(), c.since1970.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.since1970);
        }
    }
    // Intervals count from the start of 2001 in UTC, so one minute past it is 60. A missing date
    // gives 0, the same as that instant itself.
    EXPECT_EQ(XMLWorkoutReader::timeIntervalOf(std::nullopt), 0);
    EXPECT_DOUBLE_EQ(XMLWorkoutReader::timeIntervalOf(XMLWorkoutReader::dateFromText(QStringLiteral("2001-01-01T00:01:00Z"))), 60);
}

TEST(XMLWorkoutReaderPaths, TheDefaultNamespaceIsReadLikeNoneAndTheLastMatchWins)
{
    // Both rounds use the same paths without a prefix. Only the namespace of the root element
    // differs, and the reader is given that element.
    for (const char *root : {"<log>", "<log xmlns=\"http://example.com/log\">"}) {
        SCOPED_TRACE(root);
        const auto document = platform::XMLDocument::fromString(QString::fromLatin1(root) + QStringLiteral(R"(
            <entry><v> 1 </v><v>2</v><o:v xmlns:o="http://example.com/other">9</o:v></entry>
            <entry><v>3</v><sub><w a=" 4.5 ">x</w></sub></entry></log>)"));
        ASSERT_FALSE(document.isNull());
        const XMLWorkoutReader reader(document.rootElement());
        // From the document node the path has to name the root element. From the root element, as
        // two lines below, it starts at the children.
        const auto entries = reader.elements(document.documentNode(), QStringLiteral("./log/entry"));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(reader.elements(document.rootElement(), QStringLiteral("entry/v")).size(), 3);
        // The last "v" of the first entry: the element of another namespace is not one of them.
        EXPECT_EQ(reader.number(entries.first(), QStringLiteral("./v")), 2);
        EXPECT_EQ(reader.children(entries.first()).number(QStringLiteral("v")), 2);
        // A missing element gives a null string, the number 0 or no date, depending on the call;
        // none of them fails.
        EXPECT_EQ(reader.text(entries.last(), QStringLiteral("./sub/w")), QStringLiteral("x"));
        EXPECT_EQ(XMLWorkoutReader::attributeNumber(reader.element(entries.last(), QStringLiteral("sub/w")), QStringLiteral("a")), 4.5);
        EXPECT_TRUE(reader.text(entries.last(), QStringLiteral("./missing")).isNull());
        EXPECT_EQ(reader.number(entries.last(), QStringLiteral("./missing/v")), 0);
        EXPECT_FALSE(reader.date(entries.last(), QStringLiteral("./v")).has_value());
    }
}

// A workout from workouttest::T0 lasting the given seconds, with laps of (start offset, duration).
std::shared_ptr<MRWorkout> workoutWithLapWindows(double duration, const QList<std::pair<double, double>> &windows,
                                                 MRWorkout::Laps *laps)
{
    // The laps go only into the caller's list. They know the workout as their owner, but the
    // workout has no laps until joinPointsToLaps gives it those that are kept.
    auto workout = MRWorkout::workout();
    workout->setStartTime(workouttest::T0);
    workout->setDuration(duration);
    for (const auto &[start, length] : windows) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setStartTime(workouttest::T0 + start);
        lap->setDuration(length);
        laps->append(lap);
    }
    return workout;
}

TEST(XMLWorkoutReaderLaps, SamplesAreCutIntoTheLapsThatHoldTwoOfThem)
{
    // Both ends of a window count, so with a sample each second {0, 49} holds 50 samples and {50,
    // 0} just one. The lap starting at -11 is dropped although 50 samples fall into it: the early
    // start alone decides.
    const struct
    {
        const char *name;
        QList<std::pair<double, double>> windows;
        QList<int> sizes;
    } cases[] = {
        {"two laps", {{0, 49}, {50, 49}}, {50, 50}},
        {"a lap of one sample is dropped and the next renumbered", {{0, 49}, {50, 0}, {51, 48}}, {50, 49}},
        {"a lap starting over 10 s early is dropped", {{-11, 60}, {50, 49}}, {50}},
        {"a lap starting up to 10 s early is kept", {{-10, 59}, {50, 49}}, {50, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MRWorkout::Laps laps;
        const auto workout = workoutWithLapWindows(99, c.windows, &laps);
        XMLWorkoutReader::joinPointsToLaps(workout, laps, workouttest::samples(100));
        EXPECT_EQ(lapSizes(*workout), c.sizes);
        // Rounds count from 1 without a gap over the laps that were kept, whatever was dropped
        // between them.
        std::uint64_t round = 0;
        for (const auto &lap : workout->laps())
            EXPECT_EQ(lap->round(), ++round);
    }
}

TEST(XMLWorkoutReaderLaps, WithoutAnyLapKeptTheWorkoutKeepsItsOwnSamples)
{
    // The only lap starts at 200 s, after the last sample, so it gets none and is dropped.
    MRWorkout::Laps laps;
    const auto workout = workoutWithLapWindows(80, {{200, 10}}, &laps);
    XMLWorkoutReader::joinPointsToLaps(workout, laps, workouttest::samples(100));
    EXPECT_FALSE(workout->hasLaps());
    // The samples of the workout's own 80 s, both ends in.
    EXPECT_EQ(workout->workoutPoints().size(), 81);
}

TEST(XMLWorkoutReaderResult, WorkoutsUnderAMinuteAreNotImported)
{
    // The limit of 60 s is itself imported, and 59.999 is not rounded up to it.
    const struct
    {
        double duration;
        bool imported;
    } cases[] = {{59.0, false}, {59.999, false}, {60.0, true}, {3600.0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.duration);
        MRWorkout::Laps laps;
        const auto workout = workoutWithLapWindows(c.duration, {{0, c.duration}}, &laps);
        // One sample more than the whole seconds, so that the sample at the end is there too: 60 s
        // needs 61.
        XMLWorkoutReader::joinPointsToLaps(workout, laps, workouttest::samples(int(c.duration) + 1));
        const auto result = XMLWorkoutReader::importResultForWorkout(workout);
        ASSERT_EQ(result.has_value(), c.imported);
        if (result) {
            EXPECT_EQ(result->workouts.size(), 1);
            // Samples without positions give no route; the lap's first sample is its lap point.
            EXPECT_TRUE(result->routes.isEmpty());
            EXPECT_EQ(result->lappoints.size(), 1);
        }
    }
    // A workout that was given no duration and a null pointer both yield no result.
    EXPECT_FALSE(XMLWorkoutReader::importResultForWorkout(MRWorkout::workout()).has_value());
    EXPECT_FALSE(XMLWorkoutReader::importResultForWorkout(nullptr).has_value());
}

} // namespace XMLWorkoutReaderTests
