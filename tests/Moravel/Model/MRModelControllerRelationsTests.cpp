#include "ModelControllerFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace MRModelControllerRelationsTestsFile {

using namespace routetest;

using Sections = MRModelController::Sections;
using WayPoints = MRModelController::WayPoints;
using Routes = MRModelController::Routes;

class MRModelControllerRelationsTest : public modeltest::ModelControllerFixture
{
public:
    // Adds the sections between the named way points, e.g. {"AB", "BC"}.
    Sections addSections(const QStringList &pairs)
    {
        Sections added;
        for (const QString &pair : pairs) {
            const auto s = net.section(pair.left(1), pair.mid(1, 1));
            model->addSection(s);
            added.append(s);
        }
        return added;
    }

    Sections sectionsNamed(const QStringList &pairs)
    {
        Sections named;
        for (const QString &pair : pairs)
            named.append(net.section(pair.left(1), pair.mid(1, 1)));
        return named;
    }

    // The sections as "AB" pairs (start, end), for readable failures.
    static QStringList names(const Sections &list)
    {
        QStringList result;
        for (const auto &s : list)
            result.append(s->startWayPoint()->name() + s->endWayPoint()->name());
        return result;
    }
};

// ---- Cache control ----

TEST_F(MRModelControllerRelationsTest, CachingProcessOpensOnceAndClosesQuietly)
{
    EXPECT_TRUE(model->allowsRelationCaching());
    model->setAllowsRelationCaching(true);
    EXPECT_FALSE(model->allowsRelationCaching());
    EXPECT_TRUE(modeltest::failureText([&] { model->setAllowsRelationCaching(true); })
                    .contains("Paranoid: recursion of caching? setAllowsRelationCaching:YES"));
    EXPECT_FALSE(model->allowsRelationCaching());
    model->setAllowsRelationCaching(false);
    EXPECT_TRUE(model->allowsRelationCaching());
    // Closing a closed process changes nothing.
    model->setAllowsRelationCaching(false);
    EXPECT_TRUE(model->allowsRelationCaching());
}

TEST_F(MRModelControllerRelationsTest, LaterCachingProcessesSeeSectionsThatTookNewEnds)
{
    const Sections added = addSections({"AB", "BC"});
    model->addWayPoint(wp("D"));
    model->setAllowsRelationCaching(true);
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("C").get())), (QStringList{"BC"}));
    model->setAllowsRelationCaching(false);

    // The array stays the same while a section is given a new end between two processes.
    added.at(1)->setEndWayPoint(wp("D"));
    model->setAllowsRelationCaching(true);
    EXPECT_TRUE(model->sectionsContainingWayPoint(wp("C").get()).isEmpty());
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("D").get())), (QStringList{"BD"}));
    EXPECT_EQ(names(model->sectionsConnectedToSection(added.at(0), 0)), (QStringList{"BD"}));
    model->setAllowsRelationCaching(false);
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("D").get())), (QStringList{"BD"}));
}

TEST_F(MRModelControllerRelationsTest, RepeatedLookupsCountOneMissThenHits)
{
    addSections({"AB", "BC", "CD"});
    model->addWayPoint(wp("E"));

    // Outside a caching process nothing is counted and every answer is computed afresh.
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("B").get())), (QStringList{"AB", "BC"}));
    EXPECT_EQ(model->cacheHits() + model->cacheMisses(), 0);

    model->setAllowsRelationCaching(true);
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("B").get())), (QStringList{"AB", "BC"}));
    EXPECT_EQ(model->cacheMisses(), 1);
    EXPECT_EQ(model->cacheHits(), 0);
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("B").get())), (QStringList{"AB", "BC"}));
    EXPECT_EQ(model->cacheMisses(), 1);
    EXPECT_EQ(model->cacheHits(), 1);

    // A way point on no section records the empty answer: the next lookup is a hit.
    EXPECT_TRUE(model->sectionsContainingWayPoint(wp("E").get()).isEmpty());
    EXPECT_TRUE(model->sectionsContainingWayPoint(wp("E").get()).isEmpty());
    EXPECT_EQ(model->cacheMisses(), 2);
    EXPECT_EQ(model->cacheHits(), 2);
    model->setAllowsRelationCaching(false);
}

TEST_F(MRModelControllerRelationsTest, CachedAnswersAreReadWithoutScanning)
{
    const Sections sections = addSections({"AB", "BC"});
    model->addWayPoint(wp("E"));
    model->setAllowsRelationCaching(true);
    // An answer planted for E is what the query hands back: the lookup never looks at the sections.
    MRModelController::RelationCache cache;
    model->setCachedObject(Sections{sections.at(0)}, wp("E").get(), &cache);
    EXPECT_TRUE(model->hasCachedObjectForKey(wp("E").get(), &cache));
    EXPECT_EQ(model->cachedObjectsForKey(wp("E").get(), &cache), Sections{sections.at(0)});
    // An equal but different object finds nothing: entries belong to the very key.
    EXPECT_FALSE(model->hasCachedObjectForKey(wayPointAt(8.54, 47.32, QStringLiteral("E")).get(), &cache));
    model->setAllowsRelationCaching(false);

    // Outside a caching process the dictionary operations do nothing.
    MRModelController::RelationCache outside;
    model->setCachedObject(sections, wp("A").get(), &outside);
    EXPECT_TRUE(outside.isEmpty());
    EXPECT_FALSE(model->hasCachedObjectForKey(wp("E").get(), &cache));
    EXPECT_TRUE(model->cachedObjectsForKey(wp("E").get(), &cache).isEmpty());
    EXPECT_EQ(model->cacheHits() + model->cacheMisses(), 2);
}

TEST_F(MRModelControllerRelationsTest, CacheKeepsItsKeysAliveUntilItCloses)
{
    addSections({"AB"});
    std::weak_ptr<MRWayPoint> watched;
    model->setAllowsRelationCaching(true);
    {
        // A way point outside the model, asked about and then let go by its owner.
        auto stranger = wayPointAt(9.0, 48.0, QStringLiteral("X"));
        watched = stranger;
        EXPECT_TRUE(model->sectionsContainingWayPoint(stranger.get()).isEmpty());
    }
    // Its address cannot be reused by another object while the entry is cached.
    EXPECT_FALSE(watched.expired());
    model->setAllowsRelationCaching(false);
    EXPECT_TRUE(watched.expired());
}

TEST_F(MRModelControllerRelationsTest, CachingANilKeyFails)
{
    model->setAllowsRelationCaching(true);
    MRModelController::RelationCache cache;
    EXPECT_TRUE(modeltest::failureText([&] { model->setCachedObject({}, nullptr, &cache); })
                    .contains("attempt to cache object with nil key"));
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionsContainingWayPoint(nullptr); })
                    .contains("#ensure failed for wayPoint != nil"));
    model->setAllowsRelationCaching(false);
}

TEST_F(MRModelControllerRelationsTest, FlushDuringCachingSortsByLocationAndEmptiesTheCaches)
{
    // Added out of location order (a section's location is its start way point's).
    addSections({"DE", "AB", "CD", "BC"});
    model->flushCaches();
    EXPECT_EQ(names(model->sections()), (QStringList{"DE", "AB", "CD", "BC"}));

    model->setAllowsRelationCaching(true);
    model->sectionsContainingWayPoint(wp("B").get());
    model->flushCaches();
    EXPECT_EQ(names(model->sections()), (QStringList{"AB", "BC", "CD", "DE"}));
    // The earlier answer was dropped: asking again is a miss.
    model->sectionsContainingWayPoint(wp("B").get());
    EXPECT_EQ(model->cacheMisses(), 2);
    EXPECT_EQ(model->cacheHits(), 0);
    model->setAllowsRelationCaching(false);
}

TEST_F(MRModelControllerRelationsTest, ChangesDuringCachingAreSeenByTheQueries)
{
    addSections({"AB", "BC"});
    model->setAllowsRelationCaching(true);
    const auto ab = section("A", "B");
    EXPECT_EQ(names(model->sectionsConnectedToSection(ab, 1)), (QStringList{"AB", "BC"}));
    EXPECT_EQ(names(model->sectionsContainingWayPoint(wp("B").get())), (QStringList{"AB", "BC"}));
    // Adding a section flushes the caches, the index and the sections' connected sets.
    const auto be = sectionBetween(wp("B"), wp("E"));
    model->addSection(be);
    QStringList connected = names(model->sectionsConnectedToSection(ab, 1));
    connected.sort();
    EXPECT_EQ(connected, (QStringList{"AB", "BC", "BE"}));
    EXPECT_EQ(model->sectionsContainingWayPoint(wp("B").get()).size(), 3);
    model->setAllowsRelationCaching(false);
    expectInvariants();
}

TEST_F(MRModelControllerRelationsTest, FlushCachesForSectionsDropsTheirConnectedSets)
{
    const Sections chain = addSections({"AB", "BC"});
    model->setAllowsRelationCaching(true);
    model->sectionsConnectedToSection(chain.at(0), 1);
    ASSERT_NE(chain.at(0)->cachedConnectedSections(), nullptr);
    model->flushCachesForSections(chain);
    EXPECT_EQ(chain.at(0)->cachedConnectedSections(), nullptr);
    model->setAllowsRelationCaching(false);
}

// ---- Relation queries ----

TEST_F(MRModelControllerRelationsTest, WayPointRelations)
{
    addSections({"AB", "BC", "CD"});
    model->addWayPoint(wp("E"));
    EXPECT_EQ(model->wayPointsConnectedToWayPoint(wp("B").get()), (WayPoints{wp("A"), wp("C")}));
    EXPECT_TRUE(model->wayPointsConnectedToWayPoint(wp("E").get()).isEmpty());
    EXPECT_EQ(names(model->sectionsConnectedToWayPoints({wp("A"), wp("C"), wp("B")})), (QStringList{"AB", "BC", "CD"}));
    EXPECT_TRUE(model->sectionsConnectedToWayPoints({}).isEmpty());
}

// The chain A-B-C-D asked in the middle and at the ends, for every depth, with and without the
// cache: the answers must not depend on it.
TEST_F(MRModelControllerRelationsTest, ConnectionDepthsZeroToThree)
{
    addSections({"AB", "BC", "CD"});
    struct Case
    {
        const char *section;
        std::size_t deepness;
        QStringList expected;
    };
    const Case cases[] = {
        {"BC", 0, {"AB", "CD"}},
        {"BC", 1, {"BC", "AB", "CD"}},
        {"AB", 0, {"BC"}},
        {"AB", 1, {"AB", "BC"}},
        {"AB", 2, {"AB", "BC", "CD"}},
        {"BC", 3, {"AB", "BC", "CD"}},
    };
    for (const bool caching : {false, true}) {
        model->setAllowsRelationCaching(caching);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Case &c : cases) {
                const QString pair = QString::fromUtf8(c.section);
                EXPECT_EQ(names(model->sectionsConnectedToSection(net.section(pair.left(1), pair.right(1)), c.deepness)),
                          c.expected)
                    << c.section << " depth " << c.deepness << " caching " << caching << " pass " << pass;
            }
        }
        if (caching)
            model->setAllowsRelationCaching(false);
    }
    // Depth 3 is the section array itself.
    EXPECT_EQ(model->sectionsConnectedToSection(section("A", "B"), 3), model->sections());
}

TEST_F(MRModelControllerRelationsTest, ConnectedSectionsComeInInteractionStateOrder)
{
    const Sections chain = addSections({"AB", "BC", "CD"});
    model->setSectionToState(chain.at(0), MRSectionInteractionStateUsed);
    EXPECT_EQ(names(model->sectionsConnectedToSection(chain.at(1), 1)), (QStringList{"BC", "CD", "AB"}));
    model->setSectionToState(chain.at(1), MRSectionInteractionStateBlocked);
    EXPECT_EQ(names(model->sectionsConnectedToSection(chain.at(1), 1)), (QStringList{"BC", "CD", "AB"}));
    EXPECT_EQ(names(model->sectionsConnectedToSection(chain.at(2), 1)), (QStringList{"BC", "CD"}));
}

TEST_F(MRModelControllerRelationsTest, ASectionAloneIsItsOwnNeighbourOnlyWhenLast)
{
    net.add(QStringLiteral("F"), 8.60, 47.40);
    net.add(QStringLiteral("G"), 8.61, 47.41);
    for (const bool caching : {false, true}) {
        auto fresh = std::make_shared<MRModelController>();
        fresh->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        fresh->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        const auto alone = sectionBetween(wp("F"), wp("G"));
        const auto ab = sectionBetween(wp("A"), wp("B"));
        fresh->addSection(alone);
        fresh->addSection(ab);
        fresh->setAllowsRelationCaching(caching);
        // Not last in the array: nothing.
        EXPECT_TRUE(fresh->sectionsConnectedToSection(alone, 1).isEmpty()) << caching;
        EXPECT_TRUE(fresh->sectionsConnectedToSection(alone, 0).isEmpty()) << caching;
        fresh->setAllowsRelationCaching(false);
        fresh->setSections({ab, alone});
        fresh->setAllowsRelationCaching(caching);
        EXPECT_EQ(fresh->sectionsConnectedToSection(alone, 1), Sections{alone}) << caching;
        EXPECT_TRUE(fresh->sectionsConnectedToSection(alone, 0).isEmpty()) << caching;
        fresh->setAllowsRelationCaching(false);
        fresh->dispose();
    }
}

TEST_F(MRModelControllerRelationsTest, ConnectedSectionsCheckTheirSection)
{
    addSections({"AB"});
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionsConnectedToSection(nullptr, 1); })
                    .contains("#ensure failed for section != nil"));
    // A section outside every model is no model section.
    const auto stranger = sectionBetween(wp("C"), wp("D"));
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionsConnectedToSection(stranger, 1); })
                    .contains("sectionsConnectedToSection with invalid section"));
    // A route without sections has no last section to continue from.
    auto empty = std::make_shared<MRRoute>();
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionsConnectedToRoute(empty, 0); })
                    .contains("#ensure failed for section != nil"));
}

TEST_F(MRModelControllerRelationsTest, ConnectionSetsLastOnlyDuringCaching)
{
    const Sections chain = addSections({"AB", "BC"});
    model->sectionsConnectedToSection(chain.at(0), 1);
    EXPECT_EQ(chain.at(0)->cachedConnectedSections(), nullptr);
    model->setAllowsRelationCaching(true);
    model->sectionsConnectedToSection(chain.at(0), 1);
    ASSERT_NE(chain.at(0)->cachedConnectedSections(), nullptr);
    EXPECT_EQ(chain.at(0)->cachedConnectedSections()->size(), 2);
    model->setAllowsRelationCaching(false);
    // The next question outside a caching process drops it.
    model->sectionsConnectedToSection(chain.at(0), 1);
    EXPECT_EQ(chain.at(0)->cachedConnectedSections(), nullptr);
}

TEST_F(MRModelControllerRelationsTest, ParallelSections)
{
    const Sections chain = addSections({"AB", "BC"});
    EXPECT_TRUE(model->sectionsParallelToSection(chain.at(0)).isEmpty());
    EXPECT_TRUE(model->sectionsParallelToSection(nullptr).isEmpty());
    // A second way between A and B, drawn the other way round, makes a two-section circle.
    const auto back = sectionBetween(wp("B"), wp("A"), -0.0002);
    model->addSection(back);
    EXPECT_EQ(model->sectionsParallelToSection(chain.at(0)), Sections{back});
    EXPECT_EQ(model->sectionsParallelToSection(back), Sections{chain.at(0)});
}

TEST_F(MRModelControllerRelationsTest, SectionsContinuingARoute)
{
    addSections({"AB", "BC", "CD"});
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoute(route);
    // At C: the route's own last section and C-D; A-B does not touch the end.
    EXPECT_EQ(names(model->sectionsConnectedToRoute(route, 7)), (QStringList{"BC", "CD"}));
    // A used section may be visited again only when it is multi-use.
    model->setSectionToState(section("B", "C"), MRSectionInteractionStateUsed);
    EXPECT_EQ(names(model->sectionsConnectedToRoute(route, 0)), (QStringList{"CD"}));
    section("B", "C")->setMultiuse(true);
    EXPECT_EQ(names(model->sectionsConnectedToRoute(route, 0)), (QStringList{"CD", "BC"}));
    model->setSectionToState(section("C", "D"), MRSectionInteractionStateBlocked);
    EXPECT_EQ(names(model->sectionsConnectedToRoute(route, 0)), (QStringList{"BC"}));
}

TEST_F(MRModelControllerRelationsTest, RouteQueries)
{
    const auto abc = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const auto cd = net.route({QStringLiteral("C"), QStringLiteral("D")});
    model->addRoute(abc);
    model->addRoute(cd);
    model->addWayPoint(wp("E"));

    EXPECT_EQ(model->routesWithStartWayPoint(wp("A").get()), Routes{abc});
    EXPECT_EQ(model->routesWithStartWayPoint(wp("C").get()), Routes{cd});
    EXPECT_TRUE(model->routesWithStartWayPoint(wp("B").get()).isEmpty());

    EXPECT_EQ(model->routesContainingWayPoint(wp("B").get()), Routes{abc});
    EXPECT_EQ(model->routesContainingWayPoint(wp("C").get()), (Routes{abc, cd}));
    EXPECT_TRUE(model->routesContainingWayPoint(wp("E").get()).isEmpty());
    EXPECT_TRUE(model->routesContainingWayPoint(nullptr).isEmpty());
    EXPECT_EQ(model->routesContainingWayPoints({wp("D"), wp("A"), wp("C")}), (Routes{cd, abc}));
    EXPECT_TRUE(model->routesContainingWayPoints({}).isEmpty());

    EXPECT_EQ(model->routesContainingSection(section("B", "C").get()), Routes{abc});
    EXPECT_EQ(model->routesContainingSections(sectionsNamed({"CD", "AB", "BC"})), (Routes{abc, cd}));
    EXPECT_TRUE(model->routesContainingSections({}).isEmpty());

    EXPECT_EQ(names(model->sectionsContainedInRoutes({cd, abc, cd})), (QStringList{"CD", "AB", "BC"}));
    EXPECT_TRUE(model->sectionsContainedInRoutes({}).isEmpty());

    // Without a route controller there are no routes to ask.
    auto bare = std::make_shared<MRModelController>();
    EXPECT_TRUE(bare->routesContainingSections(sectionsNamed({"AB"})).isEmpty());
    EXPECT_TRUE(bare->routesContainingWayPoints({wp("A")}).isEmpty());
}

TEST_F(MRModelControllerRelationsTest, MultiuseIsSetByAnOutAndBackRouteAndNeverCleared)
{
    const auto outAndBack = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
    model->addRoute(outAndBack);
    const auto ab = section("A", "B");
    ASSERT_FALSE(ab->multiuse());
    model->updateMultiuseForSection(ab);
    EXPECT_TRUE(ab->multiuse());

    model->removeRoute(outAndBack);
    model->addRoute(net.route({QStringLiteral("A"), QStringLiteral("B")}));
    model->updateMultiuseForSection(ab);
    EXPECT_TRUE(ab->multiuse());

    // A section used once by every route stays as it is.
    model->addRoute(net.route({QStringLiteral("B"), QStringLiteral("C")}));
    model->updateMultiuseForSection(section("B", "C"));
    EXPECT_FALSE(section("B", "C")->multiuse());
    expectInvariants();
}

// The index behind the cache must give the answers a scan gives, also on a network where many
// sections meet at one way point and pairs of sections run in parallel.
TEST_F(MRModelControllerRelationsTest, CachedAndUncachedAnswersAgreeOnAGrid)
{
    const int size = 5;
    QList<std::shared_ptr<MRWayPoint>> grid;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            grid.append(wayPointAt(9.0 + 0.01 * x, 47.0 + 0.01 * y, QStringLiteral("g%1%2").arg(x).arg(y)));
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const auto here = grid.at(y * size + x);
            if (x + 1 < size)
                model->addSection(sectionBetween(here, grid.at(y * size + x + 1)));
            if (y + 1 < size)
                model->addSection(sectionBetween(grid.at((y + 1) * size + x), here));
        }
    }
    model->addSection(sectionBetween(grid.at(1), grid.at(0), -0.0003));
    model->addSection(loopAt(grid.at(12)));

    const Sections all = model->sections();
    QList<Sections> plain;
    QList<Sections> atWayPoints;
    for (const auto &s : all) {
        for (std::size_t depth = 0; depth <= 2; ++depth)
            plain.append(model->sectionsConnectedToSection(s, depth));
    }
    for (const auto &w : grid)
        atWayPoints.append(model->sectionsContainingWayPoint(w.get()));

    model->setAllowsRelationCaching(true);
    // The same array order as above; only the way the answers are found differs.
    qsizetype i = 0;
    for (const auto &s : all) {
        for (std::size_t depth = 0; depth <= 2; ++depth, ++i)
            EXPECT_EQ(model->sectionsConnectedToSection(s, depth), plain.at(i)) << i;
    }
    for (qsizetype k = 0; k < grid.size(); ++k)
        EXPECT_EQ(model->sectionsContainingWayPoint(grid.at(k).get()), atWayPoints.at(k)) << k;
    model->setAllowsRelationCaching(false);
}

} // namespace MRModelControllerRelationsTestsFile
