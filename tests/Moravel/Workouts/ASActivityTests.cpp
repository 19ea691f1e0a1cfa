// Diary entries in a real SQLite store: identifier, stored workout with its summary, derived
// speed, calories and fitness, additional values, annotations and equipment.

#include "ActivityStoreTestSupport.h"
#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "ASImportActivity.h"
#include "ASAnnotation.h"
#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "ActivityStoreModel.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "OutputCapture.h"
#include "SportActivityTools.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "ManagedObject+Cloning.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ASActivityTests {

// Each test gets a fixture object of its own, and with it a fresh store in a temporary folder
// holding one athlete, one diary and one entry. The three are linked but not yet saved when a test
// body starts, so a test that needs stored rows must save the context itself.
class ASActivityTest : public ::testing::Test
{
protected:
    // The checks sit here and not in a constructor because ASSERT macros return from the function
    // they are in. A fatal failure here also keeps the test body from running on null members.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        context = activitytest::openActivityStore(folder.filePath("ActivityStore.sqlite"));
        ASSERT_NE(context, nullptr);
        athlete = std::dynamic_pointer_cast<ASAthlete>(context->insertNewObjectForEntityForName("ASAthlete"));
        diary = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
        diary->setValueForKey(platform::toVariant(athlete), "belongsToAthlete");
        entry = std::dynamic_pointer_cast<ASActivity>(context->insertNewObjectForEntityForName("ASActivity"));
        // The chain from entry to diary to athlete must be complete before a workout is stored:
        // the entry's weight and its worked-out calories are looked up along it.
        entry->setValueForKey(platform::toVariant(diary), "belongsToSportDiary");
    }

    // Declared first and so destroyed last: the context and the objects are released before the
    // folder with the database file is removed.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ASAthlete> athlete;
    std::shared_ptr<ASSportDiary> diary;
    std::shared_ptr<ASActivity> entry;
};

TEST_F(ASActivityTest, TheIdentifierIsMadeOnceFromTheEntrysPermanentAddress)
{
    // Asked before the entry was ever saved, as an import does.
    const QString identifier = entry->identifier();
    // The "p" followed by digits is the form of a permanent address, as in "ASActivity_p12"; a
    // temporary one, like the "t" name further down, would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ASActivity_p[0-9]+$")).match(identifier).hasMatch())
        << identifier.toStdString();
    ASSERT_TRUE(context->save());
    // Saving must not change a name that was already handed out, since others may have noted it by
    // then.
    EXPECT_EQ(entry->identifier(), identifier);
    EXPECT_EQ(entry->valueForKey("identifier").toString(), identifier);
    // The name is the entity name plus the last component of the address: a path ending in "/p12"
    // gives "ASActivity_p12".
    EXPECT_EQ(identifier, "ASActivity_" + entry->objectID()->URIRepresentation().path().section('/', -1));

    // An entry named by its temporary address in an earlier version keeps that name.
    const QString older = QStringLiteral("ASActivity_t6F9619FF-8B86-D011-B42D-00C04FC964FF");
    auto earlier = std::dynamic_pointer_cast<ASActivity>(context->insertNewObjectForEntityForName("ASActivity"));
    earlier->setValueForKey(platform::toVariant(diary), "belongsToSportDiary");
    // The name is written before identifier() is ever called on this entry, so the getter finds a
    // value and has no reason to make one.
    earlier->setValueForKey(older, "identifier");
    ASSERT_TRUE(context->save());
    // The reset drops the objects in memory, so the fetch below has to read the name from the
    // database. The fixture's own entry and diary must not be used after this.
    context->reset();
    platform::FetchRequest request("ASActivity");
    request.predicate = platform::Predicate::withFormat(QStringLiteral("identifier == %@"), {older});
    const auto found = context->fetchObjects(request);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ASActivity>(found.first())->identifier(), older);
}

TEST_F(ASActivityTest, StoringAWorkoutCopiesItsSummaryAndReplacesTheOldOne)
{
    // A workout without body weight takes the athlete's 70 kg.
    auto workout = workouttest::workoutWithLaps({4, 3});
    // The two numbers stand for two laps, which is the lap count expected below.
    entry->setWorkout(workout);
    EXPECT_EQ(entry->workout(), workout);
    // Storing also writes the entry's identifier into the workout, so the link can be followed
    // from both sides.
    EXPECT_EQ(workout->activityIdentifier(), entry->identifier());
    EXPECT_EQ(entry->valueForKey("numLaps").toInt(), 2);
    EXPECT_DOUBLE_EQ(entry->distance().toDouble(), workout->distance());
    EXPECT_DOUBLE_EQ(entry->valueForKey("weight").toDouble(), 70.0);
    // Without calories of its own, the entry works them out from the diary.
    EXPECT_FALSE(workout->hasCalories());
    // Moving time counts when it is above 1e-5 seconds, otherwise the whole duration does. The
    // expected value has to make the same choice as the entry, or the two would differ for
    // workouts with pauses.
    const double expected = diary->caloriesWithDuration(workout->movingDuration() > 1e-5 ? workout->movingDuration()
                                                                                          : workout->duration(),
                                                        workout->distance());
    // A result of practically nothing is reported as an invalid value, not as zero calories.
    if (expected > 1e-5)
        EXPECT_DOUBLE_EQ(entry->calculatedCalories().toDouble(), expected);
    else
        EXPECT_FALSE(entry->calculatedCalories().isValid());

    // A new workout replaces the stored one.
    auto second = workouttest::workoutWithLaps({5});
    entry->setWorkout(second);
    EXPECT_EQ(entry->workout(), second);
    EXPECT_EQ(entry->valueForKey("numLaps").toInt(), 1);
    // The count shows that the first stored workout was deleted and not merely unlinked. Nothing
    // has been saved yet, so the fetch has to take pending changes into account.
    EXPECT_EQ(context->executeFetchRequest(platform::FetchRequest("ASStoredWorkout")).size(), 1);

    // A workout without laps (a GPX track) is one lap, as the import window shows it.
    auto track = MRWorkout::workoutWithWorkoutPoints(workouttest::samples(7));
    // Guards the premise: if the samples came with laps, the count of one below would prove
    // nothing.
    ASSERT_FALSE(track->hasLaps());
    entry->setWorkout(track);
    EXPECT_EQ(entry->valueForKey("numLaps").toInt(), 1);

    // Storing null is how a workout is removed; its row has to go as well, not just the reference.
    entry->setWorkout(nullptr);
    EXPECT_EQ(entry->workout(), nullptr);
    EXPECT_EQ(context->executeFetchRequest(platform::FetchRequest("ASStoredWorkout")).size(), 0);
}

TEST_F(ASActivityTest, DerivedValuesFollowTheirSources)
{
    // 10000 m in 3600 s is about 2.78 m/s. The speed is never written here, so the getter has to
    // derive it.
    entry->setValueForKey(10000.0, "distance");
    entry->setValueForKey(3600.0, "duration");
    EXPECT_NEAR(entry->avgSpeed().toDouble(), 10000.0 / 3600, 1e-12);
    // The moving duration takes precedence once it is there: 10000 m in 3000 s is about 3.33 m/s.
    // The change must also discard the speed derived before.
    entry->setValueForKey(3000.0, "movingDuration");
    EXPECT_NEAR(entry->avgSpeed().toDouble(), 10000.0 / 3000, 1e-12);
    // A moving duration of zero is none: the duration counts again.
    entry->setValueForKey(0.0, "movingDuration");
    EXPECT_FALSE(entry->movingDuration().isValid());
    EXPECT_NEAR(entry->avgSpeed().toDouble(), 10000.0 / 3600, 1e-12);

    entry->setValueForKey(150.0, "avgHeartRate");
    // The expected fitness uses 2.78 m/s over the whole duration, because the moving duration was
    // just set to zero and no longer counts.
    const double fitness = SportActivityTools::sharedInstance().fitnessWithSpeed(10000.0 / 3600, 150);
    EXPECT_NEAR(entry->valueForKey("fitness").toDouble(), fitness, 1e-9);
    EXPECT_NEAR(entry->hardness(), SportActivityTools::sharedInstance().hardnessForDistance(10000, 10000.0 / 3600), 1e-12);

    // A written value stays until a source changes.
    entry->setValueForKey(4.0, "avgSpeed");
    // Distance and duration would still give 2.78 m/s, so reading 4.0 shows that the written value
    // was not derived anew.
    EXPECT_EQ(entry->avgSpeed().toDouble(), 4.0);
    entry->setCalculatedCalories(500);
    EXPECT_EQ(entry->calculatedCalories().toDouble(), 500.0);
    // An invalid value is not stored as "no calories" but marks the key as due to be worked out
    // again at the next reading.
    entry->setCalculatedCalories(QVariant());
    EXPECT_TRUE(entry->requiresUpdateForKey("calculatedCalories"));
}

TEST_F(ASActivityTest, TheSpeedZoneIsShownByItsNameNeverItsIdentifier)
{
    // The zone names in the table are those expected for running, so the kind is fixed before any
    // speed is tried.
    diary->setKind(SportActivityTools::SportKindRunning);
    const struct
    {
        double speed;
        const char *zone;
    } cases[] = {
        {0.0, "-"},
        {2.5, "Easy"},
        {4.0, "Interval"},
        {9.0, "Max. speed"},
    };
    for (const auto &c : cases) {
        // The speed is written directly, so no distance or duration is needed to reach a zone.
        // Each pass also replaces the speed of the pass before.
        entry->setValueForKey(c.speed, "avgSpeed");
        EXPECT_EQ(entry->avgSpeedZone(), QString::fromLatin1(c.zone)) << c.speed << " m/s";
    }
}

TEST_F(ASActivityTest, ExtraValuesLiveInTheAdditionalProperties)
{
    entry->setMood("happy");
    entry->setBodyMassIndex(22.5);
    entry->setBloodPressure("120/80");
    entry->setRouteName("Lake loop");
    EXPECT_EQ(entry->mood(), "happy");
    // The body mass index is kept under the shorter key "bmi", while key access still goes by
    // "bodyMassIndex". Both have to lead to the same number.
    EXPECT_EQ(entry->additionalPropertyForKey("bmi").toDouble(), 22.5);
    EXPECT_EQ(entry->valueForKey("bodyMassIndex").toDouble(), 22.5);
    EXPECT_EQ(entry->bloodPressure(), "120/80");
    EXPECT_EQ(entry->routeName(), "Lake loop");
    EXPECT_TRUE(entry->isAdditionalProperty("bloodPressure"));

    OutputCapture quiet;
    // An unknown mood is refused with an exception before anything is written, which is why the
    // earlier "happy" is still there afterwards.
    EXPECT_THROW(entry->setMood("grumpy"), platform::InternalInconsistencyException);
    EXPECT_EQ(entry->mood(), "happy");
}

TEST_F(ASActivityTest, CommentsAndEquipment)
{
    // With no annotation the comment is a null string, which callers can tell from an empty one.
    EXPECT_TRUE(entry->comment().isNull());
    // Setting a comment on an entry that has no annotation creates the first one. Annotations are
    // numbered from 1, so the one added later gets 2.
    entry->setComment("blog\ncomment");
    const auto annotation = entry->firstAnnotation();
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->valueForKey("index").toInt(), 1);
    EXPECT_EQ(entry->comment(), "blog\ncomment");
    entry->setAnnotationsArePublic(true);
    EXPECT_TRUE(entry->annotationsArePublic());
    EXPECT_EQ(entry->addAnnotation()->valueForKey("index").toInt(), 2);
    EXPECT_EQ(entry->sortedAnnotations().size(), 2);

    entry->setEquipmentTitle("Shoes");
    auto other = std::dynamic_pointer_cast<ASActivity>(context->insertNewObjectForEntityForName("ASActivity"));
    // Equipment is shared by title: the second entry has to find the row made for the first,
    // although it has not been saved, instead of adding another "Shoes".
    other->setEquipmentTitle("Shoes");
    EXPECT_EQ(entry->equipmentTitle(), "Shoes");
    EXPECT_EQ(entry->valueForKey("equipment"), other->valueForKey("equipment"));
    EXPECT_EQ(context->executeFetchRequest(platform::FetchRequest("ASEquipment")).size(), 1);
    // A null title takes the equipment off this entry.
    entry->setEquipmentTitle(QString());
    EXPECT_TRUE(entry->equipmentTitle().isNull());

    // Deleting the entry takes its annotations.
    context->deleteObject(entry);
    ASSERT_TRUE(context->save());
    // Both annotations, the comment and the one added after it, must be gone once the deletion is
    // saved.
    EXPECT_EQ(context->executeFetchRequest(platform::FetchRequest("ASAnnotation")).size(), 0);
}

// Builds a new route object at each call. Two calls with the same identifier give separate objects
// that have only their content in common, which is what the sharing test needs. The five points
// climb from 400 m to 440 m, and the last lies at 46.004, 7.002.
std::shared_ptr<MRRoute> lakeLoop(const QString &identifier)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 5; ++i) {
        // Starting from the zero point gives a defined value to whatever fields are not set below.
        GeoPoint p = HVZeroGeoPoint;
        p.lat = 46.0 + 0.001 * i;
        p.lon = 7.0 + 0.0005 * i;
        p.alt = 400 + 10 * i;
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setIdentifier(identifier);
    route->setName(QStringLiteral("Lake loop"));
    return route;
}

TEST_F(ASActivityTest, EntriesShareTheStoredRouteOfARoute)
{
    const auto route = lakeLoop(QStringLiteral("route-lake"));
    entry->setRoute(route);
    // As long as the entry is in memory it returns the very object it was given, not a rebuilt
    // one.
    EXPECT_EQ(entry->route(), route);
    EXPECT_EQ(entry->storedRouteIdentifier(), "route-lake");
    EXPECT_EQ(entry->routeName(), "Lake loop");
    EXPECT_NEAR(entry->distance().toDouble(), route->distance(), 1e-6);
    EXPECT_TRUE(entry->hasCoordinates());

    // A second entry of the same route shares the stored route; renaming shows in both.
    auto other = std::dynamic_pointer_cast<ASActivity>(context->insertNewObjectForEntityForName("ASActivity"));
    // This is a different route object, so the stored route can only be matched by its identifier.
    other->setRoute(lakeLoop(QStringLiteral("route-lake")));
    EXPECT_EQ(other->valueForKey("storedRoute"), entry->valueForKey("storedRoute"));
    // The name belongs to the shared stored route and not to the entry, so writing it through one
    // entry changes it for both.
    other->setRouteName(QStringLiteral("Lake loop north"));
    EXPECT_EQ(entry->routeName(), "Lake loop north");
    ASSERT_TRUE(context->save());

    // Read back from the store, the route is rebuilt from the stored track.
    context->reset();
    // Two entries are stored and either may come first; both refer to the same route, so the
    // checks hold for each. value(0) gives an invalid variant for an empty result, which the next
    // check then reports.
    auto fetched = platform::objectFromVariant<ASActivity>(
        context->executeFetchRequest(platform::FetchRequest("ASActivity")).value(0));
    ASSERT_TRUE(fetched);
    const auto rebuilt = fetched->route();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->identifier(), "route-lake");
    EXPECT_EQ(rebuilt->track()->count(), 5u);
    // Without a workout, the merged workout comes from the route.
    const auto merged = fetched->mergedWorkout();
    ASSERT_TRUE(merged);
    // Asking again must return the same object, so the merged workout is built once and kept.
    EXPECT_EQ(fetched->mergedWorkout(), merged);
}

TEST_F(ASActivityTest, TheSearchTextJoinsWhatTheEntryHas)
{
    // An entry without texts still has its date, written in UTC so that the search text does not
    // depend on the local time zone.
    EXPECT_TRUE(entry->searchable().endsWith(entry->date().toDateTime().toUTC().toString(Qt::ISODate)));
    entry->setRouteName(QStringLiteral("Hill"));
    entry->setComment(QStringLiteral("windy"));
    entry->setValueForKey(QStringLiteral("intervals"), "workoutType");
    // The order is route name, comment, workout type, separated by single spaces. The trailing
    // space in the expected text shows that something follows, namely the date.
    EXPECT_TRUE(entry->searchable().startsWith("Hill windy intervals ")) << entry->searchable().toStdString();
}

TEST_F(ASActivityTest, AWorkoutsOwnCaloriesStayAndOthersAreWorkedOut)
{
    // Calories of its own are a workout's without laps (with laps they are the laps' sum).
    auto withCalories = MRWorkout::workoutWithWorkoutPoints(workouttest::samples(7));
    withCalories->setCalories(480);
    entry->setWorkout(withCalories);
    EXPECT_EQ(entry->valueForKey("calories").toDouble(), 480.0);
    // The workout's 480 is taken over as the final figure, so nothing is left to be worked out
    // from the diary.
    EXPECT_FALSE(entry->requiresUpdateForKey("calculatedCalories"));
    EXPECT_EQ(entry->calculatedCalories().toDouble(), 480.0);

    auto without = workouttest::workoutWithLaps({4, 3});
    ASSERT_FALSE(without->hasCalories());
    entry->setWorkout(without);
    // The 480 of the previous workout must not linger. The primitive value is read to see what is
    // really held, without an accessor filling it in.
    EXPECT_FALSE(entry->primitiveValueForKey("calories").isValid());
    EXPECT_TRUE(entry->requiresUpdateForKey("calculatedCalories"));
    const double duration = without->movingDuration() > 1e-5 ? without->movingDuration() : without->duration();
    const double expected = diary->caloriesWithDuration(duration, without->distance());
    // A value has to be present exactly when the diary's estimate is above 1e-5.
    EXPECT_EQ(entry->calculatedCalories().isValid(), expected > 1e-5);
    if (expected > 1e-5) {
        EXPECT_DOUBLE_EQ(entry->calculatedCalories().toDouble(), expected);
    }
}

TEST_F(ASActivityTest, StoringAWorkoutIsUndoneAndRedoneAsAWhole)
{
    platform::UndoManager undo;
    // Without this the manager would group by event, and all steps of the test could fall into one
    // group. Switched off, each group opened by hand is exactly one undo.
    undo.setGroupsByEvent(false);
    context->setUndoManager(&undo);
    const auto step = [&](const std::function<void()> &change) {
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
    };
    const auto storedWorkouts = [&] { return context->executeFetchRequest(platform::FetchRequest("ASStoredWorkout")).size(); };

    // The entry as the user typed it: 5 km with 300 kcal written by hand.
    step([&] {
        entry->setValueForKey(5000.0, "distance");
        entry->setValueForKey(1800.0, "duration");
        entry->setCalculatedCalories(300);
    });
    auto workout = MRWorkout::workoutWithWorkoutPoints(workouttest::samples(7));
    workout->setCalories(480);
    // Storing overwrites distance, duration and calories and inserts a row. All of it happens
    // inside one group, so a single undo has to take everything back.
    step([&] { entry->setWorkout(workout); });
    EXPECT_EQ(entry->workout(), workout);
    EXPECT_EQ(entry->calculatedCalories().toDouble(), 480.0);

    undo.undo();
    EXPECT_EQ(entry->workout(), nullptr);
    EXPECT_EQ(storedWorkouts(), 0);
    EXPECT_EQ(entry->distance().toDouble(), 5000.0);
    EXPECT_EQ(entry->duration().toDouble(), 1800.0);
    // The 300 must return as a written value; if it were only marked for recalculation, the
    // diary's estimate would appear instead.
    EXPECT_EQ(entry->calculatedCalories().toDouble(), 300.0) << "a value written by hand comes back as it was";

    undo.redo();
    // Redo brings back the same workout object, not just one with equal values.
    EXPECT_EQ(entry->workout(), workout);
    EXPECT_EQ(storedWorkouts(), 1);
    EXPECT_DOUBLE_EQ(entry->distance().toDouble(), workout->distance());
    EXPECT_EQ(entry->calculatedCalories().toDouble(), 480.0);

    // Removing the workout is undone too; no stored workout is left without its entry.
    step([&] { entry->setWorkout(nullptr); });
    EXPECT_EQ(storedWorkouts(), 0);
    undo.undo();
    EXPECT_EQ(entry->workout(), workout);
    EXPECT_EQ(storedWorkouts(), 1);
    // Saving after the undone removal checks that the revived row is really kept and not deleted
    // by the save.
    ASSERT_TRUE(context->save());
    EXPECT_EQ(storedWorkouts(), 1);
    // The manager is local and ends with this test, while the context lives until the fixture is
    // destroyed, so it has to be detached first.
    context->setUndoManager(nullptr);
}

TEST_F(ASActivityTest, ACopyTakesTheDiaryFirstAndAnIdentifierOfItsOwn)
{
    entry->setValueForKey(QVariant::fromValue(platform::Date(workouttest::T0)), "date");
    entry->setValueForKey(8000.0, "distance");
    entry->setComment("kept with the source");
    // The source's identifier is made before the copy, so there is a value that plain copying of
    // attributes would carry over.
    const QString identifier = entry->identifier();
    const auto copy = std::dynamic_pointer_cast<ASActivity>(Cloning::cloneAndInsert(entry));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->belongsToSportDiary(), diary);
    EXPECT_EQ(copy->date(), entry->date());
    EXPECT_EQ(copy->distance().toDouble(), 8000.0);
    // Same diary and same date mean the same week, so the copy joins the source's period object
    // instead of getting a second one.
    ASSERT_EQ(copy->historyPeriods().size(), 1);
    EXPECT_EQ(copy->historyPeriodWithType(ASHistoryPeriod::WeekPeriodType), entry->historyPeriodWithType(ASHistoryPeriod::WeekPeriodType));
    // The comment is an annotation belonging to the source and is not copied along.
    EXPECT_TRUE(copy->comment().isNull());
    EXPECT_NE(copy->identifier(), identifier);
    EXPECT_EQ(entry->identifier(), identifier);
}

TEST_F(ASActivityTest, AnImportedEntryHoldsItsValuesInFields)
{
    // This entry is created on the stack without a context, so none of its values can come from a
    // store.
    ASImportActivity imported;
    EXPECT_EQ(imported.belongsToSportDiary(), nullptr);
    auto workout = MRWorkout::workoutWithWorkoutPoints(workouttest::samples(7));
    workout->setName(QStringLiteral("Morning run"));
    imported.setWorkout(workout);
    EXPECT_EQ(imported.workout(), workout);
    EXPECT_EQ(imported.title(), "Morning run");
    EXPECT_EQ(imported.date(), workout->date());
    // A workout without laps is one lap, as the import window counts it.
    EXPECT_EQ(imported.numLaps().toLongLong(), 1);
    EXPECT_DOUBLE_EQ(imported.distance().toDouble(), workout->distance());
    // What the workout does not have stays an invalid value instead of turning into zero.
    EXPECT_FALSE(imported.calories().isValid());
    EXPECT_FALSE(imported.avgHeartRate().isValid());
    // No diary, so no athlete's weight stands in for the workout's.
    EXPECT_FALSE(imported.weight().isValid());
    workout->setWeigth(72);
    // The weight was set after the workout had been handed over; reading the workout again brings
    // it into the field.
    imported.updateFromWorkout(workout);
    EXPECT_EQ(imported.weight().toDouble(), 72.0);

    // The fields answer by key too, and take what is set.
    imported.setValueForKey(true, "checked");
    imported.setValueForKey(QStringLiteral("Trail shoes"), "equipmentTitle");
    EXPECT_TRUE(imported.checked());
    EXPECT_EQ(imported.valueForKey("equipmentTitle").toString(), "Trail shoes");
    // Setting other fields by key leaves the title taken from the workout as it was.
    EXPECT_EQ(imported.valueForKey("title").toString(), "Morning run");
}

} // namespace ASActivityTests
