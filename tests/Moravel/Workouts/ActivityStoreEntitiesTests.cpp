// The athlete, sport diary, equipment and annotation of the activity store, in a real SQLite
// store: insertion defaults, heart-rate figures, calories, kind units, renaming equipment and
// pictures kept within 500 pixels.

#include "ActivityStoreTestSupport.h"
#include "ASAnnotation.h"
#include "ASAthlete.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "ActivityStoreModel.h"
#include "Date+MRKitAdditions.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace ActivityStoreEntitiesTests {

// Each test gets a fresh SQLite store in a temporary folder, so defaults and derived values are
// checked on real managed objects.
class ActivityStoreEntitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        context = activitytest::openActivityStore(folder.filePath("ActivityStore.sqlite"));
        ASSERT_NE(context, nullptr);
    }

    template<typename T>
    std::shared_ptr<T> insert(const char *entity)
    {
        // Gives null if the entity's objects are not of class T. Tests that assert the result
        // thereby also check that the model ties the entity to its class.
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(QString::fromLatin1(entity)));
    }

    std::shared_ptr<ASSportDiary> diaryOf(const std::shared_ptr<ASAthlete> &athlete)
    {
        auto diary = insert<ASSportDiary>("ASSportDiary");
        diary->setValueForKey(platform::toVariant(athlete), "belongsToAthlete");
        return diary;
    }

    // Declared before the context and so destroyed after it, when the fixture no longer holds the
    // store.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
};

TEST_F(ActivityStoreEntitiesTest, ANewAthleteIsTheUserAtThirty)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    ASSERT_TRUE(athlete);
    EXPECT_EQ(athlete->valueForKey("name").toString(), ASAthlete::currentUserName());
    EXPECT_FALSE(ASAthlete::currentUserName().isEmpty());
    const double born = athlete->valueForKey("birthdate").value<platform::Date>().timeIntervalSinceReferenceDate();
    const double made = athlete->valueForKey("date").value<platform::Date>().timeIntervalSinceReferenceDate();
    // 946080000 s is 30 * 365 * 86400: thirty years of 365 days, without leap days. Both dates are
    // read from the same object, so the check does not depend on when the test runs.
    EXPECT_DOUBLE_EQ(made - born, 946080000.0);
    EXPECT_EQ(athlete->gender(), 0u);
    EXPECT_EQ(athlete->valueForKey("weight").toDouble(), 70.0);
    EXPECT_EQ(athlete->valueForKey("height").toDouble(), 1.7);
    EXPECT_EQ(athlete->valueForKey("maxHeartRate").toDouble(), 180.0);
    EXPECT_EQ(athlete->valueForKey("restingHeartRate").toDouble(), 70.0);
}

TEST_F(ActivityStoreEntitiesTest, AgeCountsCalendarYears)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    const QDateTime newYear(QDate(2025, 1, 1), QTime(10, 0));
    ManualClockScope clock;
    // The clock takes nanoseconds, hence the factor of 1000000 on milliseconds. It is set so that
    // age() has a fixed "now" of 1 January 2025.
    clock.clock->setWallNanoseconds(newYear.toMSecsSinceEpoch() * 1000000);
    athlete->setValueForKey(QVariant::fromValue(platform::Date::fromDateTime(QDateTime(QDate(2024, 12, 31), QTime(10, 0)))),
                            "birthdate");
    // Born one day earlier, but in 2024, the athlete counts as 1: the calendar years are
    // subtracted and month and day are ignored.
    EXPECT_EQ(athlete->age(), 1.0);
    athlete->setValueForKey(QVariant(), "birthdate");
    // Without a birthdate the age is taken as 30, which the heart-rate test builds on.
    EXPECT_EQ(athlete->age(), 30.0);
}

TEST_F(ActivityStoreEntitiesTest, AClearedMaximumHeartRateIsWorkedOutOnTheNextRead)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    athlete->setValueForKey(QVariant(), "birthdate"); // age 30
    struct Case
    {
        const char *name;
        QVariant cleared;
        quint64 gender;
        double weight;
        double expected;
    };
    // For age 30 and 70 kg the male figure is 210 - 15 - 15.432358354 + 4 = 183.567641646, with
    // the weight converted to pounds. The female figure lacks the final 4. Without a weight
    // another formula applies: 217 - 25.5 = 191.5. Null and zero both count as cleared.
    const Case cases[] = {
        {"male, cleared", QVariant(), 0, 70, 210 - 15 - 70 * 2.204622622 * 0.1 + 4},
        {"male, zero", 0.0, 0, 70, 183.567641646},
        {"female", QVariant(), 1, 70, 179.567641646},
        {"no weight", QVariant(), 0, 0, 217 - 0.85 * 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        athlete->setGender(c.gender);
        athlete->setValueForKey(c.weight, "weight");
        athlete->setValueForKey(c.cleared, "maxHeartRate");
        EXPECT_NEAR(athlete->valueForKey("maxHeartRate").toDouble(), c.expected, 1e-9);
    }
    // A stored rate stays.
    athlete->setValueForKey(175.0, "maxHeartRate");
    // The weight is still 0 from the last case, so a new calculation would give 191.5. Reading 175
    // shows that a rate which is set is left alone.
    EXPECT_EQ(athlete->valueForKey("maxHeartRate").toDouble(), 175.0);
}

TEST_F(ActivityStoreEntitiesTest, ZonesComeFromTheHeartRateReserve)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    const auto zone = athlete->heartRateRangeForZone(1);
    // With the defaults 180 and 70 the reserve is 110. The zone starts at 70 + 0.7 * 110 = 147 and
    // is 0.1 * 110 = 11 wide.
    EXPECT_EQ(zone.location, 147);
    EXPECT_EQ(zone.length, 11);
    athlete->setValueForKey(QVariant(), "restingHeartRate");
    const auto plain = athlete->heartRateRangeForZone(1);
    // Without a resting rate the percentages apply to the maximum itself: 0.7 * 180 = 126, and 0.1
    // * 180 = 18 wide.
    EXPECT_EQ(plain.location, 126);
    EXPECT_EQ(plain.length, 18);
}

TEST_F(ActivityStoreEntitiesTest, ADiaryIsARunningDiaryAndItsKindSetsItsUnits)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    auto diary = diaryOf(athlete);
    ASSERT_TRUE(diary);
    EXPECT_EQ(diary->kind(), SportActivityTools::SportKindRunning);
    EXPECT_EQ(diary->title(), SportActivityTools::localizedNameForSportKind(SportActivityTools::SportKindRunning));
    EXPECT_DOUBLE_EQ(*diary->defaultSpeed(), SportActivityTools::baseSpeedForSportKind(SportActivityTools::SportKindRunning));
    EXPECT_EQ(diary->speedUnit(), SportActivityTools::speedUnitForSportKind(SportActivityTools::SportKindRunning).toString());

    // Kept to show that changing the kind replaces speed and unit but leaves the title, which may
    // be the user's own.
    const QString title = diary->title();
    diary->setKind(SportActivityTools::SportKindBiking);
    EXPECT_DOUBLE_EQ(*diary->defaultSpeed(), SportActivityTools::baseSpeedForSportKind(SportActivityTools::SportKindBiking));
    EXPECT_EQ(diary->speedUnit(), SportActivityTools::speedUnitForSportKind(SportActivityTools::SportKindBiking).toString());
    EXPECT_EQ(diary->title(), title);
    EXPECT_EQ(athlete->sportDiaries(), (QList<std::shared_ptr<ASSportDiary>>{diary}));
    // Each diary is named by an identifier of its own, by which settings find it again.
    const QString identifier = diary->valueForKey(QStringLiteral("identifier")).toString();
    EXPECT_FALSE(identifier.isEmpty());
    // This adds a second diary to the athlete, so it has to come after the check that the list
    // holds just one.
    EXPECT_NE(diaryOf(athlete)->valueForKey(QStringLiteral("identifier")).toString(), identifier);

    context->deleteObject(diary);
    // Code may still hold a diary that has been deleted. Reading its kind must give 0 and not
    // fail.
    EXPECT_EQ(diary->kind(), 0u);
}

TEST_F(ActivityStoreEntitiesTest, CaloriesNeedTheAthletesWeight)
{
    auto athlete = insert<ASAthlete>("ASAthlete");
    auto diary = diaryOf(athlete);
    // The same figures that the diary has to supply by itself: kind 3 from its default and 70 kg
    // from its athlete's default weight.
    const double expected = SportActivityTools::sharedInstance().caloriesForSportActivity(3, 3600, 10000, 70);
    // Guards the comparison below, which would also hold if both sides were 0.
    EXPECT_GT(expected, 0.0);
    EXPECT_DOUBLE_EQ(diary->caloriesWithDuration(3600, 10000), expected);
    athlete->setValueForKey(0.0, "weight");
    // An unknown weight gives 0 calories, while a diary without an athlete raises below.
    EXPECT_EQ(diary->caloriesWithDuration(3600, 10000), 0.0);

    OutputCapture quiet;
    auto orphan = insert<ASSportDiary>("ASSportDiary");
    EXPECT_THROW(orphan->caloriesWithDuration(3600, 10000), platform::InternalInconsistencyException);
}

TEST_F(ActivityStoreEntitiesTest, ADiarysDistanceSumsItsEntriesAndCannotBeSet)
{
    auto diary = diaryOf(insert<ASAthlete>("ASAthlete"));
    EXPECT_TRUE(diary->isEmpty());
    // The entry with 0 m checks that an entry without distance does no harm to the sum: 10000 + 0
    // + 250 = 10250.
    for (const double metres : {10000.0, 0.0, 250.0}) {
        auto entry = context->insertNewObjectForEntityForName("ASActivity");
        entry->setValueForKey(metres, "distance");
        diary->addObject(entry, "activities");
    }
    EXPECT_FALSE(diary->isEmpty());
    EXPECT_DOUBLE_EQ(diary->distance(), 10250.0);
    // The distance is worked out from the entries, so writing a number or null to it is ignored
    // without an exception and the sum remains.
    diary->setValueForKey(5.0, "distance");
    diary->setValueForKey(QVariant(), "distance");
    EXPECT_DOUBLE_EQ(diary->valueForKey("distance").toDouble(), 10250.0);
}

// Counts notifications and ignores their content, so it must be attached just to the key whose
// changes matter.
class ChangeCounter : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &,
                                void *) override
    {
        ++changes;
    }
    int changes = 0;
};

TEST_F(ActivityStoreEntitiesTest, RenamingEquipmentTellsItsEntries)
{
    auto equipment = insert<ASEquipment>("ASEquipment");
    ASSERT_TRUE(equipment);
    EXPECT_TRUE(equipment->valueForKey("date").isValid());
    ChangeCounter counter;
    QList<platform::ManagedObjectPtr> entries;
    for (int i = 0; i < 2; ++i) {
        auto entry = context->insertNewObjectForEntityForName("ASActivity");
        entry->setValueForKey(platform::toVariant(equipment), "equipment");
        // Attached after the equipment is set, as that assignment would be counted too.
        entry->addObserver(&counter, "equipment");
        entries << entry;
    }
    equipment->setValueForKey(QStringLiteral("Shoes 02"), "title");
    // One notification for each of the two entries, though their reference to the equipment did
    // not change. This is how views showing the title through an entry learn of the new name.
    EXPECT_EQ(counter.changes, 2);
    equipment->setValueForKey(70.0, "weight");
    // Of the two attributes tried here, the title is announced to the entries and the weight is
    // not.
    EXPECT_EQ(counter.changes, 2);
    // The entries belong to the context, which outlives this local counter, so they must not keep
    // a pointer to it.
    for (const auto &entry : entries)
        entry->removeObserver(&counter, "equipment");
}

TEST_F(ActivityStoreEntitiesTest, PicturesAreKeptWithin500Pixels)
{
    auto annotation = insert<ASAnnotation>("ASAnnotation");
    ASSERT_TRUE(annotation);
    EXPECT_TRUE(annotation->valueForKey("date").isValid());
    EXPECT_TRUE(annotation->image().isNull());
    struct Case
    {
        QSize given;
        QSize stored;
    };
    // The longer side decides the scale: 1000 x 800 is halved to 500 x 400, and 300 x 1000 is
    // halved to 150 x 500. 400 x 300 fits already and is not enlarged.
    const Case cases[] = {
        {{1000, 800}, {500, 400}},
        {{300, 1000}, {150, 500}}, // tall pictures shrink, they do not grow to 500 wide
        {{400, 300}, {400, 300}},
    };
    for (const Case &c : cases) {
        QImage picture(c.given, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        annotation->setImage(picture);
        const QByteArray data = annotation->valueForKey("imageData").toByteArray();
        // The PNG signature: pictures are stored encoded, and image() on the next line decodes
        // these bytes again.
        EXPECT_TRUE(data.startsWith("\x89PNG"));
        EXPECT_EQ(annotation->image().size(), c.stored);
    }
    annotation->setImage(QImage());
    // A null picture clears the attribute altogether and does not leave an empty byte array
    // behind.
    EXPECT_FALSE(annotation->valueForKey("imageData").isValid());
}

} // namespace ActivityStoreEntitiesTests
