#include "ModelControllerFixture.h"

#include "MRSequence.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <functional>

namespace MRModelControllerSequencesTestsFile {

using namespace routetest;

using Sections = MRModelController::Sections;
using WayPoints = MRModelController::WayPoints;

using MRModelControllerSequencesTest = modeltest::ModelControllerFixture;

// ---- Start and end of a sections sequence ----

TEST_F(MRModelControllerSequencesTest, StartAndEndOfSectionsSequences)
{
    const auto ab = section("A", "B");
    const auto ba = sectionBetween(wp("B"), wp("A"), -0.0002); // a second way between A and B
    const auto ad = section("A", "D");
    const auto loop = loopAt(wp("A"));
    // Sections whose own tracks run against the walk.
    const auto bToA = sectionBetween(wp("B"), wp("A"), 0.0003);
    const auto dToB = sectionBetween(wp("D"), wp("B"));
    struct Case
    {
        const char *name;
        Sections sections;
        const char *start;          // "" for none
        const char *startIgnoring;  // with direction ignored
        const char *end;
        bool valid;
    };
    const QList<Case> cases = {
        {"empty", {}, "", "", "", true},
        {"one loop", {loop}, "A", "A", "A", true},
        {"one section", {ab}, "", "A", "", true},
        {"two-section circle", {ab, ba}, "", "", "", false},
        {"A-B-A-D", {ab, ba, ad}, "A", "A", "D", true},
        {"A-B-D against the tracks", {bToA, dToB}, "A", "A", "D", true},
        {"out and back on one section", {ab, ab}, "", "", "", false},
    };
    const auto name = [](const std::shared_ptr<MRWayPoint> &wayPoint) {
        return wayPoint ? wayPoint->name().toStdString() : std::string();
    };
    for (const Case &c : cases) {
        EXPECT_EQ(name(model->startWayPointOfSectionsSequence(c.sections)), c.start) << c.name;
        EXPECT_EQ(name(model->startWayPointOfSectionsSequence(c.sections, false)), c.start) << c.name;
        EXPECT_EQ(name(model->startWayPointOfSectionsSequence(c.sections, true)), c.startIgnoring) << c.name;
        EXPECT_EQ(name(model->endWayPointOfSectionsSequence(c.sections)), c.end) << c.name;
        EXPECT_EQ(model->validSectionsSequence(c.sections), c.valid) << c.name;
    }
}

TEST_F(MRModelControllerSequencesTest, BrokenChains)
{
    // The first two sections share no way point: the section's own edge check fails.
    EXPECT_TRUE(raises([&] { model->startWayPointOfSectionsSequence({section("A", "B"), section("C", "D")}); }));
    // A chain that breaks after a proper start is not walkable.
    const Sections broken{section("A", "B"), section("B", "C"), section("D", "E")};
    EXPECT_FALSE(model->validSectionsSequence(broken));
    EXPECT_TRUE(raises([&] { model->endWayPointOfSectionsSequence(broken); }));
}

TEST_F(MRModelControllerSequencesTest, SectionsExtendingASequence)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    const auto ae = section("A", "E");
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionExtendsSectionSequence(nullptr, {ab}); })
                    .contains("Invalid parameters, extending section might not be null"));
    EXPECT_TRUE(model->sectionExtendsSectionSequence(cd.get(), {}));
    // One section: either of its way points will do, even the one a walk would not end at.
    EXPECT_TRUE(model->sectionExtendsSectionSequence(ae.get(), {ab}));
    EXPECT_TRUE(model->sectionExtendsSectionSequence(bc.get(), {ab}));
    EXPECT_FALSE(model->sectionExtendsSectionSequence(cd.get(), {ab}));
    // Longer chains continue at their end only.
    EXPECT_TRUE(model->sectionExtendsSectionSequence(cd.get(), {ab, bc}));
    EXPECT_FALSE(model->sectionExtendsSectionSequence(ae.get(), {ab, bc}));
    // Without a known end (a two-section circle) the first or last section must touch it.
    const auto ba = sectionBetween(wp("B"), wp("A"), -0.0002);
    EXPECT_TRUE(model->sectionExtendsSectionSequence(ae.get(), {ab, ba}));
    EXPECT_FALSE(model->sectionExtendsSectionSequence(cd.get(), {ab, ba}));
}

TEST_F(MRModelControllerSequencesTest, WayPointsAndUsesOfSections)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    EXPECT_TRUE(model->wayPointsForSections({}).isEmpty());
    EXPECT_EQ(model->wayPointsForSections({ab, bc, ab}), (WayPoints{wp("A"), wp("B"), wp("C")}));
    EXPECT_EQ(model->wayPointsForSections({loopAt(wp("E"))}), WayPoints{wp("E")});

    EXPECT_EQ(model->countUsesOfSection(ab, {ab, bc, ab}), 2u);
    EXPECT_EQ(model->countUsesOfSection(bc, {}), 0u);
    // An equal copy is another section.
    EXPECT_EQ(model->countUsesOfSection(ab->sectionAsClone(), {ab, bc, ab}), 0u);
    EXPECT_TRUE(modeltest::failureText([&] { model->countUsesOfSection(nullptr, {ab}); })
                    .contains("#ensure failed for section != nil"));
}

// ---- Containment ----

TEST_F(MRModelControllerSequencesTest, ContainmentByIdentity)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_TRUE(model->isEmpty());
    EXPECT_FALSE(model->containsElements());
    model->addRoute(route);
    EXPECT_FALSE(model->isEmpty());
    EXPECT_TRUE(model->containsElements());

    // Empty collections are contained; nil is no route.
    EXPECT_TRUE(model->containsWayPoints({}));
    EXPECT_TRUE(model->containsSections({}));
    EXPECT_TRUE(model->containsRoutes({}));
    EXPECT_FALSE(model->containsRoute(nullptr));

    EXPECT_TRUE(model->containsWayPoints({wp("A"), wp("B")}));
    EXPECT_FALSE(model->containsWayPoints({wp("A"), wp("C")}));
    EXPECT_TRUE(model->containsSections({ab}));
    EXPECT_FALSE(model->containsSections({ab, bc}));
    // A clone is equal in every attribute but is not the model's section.
    EXPECT_FALSE(model->containsSections({ab->sectionAsClone()}));
    EXPECT_TRUE(model->containsRoutes({route}));
    EXPECT_FALSE(model->containsRoutes({route, net.route({QStringLiteral("A"), QStringLiteral("B")})}));

    EXPECT_TRUE(model->containsFullSequence(MRSequence::sequenceWithStart(wp("A"), {ab}).get()));
    EXPECT_FALSE(model->containsFullSequence(MRSequence::sequenceWithStart(wp("A"), {ab, bc}).get()));
    EXPECT_TRUE(model->containsFullSequence(MRSequence::sequenceWithStart(wp("A")).get()));
    EXPECT_TRUE(model->containsFullSequence(nullptr));
}

TEST_F(MRModelControllerSequencesTest, EmptinessLooksAtWayPointsOnly)
{
    // Routes alone, held in a controller without way points, do not make the model non-empty.
    auto routesOnly = std::make_shared<MRModelController>();
    routesOnly->setRoutesController(std::make_shared<platform::ArrayController>(
        platform::ObjectList{net.route({QStringLiteral("A"), QStringLiteral("B")})}));
    EXPECT_TRUE(routesOnly->isEmpty());
    EXPECT_FALSE(routesOnly->containsElements());

    model->addWayPoint(wp("E"));
    EXPECT_FALSE(model->isEmpty());
    EXPECT_TRUE(model->containsElements());
}

TEST_F(MRModelControllerSequencesTest, TrackPointsHoldWayPointsAndEveryTrackPointOnce)
{
    EXPECT_TRUE(model->trackPoints().empty());
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    model->addSection(ab);
    model->addSection(bc);
    model->addWayPoint(wp("E"));
    const auto points = model->trackPoints();
    QSet<const MRTrackPoint *> expected{wp("A").get(), wp("B").get(), wp("C").get(), wp("E").get()};
    for (const auto &s : {ab, bc}) {
        for (const auto &point : s->trackPoints())
            expected.insert(point.get());
    }
    EXPECT_EQ(points.size(), std::size_t(expected.size()));
    for (const auto &point : points)
        EXPECT_TRUE(expected.contains(point.get()));
}

// ---- Binary search in the section array ----

class MRModelControllerBinarySearchTest : public MRModelControllerSequencesTest
{
public:
    // Sections that start at A (a run of one location), around others, sorted by the flush of a
    // caching process.
    void SetUp() override
    {
        MRModelControllerSequencesTest::SetUp();
        for (const char *pair : {"BC", "AB", "CD", "AC", "DE", "AD", "AE"}) {
            const QString p = QString::fromUtf8(pair);
            model->addSection(net.section(p.left(1), p.right(1)));
        }
        model->addSection(sectionBetween(wp("A"), wp("B"), -0.0004));
        model->setAllowsRelationCaching(true);
        model->flushCaches();
        model->setAllowsRelationCaching(false);
    }

    NSRange all() const { return NSMakeRange(0, std::size_t(model->sections().size())); }
};

TEST_F(MRModelControllerBinarySearchTest, FindsEverySectionWhereverItSitsInItsLocationRun)
{
    const Sections sections = model->sections();
    ASSERT_EQ(sections.size(), 8);
    for (qsizetype i = 0; i + 1 < sections.size(); ++i)
        ASSERT_LE(sections.at(i)->compareLocation(sections.at(i + 1).get()), 0);
    for (const auto &s : sections)
        EXPECT_TRUE(model->binaryContainsSection(s.get(), all())) << s->description().toStdString();
    // Another section at A's location, and one elsewhere, are not found.
    EXPECT_FALSE(model->binaryContainsSection(sectionBetween(wp("A"), wp("E"), 0.0005).get(), all()));
    EXPECT_FALSE(model->binaryContainsSection(sectionBetween(wp("E"), wp("A")).get(), all()));
}

TEST_F(MRModelControllerBinarySearchTest, SearchesOnlyWithinTheRange)
{
    const Sections sections = model->sections();
    EXPECT_FALSE(model->binaryContainsSection(sections.at(0).get(), NSMakeRange(0, 0)));
    EXPECT_TRUE(model->binaryContainsSection(sections.at(7).get(), NSMakeRange(5, 3)));
    EXPECT_FALSE(model->binaryContainsSection(sections.at(7).get(), NSMakeRange(0, 6)));
    // The run of A's sections is searched no further than the range reaches.
    EXPECT_FALSE(model->binaryContainsSection(sections.at(0).get(), NSMakeRange(1, 3)));
    EXPECT_TRUE(raises([&] { model->binaryContainsSection(sections.at(0).get(), NSMakeRange(4, 5)); }));
}

// Captures what the controller writes to the log.
class LogCapture
{
public:
    LogCapture()
    {
        captured().clear();
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            captured().append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    static QStringList &captured()
    {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler _previous;
};

TEST_F(MRModelControllerBinarySearchTest, ListingMarksOrderBreaksAndTheSection)
{
    // Out of order at the end: the sections at C come after the one at D.
    model->setSections({section("C", "D"), section("D", "E"), section("A", "B"), section("A", "C")});
    const Sections sections = model->sections();
    QString text;
    {
        LogCapture capture;
        model->validateSection(sections.at(2).get(), all());
        text = LogCapture::captured().join(QString());
    }
    ASSERT_TRUE(text.startsWith(QStringLiteral("\n\n"))) << text.toStdString();
    const QStringList lines = text.mid(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    const QRegularExpression line(QStringLiteral(R"(^  (\d): <0x[0-9a-f]+> (-?\d+\.\d{10})/(-?\d+\.\d{10}) (-?\d+\.\d{10})/(-?\d+\.\d{10})(.*)$)"));
    QStringList marks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = line.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1).toInt(), i);
        // The rounded coordinates are the lower edges of the cells holding the coordinates.
        EXPECT_LE(match.captured(3).toDouble(), match.captured(2).toDouble());
        EXPECT_NEAR(match.captured(3).toDouble(), match.captured(2).toDouble(), 2e-5);
        marks.append(match.captured(6));
    }
    EXPECT_EQ(marks, (QStringList{QString(), QString(), QStringLiteral("   #    <<"), QStringLiteral("   =")}));
    EXPECT_EQ(model->sections(), sections);
}

// ---- Routes made from sections ----

TEST_F(MRModelControllerSequencesTest, RouteFromSectionsStartsAtTheMatchingWayPointOrTheSequenceStart)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    model->addSection(ab);
    model->addSection(bc);
    const auto nowhere = wayPointAt(9.5, 48.5, QStringLiteral("X"));

    // An origin that matches no way point: the start of the sections taken as a sequence.
    const auto route = model->makeRouteFromSections({ab, bc}, nowhere);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->startWayPoint(), wp("A"));
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(route->name(), QStringLiteral("A%1").arg(qRound(route->distance() / 100)));
    // The route is made, not added.
    EXPECT_TRUE(model->routes().isEmpty());

    // An origin at C's position (another object) starts at the model's C and walks back.
    const auto atC = wayPointAt(wp("C")->longitude(), wp("C")->latitude(), QStringLiteral("C2"));
    const auto back = model->makeRouteFromSections({bc, ab}, atC);
    EXPECT_EQ(back->startWayPoint(), wp("C"));
    EXPECT_EQ(RouteNetwork::walk(*back), (QStringList{"C", "B", "A"}));
    EXPECT_TRUE(back->name().startsWith(QStringLiteral("C")));

    // One section is travelled from its own start.
    const auto single = model->makeRouteFromSections({bc}, nowhere);
    EXPECT_EQ(RouteNetwork::walk(*single), (QStringList{"B", "C"}));
    EXPECT_TRUE(model->routes().isEmpty());
}

TEST_F(MRModelControllerSequencesTest, RouteFromSectionsWithoutAStartFails)
{
    const auto ab = section("A", "B");
    const auto ba = sectionBetween(wp("B"), wp("A"), -0.0002);
    model->addSection(ab);
    model->addSection(ba);
    EXPECT_TRUE(modeltest::failureText([&] {
                    model->makeRouteFromSections({ab, ba}, wayPointAt(9.5, 48.5));
                }).contains("startWayPoint of sections-sequence NULL"));
}

} // namespace MRModelControllerSequencesTestsFile
