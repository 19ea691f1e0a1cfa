// Folding new paths into the network: splits where paths meet, contained and repeated courses.

#include "TNStoreFixture.h"

#include "TNLocation.h"
#include "TNPath.h"
#include "TrackNetworkMergeContext.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace TrackNetworkMergeContextTests {

using platform::Location;
using Paths = QList<std::shared_ptr<TNPath>>;

// The arguments after the coordinate are the same for each location, so test locations differ in
// position only.
Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

// Points of the tests lie on a lattice of this step (about 330 m by 230 m): the manager finds the
// end nodes of a new path among the locations within 100 m of its ends, so test points stay apart.
constexpr double S = 0.003;

// The lattice point (row i, column j) from (47°, 8°).
Location p(int i, int j)
{
    // For example, p(1, 0) is 47.003°, 8.0° and p(1, -1) is 47.003°, 7.997°. Negative indexes are
    // allowed.
    return at(47.0 + i * S, 8.0 + j * S);
}

// One step of the location index, in degrees.
constexpr double IndexStep = 180.0 / 2147483648.0;

// Stands in for the delegate that names new locations. It records each coordinate it is asked
// about, so a test can check both how often and for which place it was called.
class Namer : public TrackNetworkMergeContextDelegate
{
public:
    std::optional<QString> identifierForLocation(const Location &location) override
    {
        // Appending comes before reading the size, so the first identifier ends in 1 and not in 0.
        asked << location.coordinate();
        return QStringLiteral("TNLocation_crossing%1").arg(asked.size());
    }
    QList<CLLocationCoordinate2D> asked;
};

class TrackNetworkMergeContextTest : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first, since the merge context is made from the manager it sets up.
        TNStoreFixture::SetUp();
        merger = TrackNetworkMergeContext::mergeContexWithModelManager(manager);
    }

    void TearDown() override
    {
        // The reverse order of SetUp: the context lets go of its manager and paths before the base
        // takes the store down.
        merger->dispose();
        merger.reset();
        TNStoreFixture::TearDown();
    }

    // Puts a path into the manager only. The merge context holds nothing of it until the test
    // calls mergePath or mergePaths, which is how a test chooses the order of merging. A given
    // creation date replaces the one the path was made with.
    std::shared_ptr<TNPath> add(const QList<Location> &course, std::optional<double> created = std::nullopt)
    {
        auto path = manager->addPathWithCourseLocations(course);
        // A fatal assertion is not possible in a function that returns a value, so a null path is
        // reported here and checked for again before its date is set.
        EXPECT_TRUE(path);
        if (path && created)
            path->setCreationDate(platform::Date(*created));
        return path;
    }

    // The live paths of the manager, each as "start > end (locations)" of its course in lattice
    // points.
    QStringList network()
    {
        // Rounding to whole lattice steps hides floating-point noise: a course from p(0, 0)
        // through p(1, 0) to p(2, 0) reads "0,0 > 2,0 (3)". Points off the lattice take the name
        // of the nearest lattice point.
        QStringList names;
        for (const auto &path : manager->allPaths()) {
            if (path->isDisposed())
                continue;
            const auto course = path->courseLocations();
            auto name = [](const Location &l) {
                return QStringLiteral("%1,%2")
                    .arg(std::lround((l.coordinate().latitude - 47.0) / S))
                    .arg(std::lround((l.coordinate().longitude - 8.0) / S));
            };
            names << QStringLiteral("%1 > %2 (%3)").arg(name(course.first()), name(course.last())).arg(course.size());
        }
        // Sorting makes the result independent of the order in which the manager lists its paths.
        // The order is that of text, so "1,-1" comes before "1,0" in the expected lists.
        names.sort();
        return names;
    }

    std::shared_ptr<TrackNetworkMergeContext> merger;
};

TEST_F(TrackNetworkMergeContextTest, aPathStartingOnAnInnerPointSplitsTheOlderPath)
{
    auto older = add({p(0, 0), p(1, 0), p(2, 0)});
    merger->mergePath(older);
    auto branch = add({p(1, 0), p(1, 1)});
    merger->mergePath(branch);

    // The older path is not shortened but replaced: it is disposed, and two new paths of two
    // locations each take its place. The branch only touches the point with its end and stays the
    // same object.
    EXPECT_TRUE(older->isDisposed());
    EXPECT_FALSE(branch->isDisposed());
    EXPECT_EQ(network(), (QStringList{QStringLiteral("0,0 > 1,0 (2)"),
                                      QStringLiteral("1,0 > 1,1 (2)"),
                                      QStringLiteral("1,0 > 2,0 (2)")}));
    // All three meet at one location.
    const auto junction = branch->startNode();
    for (const auto &path : merger->insertedPaths())
        EXPECT_TRUE(path->isStartNode(junction) || path->isEndNode(junction));
    // Two halves and the branch. The context has exchanged the split path for its pieces, so later
    // merges compare against the pieces.
    EXPECT_EQ(merger->insertedPaths().size(), 3);
    EXPECT_FALSE(merger->insertedPaths().contains(older));

    // The file is read by a separate query, so the network has to be saved before the check says
    // anything about the split.
    ASSERT_TRUE(manager->save(nullptr));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TrackNetworkMergeContextTest, aNewPathThroughAnotherPathsNodeIsSplitThere)
{
    auto older = add({p(0, 0), p(1, 0)});
    merger->mergePath(older);
    // The opposite of the test before: now the newly merged path has the inner point and the older
    // one has its end node there, so the new path is the one replaced.
    auto crossing = add({p(1, -1), p(1, 0), p(1, 1)});
    merger->mergePath(crossing);

    EXPECT_FALSE(older->isDisposed());
    EXPECT_TRUE(crossing->isDisposed());
    EXPECT_EQ(network(), (QStringList{QStringLiteral("0,0 > 1,0 (2)"),
                                      QStringLiteral("1,-1 > 1,0 (2)"),
                                      QStringLiteral("1,0 > 1,1 (2)")}));
    const auto node = older->endNode();
    int meeting = 0;
    for (const auto &path : merger->insertedPaths())
        meeting += path->isStartNode(node) || path->isEndNode(node) ? 1 : 0;
    EXPECT_EQ(meeting, 3);
}

TEST_F(TrackNetworkMergeContextTest, aPathAlongAnOlderOneIsDeleted)
{
    auto older = add({p(0, 0), p(1, 0), p(2, 0), p(3, 0)});
    merger->mergePath(older);
    // Both ends lie on inner points of the older path, which would otherwise ask for splits at (1,
    // 0) and (2, 0). The older path must come out whole with its four locations, so the contained
    // path has to go without splitting it.
    auto contained = add({p(1, 0), p(2, 0)});
    merger->mergePath(contained);

    EXPECT_TRUE(contained->isDisposed());
    EXPECT_FALSE(older->isDisposed());
    EXPECT_EQ(merger->insertedPaths(), Paths{older});
    EXPECT_EQ(network(), QStringList{QStringLiteral("0,0 > 3,0 (4)")});
}

TEST_F(TrackNetworkMergeContextTest, ofTwoEqualCoursesTheLaterMadeGoes)
{
    struct Case
    {
        const char *name;
        double firstCreated;
        double secondCreated;
        bool secondReversed;
        bool firstStays;
    };
    // The first path stays only if its creation date is strictly earlier than the second one's.
    // With 100 and 200 the second goes; with 200 and 100, or with equal dates, the first goes.
    const Case cases[] = {
        {"second made later", 100, 200, false, true},
        {"second made earlier", 200, 100, false, false},
        {"equal dates: the first of the pair goes", 100, 100, false, false},
        {"the other way round is the same course", 100, 200, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Location> course{p(0, 0), p(1, 1)};
        // The first path is made before the list is reversed, so in the last case only the second
        // one runs the other way.
        auto first = add(course, c.firstCreated);
        if (c.secondReversed)
            std::reverse(course.begin(), course.end());
        auto second = add(course, c.secondCreated);
        merger->mergePaths({first, second});
        EXPECT_EQ(first->isDisposed(), !c.firstStays);
        EXPECT_EQ(second->isDisposed(), c.firstStays);
        EXPECT_EQ(merger->insertedPaths(), Paths{c.firstStays ? first : second});
        EXPECT_EQ(manager->allPaths().size(), 1);
        for (const auto &path : manager->allPaths())
            manager->deletePath(path);
        // The cases use the same two points, so nothing may carry over: the surviving path is
        // deleted from the manager, and a new context takes the place of the one that still knew
        // it.
        merger->dispose();
        merger = TrackNetworkMergeContext::mergeContexWithModelManager(manager);
    }
}

TEST_F(TrackNetworkMergeContextTest, aTwoLocationPathMeetsOthersOnlyAtItsNodes)
{
    auto older = add({p(0, 0), p(1, 0), p(2, 0)});
    merger->mergePath(older);
    // Runs straight across the older path's middle point without a point of its own there.
    auto across = add({p(1, -1), p(1, 1)});
    merger->mergePath(across);

    EXPECT_FALSE(older->isDisposed());
    EXPECT_FALSE(across->isDisposed());
    // Crossing lines alone cause no split; a shared location on one of the courses is needed. Both
    // paths are kept, in the order they were merged.
    EXPECT_EQ(merger->insertedPaths(), (Paths{older, across}));
}

TEST_F(TrackNetworkMergeContextTest, aPositionIsTheSameOnlyWithinOneIndexStep)
{
    struct Case
    {
        double offsetInSteps;
        bool splits;
    };
    int place = 0;
    // One step is about 9 mm from south to north. 0.3 steps off rounds to the same index and
    // splits; a full step to either side is a neighbouring index and does not.
    for (const Case c : {Case{0, true}, Case{0.3, true}, Case{1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.offsetInSteps);
        // Each case in a place of its own, away from the locations the cases before left.
        const int column = 10 * ++place;
        // The columns are 10, 20, 30 and 40, which puts the cases 0.03° of longitude, more than 2
        // km, apart.
        const double longitude = p(1, column).coordinate().longitude;
        // The inner point right on a step of the index, so that 0.3 steps off stays with it.
        const double inner = std::round(p(1, column).coordinate().latitude / IndexStep) * IndexStep;
        auto older = add({p(0, column), at(inner, longitude), p(2, column)});
        merger->mergePath(older);
        const double latitude = inner + c.offsetInSteps * IndexStep;
        auto branch = add({at(latitude, longitude), at(latitude, longitude + S)});
        merger->mergePath(branch);
        EXPECT_EQ(older->isDisposed(), c.splits);
        // Three paths are the two halves and the branch; two are the older path and the branch,
        // both left as they were.
        EXPECT_EQ(merger->insertedPaths().size(), c.splits ? 3 : 2);
        for (const auto &path : manager->allPaths())
            manager->deletePath(path);
        merger->dispose();
        merger = TrackNetworkMergeContext::mergeContexWithModelManager(manager);
    }
}

TEST_F(TrackNetworkMergeContextTest, theDelegateNamesTheLocationsASplitMakes)
{
    auto namer = std::make_shared<Namer>();
    merger->setDelegate(namer);
    // Merged first and alone, this path meets nothing. Its point (1, 0) is an ordinary inner
    // point, with no node there when the second path arrives.
    auto eastwards = add({p(1, -1), p(1, 0), p(1, 1)});
    merger->mergePath(eastwards);
    auto northwards = add({p(0, 0), p(1, 0), p(2, 0)});
    merger->mergePath(northwards);

    EXPECT_TRUE(eastwards->isDisposed());
    EXPECT_TRUE(northwards->isDisposed());
    // Both paths are split at the crossing, yet the delegate is asked once: the two splits share
    // one new location. The size is asserted because the next lines read the first element.
    ASSERT_EQ(namer->asked.size(), 1);
    EXPECT_DOUBLE_EQ(namer->asked[0].latitude, p(1, 0).coordinate().latitude);
    EXPECT_DOUBLE_EQ(namer->asked[0].longitude, p(1, 0).coordinate().longitude);
    auto crossing = manager->locationWithIdentifier(QStringLiteral("TNLocation_crossing1"));
    ASSERT_TRUE(crossing);
    const auto pieces = merger->insertedPaths();
    // Two halves of each path, all four meeting in the location that carries the delegate's
    // identifier.
    ASSERT_EQ(pieces.size(), 4);
    for (const auto &piece : pieces)
        EXPECT_TRUE(piece->isStartNode(crossing) || piece->isEndNode(crossing));
}

TEST_F(TrackNetworkMergeContextTest, indexesOfAPositionAreTheInnerOnesThere)
{
    // The course returns through its start point and passes the point (1, 0) twice.
    auto loop = add({p(0, 0), p(1, 0), p(1, 1), p(1, 0), p(0, 0)});
    const auto key = TNLocation::indexCoordinateForCoordinate(p(1, 0).coordinate());
    // Positions count from 0 along the course, so the point is found at 1 and 3. The loop was
    // never merged, so the question needs only the path itself.
    EXPECT_EQ(merger->pathIndexesAtIndexCoordinate(loop, key), (QList<std::size_t>{1, 3}));
    // The ends are nodes, not inner locations.
    EXPECT_FALSE(merger->pathIndexesAtIndexCoordinate(loop, TNLocation::indexCoordinateForCoordinate(p(0, 0).coordinate())));
    // A node and an inner location at one place must give the same key; otherwise a path ending on
    // another's inner point would not be matched with it.
    EXPECT_EQ(TrackNetworkMergeContext::indexCoordinateForNode(loop->startNode()),
              TNLocation::indexCoordinateForCoordinate(p(0, 0).coordinate()));
}

TEST_F(TrackNetworkMergeContextTest, candidatesAreTheStoredPathsNearAPathMergedOrNot)
{
    auto near = add({p(0, 0), p(1, 0)});
    auto far = add({at(48.0, 9.0), at(48.001, 9.0)});
    // The probe starts half a lattice step off to the south-west side of (1, 0) and shares no
    // location with the near path. Being a candidate therefore takes nearness only, not a common
    // point.
    auto probe = add({at(47.0 + S / 2, 8.0 - S / 2), p(1, 1)});
    const auto candidates = merger->mergeCandidatesForPath(probe);
    EXPECT_TRUE(candidates.contains(near));
    EXPECT_FALSE(candidates.contains(far));
    // Asking for candidates must not take the probe or its neighbours into the context.
    EXPECT_TRUE(merger->insertedPaths().isEmpty());
}

TEST_F(TrackNetworkMergeContextTest, removingAndDisposingLetGoOfPaths)
{
    auto older = add({p(0, 0), p(1, 0), p(2, 0)});
    merger->mergePath(older);
    // Only the context forgets the path. It stays alive in the manager, as the check after the
    // next merge shows.
    merger->removePath(older);
    EXPECT_TRUE(merger->insertedPaths().isEmpty());
    // Forgotten: a branch at its middle point no longer splits it.
    merger->mergePath(add({p(1, 0), p(1, 1)}));
    EXPECT_FALSE(older->isDisposed());

    merger->dispose();
    EXPECT_TRUE(merger->isDisposed());
    EXPECT_FALSE(merger->modelManager());
    EXPECT_TRUE(merger->insertedPaths().isEmpty());
}

// Consolidation compares only paths whose ends lie together; this must delete exactly what the
// comparison of every pair after each merge deletes.
TEST_F(TrackNetworkMergeContextTest, consolidationDeletesWhatComparingEveryPairDeletes)
{
    // A fixed seed gives the same courses and dates in each run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    // Ends near two places: on the spot, 4 mm, 3 cm or 2 m off it; some paths run the other way.
    const CLLocationCoordinate2D offsets[] = {{0, 0}, {0, 0.00000005}, {0.0000003, 0}, {0.00002, 0}};
    Paths paths;
    for (int k = 0; k < 160; ++k) {
        const auto a = offsets[random.bounded(4)];
        const auto b = offsets[random.bounded(4)];
        QList<Location> course{at(47.0 + a.latitude, 8.0 + a.longitude), at(47.0 + S + b.latitude, 8.0 + S + b.longitude)};
        if (random.bounded(2))
            std::reverse(course.begin(), course.end());
        // 160 paths share the four dates 0 to 3, so equal dates are frequent and the rule for ties
        // is exercised too.
        paths << add(course, double(random.bounded(4)));
    }

    // The plain reference: after each merge, every pair of the paths still there, in merge order.
    QList<bool> gone(paths.size(), false);
    // The order of the comparisons matters. Being equal within a tolerance does not carry over:
    // with A like B and B like C, A and C may still differ, so who survives depends on which pair
    // is met first. The loops run before the merge, while all the paths are still alive.
    for (qsizetype merged = 0; merged < paths.size(); ++merged) {
        for (qsizetype i = 0; i <= merged; ++i)
            for (qsizetype j = i + 1; j <= merged; ++j) {
                if (gone[i] || gone[j] || !paths[i]->isEqualCourseToPath(paths[j], 0.01))
                    continue;
                const bool firstOlder = paths[i]->creationDate()->timeIntervalSinceReferenceDate()
                                        < paths[j]->creationDate()->timeIntervalSinceReferenceDate();
                // On equal dates firstOlder is false and the path earlier in the merge order goes.
                // Once path i is gone, the check above skips the rest of its pairs.
                gone[firstOlder ? j : i] = true;
            }
    }
    Paths expected;
    for (qsizetype k = 0; k < paths.size(); ++k)
        if (!gone[k])
            expected << paths[k];
    // Guards the test itself: more than half of the paths must be deleted and more than five must
    // remain, or the comparison below would prove little.
    ASSERT_LT(expected.size(), paths.size() / 2);
    ASSERT_GT(expected.size(), 5);

    merger->mergePaths(paths);
    // Compares the order as well: the survivors have to stand in the order they were merged.
    EXPECT_EQ(merger->insertedPaths(), expected);
    for (qsizetype k = 0; k < paths.size(); ++k)
        EXPECT_EQ(paths[k]->isDisposed(), gone[k]) << k;
}

TEST_F(TrackNetworkMergeContextTest, theDebugPictureShowsThePathsAndLeavesThemAsTheyWere)
{
    auto a = add({p(0, 0), p(1, 0), p(2, 1)});
    auto b = add({p(0, 0), p(0, 2)});
    // Neither path has been merged before the picture is taken.
    const QImage picture = merger->imageSnapshot();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(std::max(picture.width(), picture.height()), 400);
    // Written to a folder of the process's own, not to a path shared with others.
    const QString file = merger->imageSnapshotFilePath();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".tiff")));
    EXPECT_TRUE(QFileInfo(QFileInfo(file).path()).fileName().startsWith(QStringLiteral("TrackNetworkMergeContext-")));

    const QImage hilited = merger->imageSnapshotWithHilitePath(a, 1);
    ASSERT_FALSE(hilited.isNull());
    EXPECT_NE(hilited, picture);
    // These keys must not be left on the path after drawing, or the picture would have changed the
    // model it only shows. The highlighted path is the one checked.
    for (const char *key : {"dumpWidth", "dumpIndex", "dumpHilite"})
        EXPECT_FALSE(a->additionalPropertyForKey(QString::fromLatin1(key)).isValid()) << key;
    Q_UNUSED(b);
}

} // namespace TrackNetworkMergeContextTests
