// Landmarks (perimeter, order, activity predicate) and collections (predicates, members in the
// user's order, identifiers from titles).

#include "TNStoreFixture.h"

#include "OutputCapture.h"

#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNRoute.h"

#include <QProcess>

namespace TNLandmarkCollectionTests {

using Routes = QList<std::shared_ptr<TNRoute>>;

// Runs landmarks and collections against the store set up by TNStoreFixture, whose manager,
// context and undoManager the tests share. The two helpers create a landmark or a titled route,
// which the tests then change, compare or put into collections. Tests about persistence save first
// and then read back, through raw SQL, a reopened store or a second context, so that the live
// object can't supply the answer. Identifiers made from titles are checked against a separate
// Python calculation.
class TNLandmarkCollectionTest : public TNStoreFixture
{
protected:
    // The object is inserted but not saved. A failed cast is recorded as a test failure, yet the
    // null pointer is still returned, because EXPECT_TRUE doesn't stop the test.
    std::shared_ptr<TNLandmark> landmark()
    {
        auto made = std::dynamic_pointer_cast<TNLandmark>(insert(QStringLiteral("TNLandmark")));
        EXPECT_TRUE(made);
        return made;
    }

    std::shared_ptr<TNRoute> route(const QString &title)
    {
        auto made = manager->addRoute();
        made->setTitle(title);
        // Two points 0.01 degrees apart give the route a real course instead of an empty one.
        made->setCourseLocations({platform::Location({47.0, 8.0}, 0, 5, 5, std::nullopt),
                                  platform::Location({47.01, 8.0}, 0, 5, 5, std::nullopt)});
        return made;
    }
};

// The perimeter can be set and reaches the database, but a landmark read from the store reports
// 100 again: 250 is written, the column holds 250.0, and the fetched object answers 100.
TEST_F(TNLandmarkCollectionTest, everyLandmarkHasAPerimeterOf100)
{
    auto fresh = landmark();
    EXPECT_EQ(fresh->perimeter(), 100.0);
    EXPECT_EQ(fresh->displayZoomLevel().toInt(), 0);
    fresh->setIdentifier(QStringLiteral("TNLandmark_L1"));
    fresh->setPerimeter(250);
    ASSERT_TRUE(context->save());
    // The query has no WHERE clause, so it relies on this test having stored a single location
    // row.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT perimeter FROM TNLocation")), QStringLiteral("250.0"));
    // Reopening the store makes the look-up build the landmark from the database instead of
    // returning the instance that still holds 250.
    close();
    open();
    auto fetched = std::dynamic_pointer_cast<TNLandmark>(manager->landmarkWithIdentifier(QStringLiteral("TNLandmark_L1")));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->perimeter(), 100.0);
}

TEST_F(TNLandmarkCollectionTest, renamingThePlaceKeepsTheModificationDate)
{
    auto mark = landmark();
    // A fixed starting date shows both outcomes: an equal date means the toponym left it alone, a
    // later one means the title moved it.
    const platform::Date before(500000000);
    mark->setModificationDate(before);
    undoManager->removeAllActions();
    mark->setToponym(QStringLiteral("Grindelwald"));
    ASSERT_TRUE(mark->modificationDate());
    EXPECT_EQ(mark->modificationDate()->timeIntervalSinceReferenceDate(), before.timeIntervalSinceReferenceDate());
    mark->setTitle(QStringLiteral("Hut"));
    EXPECT_GT(mark->modificationDate()->timeIntervalSinceReferenceDate(), before.timeIntervalSinceReferenceDate());
}

// A negative result puts a first. Flagged comes before unflagged, and after that the larger value
// wins at each step. In the first two rows b has the better values in all later criteria, so only
// the criterion under test can put a first. The fourth row shows that half a star doesn't count:
// 4.0 against 4.5 would favour b, yet with equal levels type 7 beats type 3 and a leads.
TEST_F(TNLandmarkCollectionTest, listOrderIsFlagThenWholeStarsThenZoomLevelThenType)
{
    const struct
    {
        const char *name;
        bool flagA;
        double ratingA;
        int levelA;
        int typeA;
        bool flagB;
        double ratingB;
        int levelB;
        int typeB;
        int sign; // of a.compare(b)
    } cases[] = {
        {"flagged first", true, 0, 0, 0, false, 5, 2, 10, -1},
        {"higher rating first", false, 5, 0, 0, false, 3.5, 2, 10, -1},
        {"less than a star is equal: level decides", false, 4.0, 1, 0, false, 4.5, 2, 0, 1},
        {"then the type", false, 4.0, 1, 7, false, 4.5, 1, 3, -1},
        {"all equal", false, 2, 1, 3, false, 2, 1, 3, 0},
    };
    for (const auto &entry : cases) {
        auto a = landmark();
        auto b = landmark();
        a->setValueForKey(entry.flagA, QStringLiteral("flagged"));
        b->setValueForKey(entry.flagB, QStringLiteral("flagged"));
        a->setRating(entry.ratingA);
        b->setRating(entry.ratingB);
        a->setDisplayZoomLevel(entry.levelA);
        b->setDisplayZoomLevel(entry.levelB);
        a->setType(entry.typeA);
        b->setType(entry.typeB);
        const int sign = a->compare(*b);
        // Only the sign of compare() matters, so any result is reduced to -1, 0 or 1 before it is
        // checked.
        EXPECT_EQ((sign > 0) - (sign < 0), entry.sign) << entry.name;
        // Swapping the operands must reverse the sign, and a tie must stay 0; sorting depends on
        // this symmetry.
        const int back = b->compare(*a);
        EXPECT_EQ((back > 0) - (back < 0), -entry.sign) << entry.name;
    }
}

// Zero acts as a wildcard on both sides. A landmark qualified for 0, or with no value at all,
// matches activity 8, and asking for activity 0 matches each landmark here, including the one
// qualified for 16. The predicate and matchesActivityType() have to agree, so both are checked
// with the same rows.
TEST_F(TNLandmarkCollectionTest, theActivityPredicateTakesTheActivityEveryActivityOrNone)
{
    const auto predicate = TNLandmark::predicateMatchingActivityType(8);
    const struct
    {
        QVariant qualified;
        bool matches;
    } cases[] = {{QVariant(8), true}, {QVariant(0), true}, {QVariant(), true}, {QVariant(16), false}};
    for (const auto &entry : cases) {
        auto mark = landmark();
        mark->setQualifiedForActivities(entry.qualified);
        EXPECT_EQ(predicate->evaluateWithObject(platform::toVariant(mark)), entry.matches) << entry.qualified.toString().toStdString();
        EXPECT_EQ(mark->matchesActivityType(8), entry.matches);
        EXPECT_TRUE(TNLandmark::predicateMatchingActivityType(0)->evaluateWithObject(platform::toVariant(mark)));
        EXPECT_TRUE(mark->matchesActivityType(0));
    }
}

TEST_F(TNLandmarkCollectionTest, aPlainCollectionKeepsTheUsersOrderWhenCountedFirst)
{
    auto r1 = route(QStringLiteral("R1"));
    auto r2 = route(QStringLiteral("R2"));
    auto collection = manager->addCollection();
    collection->addRoutesFromArray({r2, r1});
    // The manager lists the routes as R1, R2, the reverse of the order in which they were added to
    // the collection. The final check therefore can't pass by falling back on the manager's order.
    ASSERT_EQ(manager->allRoutes(), (Routes{r1, r2}));
    // count() is called before routes() on purpose: counting must not settle the members in
    // another order.
    EXPECT_EQ(collection->count(), 2);
    EXPECT_EQ(collection->routes(), (Routes{r2, r1}));
}

TEST_F(TNLandmarkCollectionTest, addingRoutesAppendsThemOnBothSides)
{
    auto r1 = route(QStringLiteral("R1"));
    auto r2 = route(QStringLiteral("R2"));
    auto r3 = route(QStringLiteral("R3"));
    auto other = manager->addCollection();
    auto collection = manager->addCollection();
    collection->addRoutesFromArray({r1, r2});
    other->addRoutesFromArray({r3});
    // r1 is already a member, so it is neither added twice nor moved to the end; only r3 is
    // appended, giving r1, r2, r3.
    collection->addRoutesFromArray({r3, r1});
    EXPECT_EQ(collection->routes(), (Routes{r1, r2, r3}));
    EXPECT_EQ(r3->collections(), (QList<std::shared_ptr<TNCollection>>{other, collection}));
    // Removal also has to clear the route's side of the relation, which the last check reads from
    // r1.
    collection->removeRoutesInArray({r1});
    EXPECT_EQ(collection->routes(), (Routes{r2, r3}));
    EXPECT_TRUE(r1->collections().isEmpty());
}

TEST_F(TNLandmarkCollectionTest, dynamicCollectionsFollowTheirPredicateAndLeaveRoutesUnderEditOut)
{
    auto flagged = route(QStringLiteral("F"));
    flagged->setFlagged(true);
    auto plain = route(QStringLiteral("P"));
    auto dynamic = manager->addCollection();
    dynamic->setIsDynamic(true);
    // Setting a new predicate selects the matching routes at once, without a call to
    // updateWithRoute().
    dynamic->setPredicate(platform::Predicate::withFormat(QStringLiteral("flagged == %@"), {QVariant(true)}));
    EXPECT_EQ(dynamic->routes(), Routes{flagged});
    EXPECT_TRUE(dynamic->predicate_i());

    // An equal predicate changes nothing: the members stay although they would differ now.
    plain->setFlagged(true);
    dynamic->setPredicate(platform::Predicate::withFormat(QStringLiteral("flagged == %@"), {QVariant(true)}));
    EXPECT_EQ(dynamic->routes(), Routes{flagged});

    auto user = manager->addCollection();
    user->addRoutesFromArray({flagged});
    // A route under edit leaves both kinds of collection once updateWithRoute() is called. When
    // editing ends, the same call brings it back only into the dynamic collection, where the
    // predicate matches again; the user's own collection has nothing from which to restore it.
    flagged->setEditing(true);
    dynamic->updateWithRoute(flagged);
    user->updateWithRoute(flagged);
    EXPECT_TRUE(dynamic->routes().isEmpty());
    EXPECT_TRUE(user->routes().isEmpty());
    flagged->setEditing(false);
    dynamic->updateWithRoute(flagged);
    user->updateWithRoute(flagged);
    // The other route is flagged by now too, but it stays out because updateWithRoute() considers
    // just the route it is given.
    EXPECT_EQ(dynamic->routes(), Routes{flagged});
    EXPECT_TRUE(user->routes().isEmpty());

    // The capture has to exist before the call, since the failed condition is reported on standard
    // error while setPredicate() runs. This collection is neither dynamic nor a system one, so it
    // may not take a predicate.
    OutputCapture capture;
    user->setPredicate(platform::Predicate::withValue(true));
    EXPECT_TRUE(capture.standardError().contains("self.isDynamic.boolValue || self.isSystem.boolValue"));
}

// The live system collection has a predicate, while predicate_i(), which is set for a dynamic
// collection, stays empty. After saving, the same collection fetched elsewhere therefore comes
// back without one.
TEST_F(TNLandmarkCollectionTest, aSystemCollectionsPredicateIsNotStored)
{
    auto system = manager->flaggedCollection();
    ASSERT_TRUE(system && system->predicate());
    EXPECT_FALSE(system->predicate_i());
    const QString identifier = system->identifier();
    ASSERT_TRUE(context->save());
    // A separate context builds its own object from the store, so the predicate held by the live
    // instance can't show through.
    auto elsewhere = newContext();
    platform::FetchRequest request(QStringLiteral("TNCollection"));
    request.predicate = platform::Predicate::withFormat(QStringLiteral("identifier == %@"), {identifier});
    const auto found = elsewhere->fetchObjects(request);
    ASSERT_EQ(found.size(), 1);
    EXPECT_FALSE(std::dynamic_pointer_cast<TNCollection>(found.first())->predicate());
}

TEST_F(TNLandmarkCollectionTest, identifiersFromTitlesMatchADjb2InBase24)
{
    const QStringList titles{QStringLiteral("Alps"), QStringLiteral("Läufe 2024"), QString(QLatin1String(""))};
    // The script hashes UTF-16 units, not bytes, so the umlaut counts as one step. The hash wraps
    // at 64 bits and is written in base 24 with the lowest digit first. For the title "A": 5381 *
    // 33 + 65 = 177638, whose digits are 14, 9, 20 and 12, giving TNCollection_RL4P.
    const QString script = QStringLiteral(R"(
import sys
alphabet = 'ACDEFGHJKLMNPQRTWXY34679'
for title in sys.argv[1:]:
    units = title.encode('utf-16-le')
    h = 5381
    for i in range(0, len(units), 2):
        h = (h * 33 + int.from_bytes(units[i:i + 2], 'little')) % (1 << 64)
    text = ''
    while h:
        text += alphabet[h % 24]
        h //= 24
    print('TNCollection_' + text)
)");
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + titles);
    // This also fails when python3 can't be started, so the test needs it on the search path.
    ASSERT_TRUE(python.waitForFinished());
    const QStringList expected = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The output ends with a newline, so the split leaves one empty entry after the last
    // identifier; hence at least as many entries, not exactly as many.
    ASSERT_GE(expected.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i)
        EXPECT_EQ(TNCollection::identifierFromTitleString(titles[i]), expected[i]) << titles[i].toStdString();
    EXPECT_EQ(TNCollection::identifierFromTitleString(QStringLiteral("Alps")),
              TNCollection::identifierFromTitleString(QStringLiteral("Alps")));
}

} // namespace TNLandmarkCollectionTests
