/*
 * Checks the sport catalogue behind SportActivityTools: the property list itself, the lookups by
 * kind number, and the heart rate, calorie, climbing and zone figures worked out from it. The
 * first test copies the framework's resource into a temporary folder and lets xmllint and a Python
 * script judge it, so later tests can rest on its structure. Most of the others ask the shared
 * instance or the static functions for values worked out by hand. The last two build instances of
 * their own, one over sparse or absent files and one that eight threads query together.
 */
#include "SportActivityTools.h"

#include "HVStringLocalizer.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// Shorthand for the shared instance, whose state carries over from one test to the next within a
// process.
SportActivityTools &tools()
{
    return SportActivityTools::sharedInstance();
}

// A copy of the framework's resource on disk, for the outside checkers.
QString resourceCopy(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("SportActivities.plist"));
    // QFile::copy refuses to overwrite, so a file already at this path would otherwise stay in
    // place and be checked instead of the resource.
    QFile::remove(path);
    QFile::copy(HVStringLocalizer::frameworkBundle().pathForResource(QStringLiteral("SportActivities"), QStringLiteral("plist")),
                path);
    return path;
}

// Runs a program to its end and gives its exit code. A program that can't be started or needs more
// than 30 seconds gives -1 and leaves the output untouched, so a comparison with 0 fails in that
// case too, but with an empty message.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Parsers report errors on the standard error channel; merging puts them into the output that
    // the expectations print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

TEST(SportActivityTools, ResourceIsAValidPropertyListWithAnEntryForEveryKind)
{
    QTemporaryDir folder;
    const QString path = resourceCopy(folder);
    QByteArray output;
    // With --noout xmllint only parses, and exits with 0 when the XML is well formed.
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &output), 0) << output.constData();
    // Python's reader checks the structure the catalogue relies on.
    const QString check = QStringLiteral(
        "import plistlib, sys\n"
        "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "kinds = ['other','walking','nordicWalking','running','biking','bikingRace','bikingMTB','skating',"
        "'swimming','skiing','skiTouring','driving','hiking','snowboarding','motorbiking']\n"
        "for k in kinds:\n"
        "    d = p[k]\n"
        "    assert d['BaseSpeed'] > 0 and d['SpeedUnit'] in ('Time', 'Distance'), k\n"
        "    assert len(d['CaloriesPerSpeedFactor'].split(',')) == 3, k\n"
        "    assert d['SpeedZones'] in p['SpeedZones'], k\n"
        "    assert 'PowerZones' not in d or d['PowerZones'] in p['PowerZones'], k\n"
        "for group in ('SpeedZones', 'PowerZones'):\n"
        "    for name, table in p[group].items():\n"
        "        limits = [float(e.split(',')[1]) for e in table]\n"
        "        assert all(len(e.split(',')) == 2 for e in table) and limits == sorted(limits), name\n"
        "for g in ('male', 'female'):\n"
        "    ages = [int(r.split(';')[1]) for r in p['AverageFitness'][g]]\n"
        "    assert ages == sorted(ages) and all(len(r.split(';')) == 4 for r in p['AverageFitness'][g]), g\n");
    // After -c the path arrives as sys.argv[1]. A failed assert ends Python with a non-zero code,
    // and the merged output names the kind or table at fault. PowerZones may be absent from a
    // kind, while SpeedZones must name an existing table, and the limits in a table may not fall
    // from one entry to the next.
    EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), check, path}, &output), 0) << output.constData();
}

TEST(SportActivityTools, NamesAndNumbersOfKinds)
{
    // A kind's number is its place, from zero, in the list of names the script above walks
    // through: other is 0, running 3, skiTouring 10 and motorbiking 14, so 15 is the first number
    // without a name.
    EXPECT_EQ(SportActivityTools::nameForSportKind(10), QStringLiteral("skiTouring"));
    EXPECT_EQ(SportActivityTools::nameForSportKind(14), QStringLiteral("motorbiking"));
    EXPECT_TRUE(SportActivityTools::nameForSportKind(15).isNull());
    EXPECT_EQ(SportActivityTools::sportTypeForName(QStringLiteral("skiTouring")), 10u);
    // An invalid value, the platform's null, an empty string and an unknown name all end at 0.
    // That is also the number of "other", so a caller can't tell a failed lookup from that kind.
    for (const QVariant &name : {QVariant(), platform::null(), QVariant(QString()), QVariant(QStringLiteral("curling"))})
        EXPECT_EQ(SportActivityTools::sportTypeForName(name), 0u) << qPrintable(name.toString());
    QList<unsigned> kinds = SportActivityTools::allSportKinds();
    // Sorting frees the checks from the order in which the kinds are listed.
    std::sort(kinds.begin(), kinds.end());
    ASSERT_EQ(kinds.size(), 15);
    EXPECT_EQ(kinds.front(), 0u);
    EXPECT_EQ(kinds.back(), 14u);
    // Activity type 100 is an alias of hiking (12), while an ordinary number such as 3 maps to
    // itself.
    EXPECT_EQ(SportActivityTools::mappedActivityTypeForActivityType(100), 12u);
    EXPECT_EQ(SportActivityTools::mappedActivityTypeForActivityType(3), 3u);
    EXPECT_EQ(SportActivityTools::localizedNameForSportKind(2), QStringLiteral("Nordic Walking"));
}

TEST(SportActivityTools, OtherUsesBikingAndTypeHundredUsesHiking)
{
    // Kind 0 has an entry of its own in the file, yet speed, parameters and zones are all answered
    // from biking (4).
    EXPECT_EQ(SportActivityTools::baseSpeedForSportKind(0), SportActivityTools::baseSpeedForSportKind(4));
    EXPECT_EQ(tools().parameterDictionaryForActivity(0), tools().parameterDictionaryForActivity(4));
    EXPECT_EQ(tools().allSpeedZonesForActivityType(0), tools().allSpeedZonesForActivityType(4));
    // Here 100 is passed in unmapped, so the lookup has to turn it into hiking by itself.
    EXPECT_EQ(SportActivityTools::baseSpeedForSportKind(100), 1.25);
    EXPECT_EQ(SportActivityTools::speedUnitForSportKind(100), QVariant(QStringLiteral("Time")));
    EXPECT_EQ(SportActivityTools::speedUnitForSportKind(4), QVariant(QStringLiteral("Distance")));
    EXPECT_FALSE(tools().parameterDictionaryForActivity(15).has_value());
}

TEST(SportActivityTools, MaximumHeartRate)
{
    // The first two rows differ only in gender, and gender 1 comes out exactly 4 beats lower.
    // Without a weight or with an unknown gender the result is 183 at the age of 40, and an age of
    // 0 gives 0.
    const struct
    {
        double weight;
        quint64 gender;
        double age;
        double expected;
    } cases[] = {
        {80, 0, 40, 176.363019024},
        {80, 1, 40, 172.363019024},
        {0, 0, 40, 183},
        {80, SportActivityTools::GenderUnknown, 40, 183},
        {80, 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(SportActivityTools::maxHeartRateWithWeight(c.weight, c.gender, c.age), c.expected, 1e-9)
            << c.weight << " " << c.gender << " " << c.age;
}

TEST(SportActivityTools, HeartRateZones)
{
    // A range holds a start and a length. Zone 1 spans 70 to 80 percent: of 190 that is 133 to
    // 152, hence the length 19. With a resting rate of 50 the percentages apply to the 140 beats
    // between rest and maximum: 50 + 98 = 148 and 50 + 112 = 162, hence 14.
    EXPECT_EQ(tools().heartRateRangeForZone(1, 190, 0), NSMakeRange(133, 19));
    EXPECT_EQ(tools().heartRateRangeForZone(1, 190, 50), NSMakeRange(148, 14));
    // Without a maximum rate there is no zone, whatever the resting rate.
    EXPECT_EQ(tools().heartRateRangeForZone(2, 0, 50), HVZeroRange);
    double lower = 0;
    double upper = 0;
    tools().getHeartRatePercentForZone(7, &lower, &upper);
    EXPECT_EQ(lower, 0.9);
    EXPECT_EQ(upper, 1.0);
    // The lowest zone starts at 0 and not at a percentage; its end is 70 percent of 200.
    EXPECT_EQ(tools().heartRateRangeForZone(0, 200, 0), NSMakeRange(0, 140));
}

TEST(SportActivityTools, CaloriesHardnessFitness)
{
    // Running for an hour at 3 m/s: 0.02 v² + 0.7 v + 0.3 = 2.58.
    EXPECT_NEAR(tools().caloriesForSportActivity(3, 3600, 10800, 70), 2.58 * 3600 * 70 / 900, 1e-9);
    // Slower than the base speed counts at the base speed (2.8 m/s).
    EXPECT_NEAR(tools().caloriesForSportActivity(3, 3600, 3600, 70),
                (0.02 * 2.8 * 2.8 + 0.7 * 2.8 + 0.3) * 3600 * 70 / 900, 1e-9);
    // No duration means no speed to work out, and the answer is 0 rather than the result of a
    // division by zero.
    EXPECT_EQ(tools().caloriesForSportActivity(3, 0, 1000, 70), 0.0);
    EXPECT_EQ(tools().caloriesForSportActivity(15, 3600, 1000, 70), 0.0) << "no parameters";
    // A factor above 3.67 is clamped.
    EXPECT_NEAR(tools().caloriesForSportActivity(8, 3600, 3600 * 2.0, 90), 3.67 * 3600 * 90 / 900, 1e-9);

    // A speed of 0 gives the same result as 10/3 m/s. Other speeds scale it by 10/3 over the
    // speed: for 2.5 that is 4/3, so the slower pace comes out higher.
    EXPECT_NEAR(tools().hardnessForDistance(10000, 0), 1.000006553640761, 1e-12);
    EXPECT_NEAR(tools().hardnessForDistance(10000, 2.5), 1.000006553640761 * 4 / 3, 1e-12);
    EXPECT_NEAR(tools().hardnessForDistance(10000, 10.0 / 3.0), 1.000006553640761, 1e-12);

    EXPECT_NEAR(tools().fitnessWithSpeed(3, 150), 48.95833333333333, 1e-12);
    // Either value missing gives 0 instead of a figure built on one of them.
    EXPECT_EQ(tools().fitnessWithSpeed(0, 150), 0.0);
    EXPECT_EQ(tools().fitnessWithSpeed(3, 0), 0.0);

    // The row is chosen by gender and age from the AverageFitness table, whose ages the script
    // above requires in ascending order. An age of 130 finds no row and gives the zero range.
    EXPECT_EQ(tools().averageUserFitnessForGender(0, 35), HVMakeRangeWithAbsolute(37, 45));
    EXPECT_EQ(tools().averageUserFitnessForGender(1, 29), HVMakeRangeWithAbsolute(36, 44));
    EXPECT_EQ(tools().averageUserFitnessForGender(0, 130), HVZeroRange);
}

TEST(SportActivityTools, ClimbingSpeeds)
{
    // Times 3600 these are round figures per hour: 300 for climbing on a hike, 500 for descending
    // on a walk, 400 for climbing with a snowboard and 1200 for descending on a ski tour.
    EXPECT_DOUBLE_EQ(tools().ascentSpeedForActivityType(12), 1.0 / 12);
    EXPECT_DOUBLE_EQ(tools().descendSpeedForActivityType(1), 5.0 / 36);
    EXPECT_DOUBLE_EQ(tools().ascentSpeedForActivityType(13), 1.0 / 9);
    EXPECT_DOUBLE_EQ(tools().descendSpeedForActivityType(10), 1.0 / 3);
    // Running climbs at its base speed over hiking's.
    EXPECT_DOUBLE_EQ(tools().ascentSpeedForActivityType(3), 2.8 / 9 / 1.25);
    // The factor is 2.8 / 1.25 = 2.24, applied to 1/9 for the climb above and to 2/9 here.
    // EXPECT_DOUBLE_EQ allows the last bits to differ, as they may when the divisions are done in
    // another order.
    EXPECT_DOUBLE_EQ(tools().descendSpeedForActivityType(3), 2.8 * 2 / 9 / 1.25);
}

TEST(SportActivityTools, SpeedAndPowerZones)
{
    const QStringList running{"recovery", "easy", "steady", "tempo", "interval", "sprint"};
    // The zones come in the order of the table, slowest first.
    EXPECT_EQ(tools().allSpeedZonesForActivityType(3), running);
    EXPECT_EQ(tools().speedZonesTableForActivityType(3).toList().size(), 6);
    EXPECT_EQ(tools().speedZoneForSpeed(2.0, 3), QStringLiteral("recovery"));
    EXPECT_EQ(tools().speedZoneForSpeed(2.2, 3), QStringLiteral("easy")) << "a limit belongs to the next zone";
    // A speed past the last limit is answered with "maxSpeed", a name that isn't in the list of
    // zones.
    EXPECT_EQ(tools().speedZoneForSpeed(9.0, 3), QStringLiteral("maxSpeed"));

    double lower = -1;
    double upper = -1;
    // The table holds one limit per zone, its upper one. The lower limit is that of the zone
    // before, or 0 for the first, so tempo runs from 3.3, where steady ends, to 3.8.
    tools().getLimitsForSpeedZone(QStringLiteral("recovery"), 3, &lower, &upper);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 2.2);
    tools().getLimitsForSpeedZone(QStringLiteral("tempo"), 3, &lower, &upper);
    EXPECT_EQ(lower, 3.3);
    EXPECT_EQ(upper, 3.8);
    // An unknown zone leaves both outputs as they were; the -1 set here shows that nothing was
    // written.
    lower = upper = -1;
    tools().getLimitsForSpeedZone(QStringLiteral("unknown"), 3, &lower, &upper);
    EXPECT_EQ(lower, -1.0);
    EXPECT_EQ(upper, -1.0);

    EXPECT_EQ(tools().allPowerZonesForActivityType(4).size(), 7);
    tools().getLimitsForPowerZone(QStringLiteral("tempo"), 4, &lower, &upper);
    EXPECT_EQ(lower, 190.0);
    EXPECT_EQ(upper, 230.0);
    EXPECT_FALSE(tools().powerZonesTableForActivityType(8).isValid()) << "swimming has no power zones";
    EXPECT_TRUE(tools().allPowerZonesForActivityType(8).isEmpty());
}

// A catalogue over a file of its own: missing coefficients and tables.
TEST(SportActivityTools, MissingEntriesOfAParameterFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Sparse.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>running</key><dict><key>BaseSpeed</key><real>3</real></dict>
</dict></plist>)");
    // Closing flushes the buffered text to disk before the catalogue reads the same path.
    file.close();
    const SportActivityTools sparse(path);
    // Without CaloriesPerSpeedFactor the factor comes to 0.17 at 3 m/s, which makes 0.17 * 900 *
    // 80 / 900 = 13.6.
    EXPECT_NEAR(sparse.caloriesForSportActivity(3, 900, 2700, 80), 0.17 * 900 * 80 / 900, 1e-12);
    // With no table there is no limit to stay below, so even a slow speed ends at "maxSpeed".
    EXPECT_EQ(sparse.speedZoneForSpeed(1.0, 3), QStringLiteral("maxSpeed"));
    EXPECT_TRUE(sparse.allSpeedZonesForActivityType(3).isEmpty());
    EXPECT_EQ(sparse.averageUserFitnessForGender(0, 30), HVZeroRange);

    // A path without a file still yields a usable object: it has no parameters for a kind, and the
    // calories are 0.
    const SportActivityTools missing(folder.filePath(QStringLiteral("Missing.plist")));
    EXPECT_FALSE(missing.parameterDictionaryForActivity(3).has_value());
    EXPECT_EQ(missing.caloriesForSportActivity(3, 900, 2700, 80), 0.0);
}

TEST(SportActivityTools, AnswersFromSeveralThreadsAtOnce)
{
    // The shared instance may already have been queried by earlier tests. This one has answered
    // nothing yet, so whatever it sets up on first use happens while the threads compete.
    const SportActivityTools fresh(
        HVStringLocalizer::frameworkBundle().pathForResource(QStringLiteral("SportActivities"), QStringLiteral("plist")));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // 3.0 lies in steady, which ends at 3.3. The threads only count wrong answers, and
                // the expectation follows on the main thread.
                if (fresh.speedZoneForSpeed(3.0, 3) != QStringLiteral("steady"))
                    ++wrong;
            }
        });
    }
    // The threads use locals by reference, and destroying a std::thread that is still joinable
    // ends the program, so all of them are joined before the count is read.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
