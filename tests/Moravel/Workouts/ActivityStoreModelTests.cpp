// The activity store's data model on a real SQLite file: its indexes as the sqlite3 shell sees
// them, the defaults of new summaries, workouts kept as archives, entries that take their stored
// workout and annotations with them, and routes shared between entries.

#include "ASStoredWorkout.h"
#include "ActivityStoreModel.h"
#include "MRWorkout.h"
#include "WorkoutTestSupport.h"
#include "WorkoutToDataTransformer.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ActivityStoreModelTests {

// Each test gets a temporary folder and so a store file that no other test sees. Objects are
// written through a context and then checked either through a second context or with the sqlite3
// shell, which both depend on what was saved.
class ActivityStoreModelTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path() const { return folder.filePath("ActivityStore.sqlite"); }

    // Builds a new coordinator and context on the same path at each call. A second call therefore
    // shares no objects with the first and has to read from the file. EXPECT is used because
    // ASSERT returns without a value, which does not compile in a function that returns one.
    platform::ManagedObjectContextPtr openContext()
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(ActivityStoreModel::managedObjectModel());
        platform::Error error;
        EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                            QUrl::fromLocalFile(path()), {}, &error))
            << error.localizedDescription().toStdString();
        auto context = platform::ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    // Looks at the file from outside the process, so changes that have not been saved do not show
    // up.
    QString sqlite(const QString &sql) const
    {
        QProcess shell;
        shell.start("/usr/bin/sqlite3", {path(), sql});
        EXPECT_TRUE(shell.waitForFinished(30000));
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    static int count(const platform::ManagedObjectContextPtr &context, const QString &entity)
    {
        return int(context->executeFetchRequest(platform::FetchRequest(entity)).size());
    }

    // Deletes the folder when the fixture is destroyed. The contexts are local to the test bodies
    // and are gone by then.
    QTemporaryDir folder;
};

TEST_F(ActivityStoreModelTest, TheFileHasTheLookUpIndexes)
{
    auto context = openContext();
    // One saved object makes sure that the file has been written before the shell reads it.
    context->insertNewObjectForEntityForName("ASAthlete");
    ASSERT_TRUE(context->save());

    EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
    const QString schema = sqlite(".schema");
    // Matches the text from ON onwards, so table, columns and column order are fixed but the index
    // name is not. The order counts for the compound index: SQLite can use it for conditions on
    // its leading columns. The query plan checked below does depend on the name.
    for (const char *index : {"ON \"ASWorkoutSummary\" (\"identifier\")", "ON \"ASWorkoutSummary\" (\"title\")",
                              "ON \"ASStoredRoute\" (\"identifier\")", "ON \"ASEquipment\" (\"title\")",
                              "ON \"ASHistoryPeriod\" (\"belongsToSportDiary\", \"type\", \"index\")"})
        EXPECT_TRUE(schema.contains(QString::fromLatin1(index))) << index;
    // The period look-up by diary, type and index uses the compound index.
    EXPECT_TRUE(sqlite("EXPLAIN QUERY PLAN SELECT Z_PK FROM ASHistoryPeriod WHERE belongsToSportDiary = 1 AND "
                       "type = 1 AND \"index\" = 3")
                    .contains("belongsToSportDiary_type_index"));
}

TEST_F(ActivityStoreModelTest, CompoundIndexesCountInTheLayoutHashAndNameStoredProperties)
{
    // Builds the same small model from scratch at each call, with the index as the one difference,
    // so that a differing hash can have no other cause.
    auto model = [](bool withIndex) {
        auto built = std::make_shared<platform::ManagedObjectModel>();
        auto &period = built->addEntity("Period");
        period.addAttribute("type", platform::AttributeType::Integer32);
        period.addToOne("owner", "Period");
        if (withIndex)
            period.addIndex({"owner", "type"});
        EXPECT_TRUE(built->finish());
        return built;
    };
    EXPECT_NE(model(true)->versionHash(), model(false)->versionHash());
    // Two separately built models with the same content agree, so the hash does not depend on the
    // particular objects.
    EXPECT_EQ(model(true)->versionHash(), model(true)->versionHash());

    auto wrong = std::make_shared<platform::ManagedObjectModel>();
    auto &bad = wrong->addEntity("Bad");
    // A to-many relationship has no column in its owner's table, so there is nothing an index
    // could cover. finish() has to refuse the model and name the property in its error.
    bad.addToMany("others", "Bad");
    bad.addIndex({"others"});
    platform::Error error;
    EXPECT_FALSE(wrong->finish(&error));
    EXPECT_TRUE(error.localizedDescription().contains("others"));
}

TEST_F(ActivityStoreModelTest, ANewSummaryStartsNowWithOneLapAndNothingElse)
{
    auto context = openContext();
    // The default date is the moment of insertion and cannot be predicted exactly, so it is held
    // between one reading of the clock before and one after.
    const platform::Date before = platform::Date::now();
    // The entity name decides which class is created. The cast gives null if it is not
    // ASStoredWorkout, and the next line stops the test before the pointer is used.
    auto summary = std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName("ASStoredWorkout"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->valueForKey("numLaps").toInt(), 1);
    const double date = summary->valueForKey("date").value<platform::Date>().timeIntervalSinceReferenceDate();
    EXPECT_GE(date, before.timeIntervalSinceReferenceDate());
    EXPECT_LE(date, platform::Date::now().timeIntervalSinceReferenceDate());
    EXPECT_TRUE(summary->additionalProperties().isNull());
    EXPECT_FALSE(summary->workout());

    auto entry = context->insertNewObjectForEntityForName("ASActivity");
    EXPECT_FALSE(entry->valueForKey("storedWorkout").isValid());
    EXPECT_TRUE(entry->objectsForKey("annotations").isEmpty());
    EXPECT_TRUE(entry->objectsForKey("historyPeriods").isEmpty());
    // Every attribute is optional: bare objects save.
    EXPECT_TRUE(context->save());
}

TEST_F(ActivityStoreModelTest, AStoredWorkoutComesBackFromItsArchive)
{
    {
        // The context lives in this block alone. Once it is gone, the workout read further down
        // can come only from the archive in the file.
        auto context = openContext();
        auto stored = std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName("ASStoredWorkout"));
        ASSERT_TRUE(stored);
        stored->setWorkout(workouttest::workoutWithLaps({4, 3}));
        ASSERT_TRUE(context->save());
    }
    // length() of a missing value is NULL and does not satisfy the condition, so 1 means that
    // bytes were really stored.
    EXPECT_EQ(sqlite("SELECT count(*) FROM ASWorkoutSummary WHERE length(workout) > 0"), "1");
    auto context = openContext();
    // value(0) gives an invalid variant for an empty result instead of reading past its end; the
    // ASSERT below then reports the missing object.
    auto fetched = platform::objectFromVariant<ASStoredWorkout>(
        context->executeFetchRequest(platform::FetchRequest("ASStoredWorkout")).value(0));
    ASSERT_TRUE(fetched);
    const auto workout = fetched->workout();
    ASSERT_TRUE(workout);
    // Comparing the sizes in order shows that the border between the two laps survived, which a
    // total of 7 would not.
    EXPECT_EQ(workouttest::lapSizes(*workout), (QList<int>{4, 3}));
}

TEST_F(ActivityStoreModelTest, TheTransformerKeepsNothingForEmptyOrDamagedWorkouts)
{
    WorkoutToDataTransformer transformer;
    EXPECT_TRUE(transformer.allowsReverseTransformation());
    // A workout without content becomes no value at all, not an archive of nothing.
    EXPECT_FALSE(transformer.transformedValue(platform::toVariant(std::make_shared<MRWorkout>())).isValid());
    // Unreadable or empty bytes must give an invalid variant and not an exception, so that an
    // entry with a damaged recording can still be used.
    EXPECT_FALSE(transformer.reverseTransformedValue(QByteArray("not an archive")).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QByteArray()).isValid());
    const QVariant data = transformer.transformedValue(platform::toVariant(workouttest::workoutWithLaps({5})));
    ASSERT_TRUE(data.isValid());
    EXPECT_TRUE(platform::objectFromVariant<MRWorkout>(transformer.reverseTransformedValue(data)));
}

TEST_F(ActivityStoreModelTest, DeletingAnEntryTakesItsWorkoutAndAnnotationsButNotItsRoute)
{
    {
        auto context = openContext();
        auto route = context->insertNewObjectForEntityForName("ASStoredRoute");
        route->setValueForKey(QStringLiteral("Lake loop"), "title");
        route->setValueForKey(QStringLiteral("route-1"), "identifier");
        // Makes two entries alike, with one workout and two annotations each and a common route:
        // in total 2 workouts, 4 annotations and 1 route.
        for (int i = 0; i < 2; ++i) {
            auto entry = context->insertNewObjectForEntityForName("ASActivity");
            entry->setValueForKey(QStringLiteral("entry-%1").arg(i), "identifier");
            entry->setValueForKey(platform::toVariant(context->insertNewObjectForEntityForName("ASStoredWorkout")),
                                  "storedWorkout");
            entry->addObject(context->insertNewObjectForEntityForName("ASAnnotation"), "annotations");
            entry->addObject(context->insertNewObjectForEntityForName("ASAnnotation"), "annotations");
            entry->setValueForKey(platform::toVariant(route), "storedRoute");
        }
        ASSERT_TRUE(context->save());
    }
    auto context = openContext();
    const auto entries = context->executeFetchRequest(platform::FetchRequest("ASActivity"));
    ASSERT_EQ(entries.size(), 2);
    // The order of the result does not matter, as the entries differ in their identifier alone.
    // One is deleted and the other has to stay complete.
    auto first = platform::objectFromVariant<platform::ManagedObject>(entries[0]);
    auto second = platform::objectFromVariant<platform::ManagedObject>(entries[1]);

    // One route behind both entries: a change through one shows in the other.
    auto route = platform::objectFromVariant<platform::ManagedObject>(first->valueForKey("storedRoute"));
    ASSERT_TRUE(route);
    // Nothing is saved between this change and the check. It shows through the second entry
    // because both lead to the same route object in this context.
    route->setValueForKey(QStringLiteral("Lake loop north"), "title");
    EXPECT_EQ(second->valueForKeyPath("storedRoute.title"), QStringLiteral("Lake loop north"));

    context->deleteObject(first);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(count(context, "ASActivity"), 1);
    // Deleting one entry takes one workout of 2 and two annotations of 4. The route stays, since
    // the remaining entry still uses it.
    EXPECT_EQ(count(context, "ASStoredWorkout"), 1);
    EXPECT_EQ(count(context, "ASAnnotation"), 2);
    EXPECT_EQ(count(context, "ASStoredRoute"), 1);
    // The new title went into the file with the same save that carried out the deletion.
    EXPECT_EQ(sqlite("SELECT title FROM ASStoredRoute"), "Lake loop north");
    EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
}

TEST_F(ActivityStoreModelTest, BoundsAreKeptWithTheSmallerCornerFirst)
{
    auto context = openContext();
    auto summary = std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName("ASStoredWorkout"));
    // Without stored bounds the rectangle is the zero one, which hasCoordinates() treats as no
    // position.
    EXPECT_EQ(summary->geoBounds(), HVZeroGeoRect);
    EXPECT_FALSE(summary->hasCoordinates());

    GeoRect bounds = HVZeroGeoRect;
    // The corners are given the wrong way round on both axes. Sorted per axis, longitude runs from
    // 6.9 to 7.1 and latitude from 45.5 to 46.0.
    bounds.botLeft.lon = 7.1;
    bounds.botLeft.lat = 46.0;
    bounds.topRight.lon = 6.9;
    bounds.topRight.lat = 45.5;
    bounds.botLeft.alt = 300; // not kept
    summary->setGeoBounds(bounds);
    // The text holds longitude and latitude of the smaller corner, then of the larger, with six
    // decimals. There is no place for altitude in it, so the 300 set above reads back as 0.
    EXPECT_EQ(summary->additionalPropertyForKey("geoBounds"), QStringLiteral("6.900000,45.500000,7.100000,46.000000"));
    const GeoRect read = summary->geoBounds();
    EXPECT_EQ(read.botLeft.lon, 6.9);
    EXPECT_EQ(read.topRight.lat, 46.0);
    EXPECT_EQ(read.botLeft.alt, 0.0);
    EXPECT_TRUE(summary->hasCoordinates());
}

TEST_F(ActivityStoreModelTest, BoundsTextThatIsNotFourNumbersHasNoCoordinates)
{
    auto context = openContext();
    auto summary = std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName("ASStoredWorkout"));
    // In turn: no number at all, a last part that is not a number, an empty part, one part too
    // few, and nothing but commas. The second and third have three good numbers and must still
    // give no partial rectangle.
    for (const QString &text : {QStringLiteral("x,y,z,w"), QStringLiteral("6.9,45.5,7.1,north"),
                                QStringLiteral("6.9,,7.1,46.0"), QStringLiteral("6.9,45.5,7.1"), QStringLiteral(",,,")}) {
        // Written directly as a property, because setGeoBounds would produce well-formed text.
        summary->setAdditionalProperty(text, "geoBounds");
        EXPECT_EQ(summary->geoBounds(), HVZeroGeoRect) << text.toStdString();
        EXPECT_FALSE(summary->hasCoordinates()) << text.toStdString();
    }
    // Four numbers read, blanks around them or not.
    summary->setAdditionalProperty(QStringLiteral("6.9, 45.5, 7.1, 46.0"), "geoBounds");
    // The upper latitude is the fourth number, so reading 46.0 shows that the text was followed to
    // its end despite the blanks.
    EXPECT_EQ(summary->geoBounds().topRight.lat, 46.0);
    EXPECT_TRUE(summary->hasCoordinates());
}

TEST_F(ActivityStoreModelTest, ASummaryCopiesItsWorkout)
{
    auto context = openContext();
    auto summary = std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName("ASStoredWorkout"));
    const auto workout = workouttest::workoutWithLaps({4, 3});
    // Set beforehand so that the check below means something: an update that just skipped missing
    // values would leave 12 standing.
    summary->setValueForKey(12.0, "avgHeartRate");
    summary->updateFromWorkout(workout);
    // A new summary starts with 1 lap, so the 2 must come from the workout.
    EXPECT_EQ(summary->valueForKey("numLaps").toInt(), 2);
    // Expected values are taken from the workout itself, so this checks the copying and not how
    // the workout calculates them.
    EXPECT_DOUBLE_EQ(summary->valueForKey("duration").toDouble(), workout->duration());
    EXPECT_DOUBLE_EQ(summary->valueForKey("distance").toDouble(), workout->distance());
    EXPECT_DOUBLE_EQ(summary->valueForKey("avgSpeed").toDouble(), workout->avgSpeed());
    EXPECT_EQ(summary->valueForKey("date").value<platform::Date>().timeIntervalSinceReferenceDate(),
              workout->date().timeIntervalSinceReferenceDate());
    // Values the workout does not have become no value.
    for (const char *key : {"avgHeartRate", "maxHeartRate", "avgCadence", "avgPower", "calories"})
        EXPECT_FALSE(summary->valueForKey(QString::fromLatin1(key)).isValid()) << key;
    // Samples without positions give no real area.
    EXPECT_FALSE(summary->hasCoordinates());
}

} // namespace ActivityStoreModelTests
