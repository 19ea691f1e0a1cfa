// Import items of collections and landmarks and what their base gives every item: comparison
// with a tolerance on dates, merging in which the item's values win, text forms for the GPX
// dialect, and keyed archives that the cloud synchronisation keeps.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "OutputCapture.h"

#include "TNCollection.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNLandmark.h"
#include "TNRoute.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

#include <QColor>

#include <gtest/gtest.h>

namespace TNImportItemTests {

using platform::Date;

// Builds the fixture most tests here start from. Two calls with the same identifier give separate
// objects that compare equal, so a test changes one field and knows that this field decided the
// outcome. The dynamic flag and the predicate stay unset, which makes the item a static
// collection.
std::shared_ptr<TNImportCollection> collectionItem(const char *identifier = "TNCollection_A")
{
    auto item = std::make_shared<TNImportCollection>();
    item->setIdentifier(QString::fromLatin1(identifier));
    item->setCreationDate(Date(600000000));
    item->setModificationDate(Date(600000100));
    item->setTitle(QStringLiteral("Walks"));
    item->setComment(QStringLiteral("Short ones"));
    return item;
}

// Archives an item and reads it back as the same class. The emptiness check is a non-fatal
// expectation, so decoding is tried even after a failed archive. A failed decode shows as a null
// result, which is why callers assert the pointer before they use it.
template<typename T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T> &item)
{
    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(item, &error);
    EXPECT_FALSE(data.isEmpty()) << error.description().toStdString();
    return platform::KeyedUnarchiver::unarchivedObjectOfClass<T>(data, &error);
}

// The keys the archive holds for its root object.
QStringList archivedKeys(const QByteArray &data)
{
    // A keyed archive is a property list whose "$objects" array holds the records, with references
    // between them instead of nesting. Reading it directly shows which keys were written,
    // something a decoded item cannot tell, since a missing key and an absent value look alike
    // there.
    const QVariantMap archive = platform::PropertyList::read(data).toMap();
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    // The root is the first dictionary with a class reference after "$null".
    for (const QVariant &object : objects) {
        // An entry that is no dictionary, such as the "$null" text, turns into an empty map here
        // and fails the test below. Asking for "identifier" as well passes over class records and
        // other archived objects, so the item must have been archived with an identifier to be
        // found.
        const QVariantMap record = object.toMap();
        if (record.contains(QStringLiteral("$class")) && record.contains(QStringLiteral("identifier")))
            return record.keys();
    }
    // No matching record gives an empty list, not a failure.
    return {};
}

// ---- The base ----

TEST(TNImportItemBaseTest, datesCompareWithinATenthOfASecondAndTextsExactly)
{
    auto item = collectionItem();
    auto other = collectionItem();
    // The creation dates now differ by 0.05 s, inside the tolerance. The 0.2 s set further down is
    // outside it.
    other->setCreationDate(Date(600000000.05));
    EXPECT_TRUE(item->isEqualToAbstractManagedObject(other.get()));
    other->setCreationDate(Date(600000000.2));
    EXPECT_FALSE(item->isEqualToAbstractManagedObject(other.get()));

    // The identifiers differ in case alone, and that is enough to make the items unequal.
    auto differentCase = collectionItem("tncollection_a");
    EXPECT_FALSE(item->isEqualToAbstractManagedObject(differentCase.get()));
    // A null title does not match a text. Setting the title back restores equality, which proves
    // that the title was the sole difference.
    auto withoutTitle = collectionItem();
    withoutTitle->setTitle(QString());
    EXPECT_FALSE(item->isEqualToAbstractManagedObject(withoutTitle.get()));
    withoutTitle->setTitle(QStringLiteral("Walks"));
    EXPECT_TRUE(item->isEqualToAbstractManagedObject(withoutTitle.get()));
}

TEST(TNImportItemBaseTest, aCopyIsANewItemOfTheSameClassWithTheBaseValues)
{
    auto item = collectionItem();
    // Set before copying, so that the last expectation can tell a value left behind from one that
    // was not there to begin with.
    item->setIsDynamic(true);
    const auto copy = item->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), item.get());
    EXPECT_TRUE(std::dynamic_pointer_cast<TNImportCollection>(copy));
    // This comparison covers the base values, so it holds although the dynamic flag of the two
    // items differs.
    EXPECT_TRUE(item->isEqualToAbstractManagedObject(copy.get()));
    // The collection adds nothing to the copy.
    EXPECT_FALSE(std::dynamic_pointer_cast<TNImportCollection>(copy)->isDynamic().isValid());
}

TEST(TNImportItemBaseTest, textFormsOfValues)
{
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate({47.1, 8.2});
    // Colours are written as red, green, blue and alpha with three decimals. QColor keeps 0.5 as a
    // 16-bit step, about 0.50001, and the rounding to three decimals hides that.
    landmark->setColor(QColor::fromRgbF(1, 0.5, 0, 1));
    // Dates count seconds from the start of 2001 in UTC, so 0.25 is a quarter of a second after
    // midnight, and the text keeps the fraction.
    landmark->setCreationDate(Date(0.25));
    landmark->setPerimeter(120.5);
    landmark->setRating(4);
    EXPECT_EQ(landmark->stringValueForKey(QStringLiteral("color")), QStringLiteral("1.000,0.500,0.000,1.000"));
    EXPECT_EQ(landmark->stringValueForKey(QStringLiteral("creationDate")), QStringLiteral("2001-01-01T00:00:00.25Z"));
    EXPECT_EQ(landmark->stringValueForKey(QStringLiteral("perimeter")), QStringLiteral("120.5"));
    EXPECT_EQ(landmark->stringValueForKey(QStringLiteral("rating")), QStringLiteral("4"));
    // A known key without a value gives a null string. The unknown key below gives one too, so the
    // result alone does not separate the two cases; the message on standard error does.
    EXPECT_TRUE(landmark->stringValueForKey(QStringLiteral("toponym")).isNull());
    EXPECT_TRUE(landmark->stringValueForKey(QStringLiteral("altitude")).isNull());

    // Capturing starts after the lookups of known keys, so the message found can come from
    // "noSuchKey" alone.
    OutputCapture capture;
    EXPECT_TRUE(landmark->stringValueForKey(QStringLiteral("noSuchKey")).isNull());
    EXPECT_TRUE(capture.standardError().contains("invalid type"));
}

TEST(TNImportItemBaseTest, absentValuesWriteNoKeyAndDecodeAbsent)
{
    auto item = collectionItem();
    // A null string stands for an absent title. The archive then has no such key, the decoded
    // title is null again, and the two null titles compare as equal.
    item->setTitle(QString());
    const QByteArray data = platform::KeyedArchiver::archivedData(item);
    EXPECT_FALSE(archivedKeys(data).contains(QStringLiteral("title")));
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportCollection>(data);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->title().isNull());
    EXPECT_EQ(decoded->comment(), QStringLiteral("Short ones"));
    EXPECT_TRUE(item->isEqualToAbstractManagedObject(decoded.get()));
}

TEST(TNImportItemBaseTest, archivingWithoutIdentityIsReportedAndGoesOn)
{
    // Neither identifier nor dates are set. Each missing one is reported on standard error, but
    // encoding carries on and the archive can still be decoded, with the same values missing.
    auto item = std::make_shared<TNImportCollection>();
    OutputCapture capture;
    const QByteArray data = platform::KeyedArchiver::archivedData(item);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for self.identifier != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.creationDate != nil"));
    EXPECT_TRUE(reports.contains("#ensure failed for self.modificationDate != nil"));
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportCollection>(data);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->identifier().isNull());
    EXPECT_FALSE(decoded->creationDate());
}

TEST(TNImportItemBaseTest, damagedArchivesGiveNothing)
{
    const QByteArray data = platform::KeyedArchiver::archivedData(collectionItem());
    // The cuts run from no data at all to one missing byte. The first entry is spelled as
    // qsizetype because the elements of a braced list in a range loop must share one type. Each
    // cut must give a null object.
    for (qsizetype cut : {qsizetype(0), data.size() / 3, data.size() / 2, data.size() - 1}) {
        platform::Error error;
        EXPECT_FALSE(platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportCollection>(data.left(cut), &error));
    }
    // A landmark archive is no collection.
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate({47, 8});
    // The class asked for is what rules this one out: unarchiving checks the root object against
    // it and returns null for a landmark.
    landmark->setIdentifier(QStringLiteral("L"));
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportCollection>(
        platform::KeyedArchiver::archivedData(landmark)));
}

// ---- Items and stored entities ----

class TNImportItemStoreTest : public TNStoreFixture
{
protected:
    // Adds a landmark to the fixture's store. The check is non-fatal, so the pointer is returned
    // even if adding failed.
    std::shared_ptr<TNLandmark> storedLandmark(CLLocationCoordinate2D coordinate)
    {
        auto made = manager->addLandmarkAtCoordinate(coordinate);
        EXPECT_TRUE(made);
        return made;
    }
};

TEST_F(TNImportItemStoreTest, mergingLetsTheItemWinAndKeepsTheStoredIdentity)
{
    // The stored collection starts with its own title and comment, and its identifier and creation
    // date are noted before the merge, because the stored object is changed in place.
    auto stored = manager->addCollection();
    stored->setTitle(QStringLiteral("Old"));
    stored->setComment(QStringLiteral("Kept comment"));
    const QString identifier = stored->identifier();
    const auto created = stored->creationDate();

    auto item = collectionItem("TNCollection_Other");
    // The item's null comment also wins: merging writes it over "Kept comment" instead of skipping
    // absent values. Identifier and creation date remain those of the store, while the
    // modification date comes from the item.
    item->setComment(QString());
    item->mergeTo(stored.get());
    EXPECT_EQ(stored->title(), QStringLiteral("Walks"));
    EXPECT_TRUE(stored->comment().isNull());
    EXPECT_EQ(stored->identifier(), identifier);
    EXPECT_EQ(stored->creationDate(), created);
    EXPECT_EQ(stored->modificationDate(), item->modificationDate());

    // Migrating differs from merging in the identity: the entity takes over the item's identifier
    // and creation date too, which suits an entity just created for that item.
    auto fresh = manager->addCollection();
    item->migrateTo(fresh.get());
    EXPECT_EQ(fresh->identifier(), QStringLiteral("TNCollection_Other"));
    EXPECT_EQ(fresh->creationDate(), item->creationDate());
    EXPECT_EQ(fresh->modificationDate(), item->modificationDate());
}

TEST_F(TNImportItemStoreTest, missingEntitiesAndDatesAreReportedAndGoOn)
{
    auto item = collectionItem();
    OutputCapture capture;
    // Migrating from a null entity is reported and still overwrites the item: its identifier and
    // creation date are gone afterwards, as the expectations below show.
    item->migrateFrom(nullptr);
    item->mergeTo(nullptr);
    // This item has a title but no dates. The missing creation date is reported, and the merge
    // still carries the title into the store.
    auto undated = std::make_shared<TNImportCollection>();
    auto stored = manager->addCollection();
    undated->setTitle(QStringLiteral("T"));
    undated->mergeTo(stored.get());
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for other != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.creationDate != nil"));
    EXPECT_TRUE(item->identifier().isNull());
    EXPECT_FALSE(item->creationDate());
    EXPECT_EQ(stored->title(), QStringLiteral("T"));
}

// ---- Collections ----

TEST_F(TNImportItemStoreTest, aStaticCollectionCarriesNoPredicate)
{
    auto stored = manager->addCollection();
    stored->setTitle(QStringLiteral("Favourites"));
    auto item = TNImportCollection::importCollectionWithCollection(stored.get());
    // Reading the flag with toBool() accepts both a stored false and an unset value, since either
    // one means a static collection.
    EXPECT_FALSE(item->isDynamic().toBool());
    EXPECT_FALSE(item->predicate());
    EXPECT_EQ(item->identifier(), stored->identifier());
    EXPECT_EQ(item->title(), QStringLiteral("Favourites"));
    EXPECT_TRUE(item->isEqualToCollection(stored.get()));

    // A static item's predicate is not archived.
    item->setPredicate(platform::Predicate::withFormat(QStringLiteral("flagged == YES")));
    const QByteArray data = platform::KeyedArchiver::archivedData(item);
    // The item has an identifier from the stored collection, which archivedKeys needs to find the
    // record. The predicate set above is left out while encoding, because the dynamic flag is not
    // true.
    EXPECT_FALSE(archivedKeys(data).contains(QStringLiteral("predicate")));
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportCollection>(data);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->predicate());
    EXPECT_FALSE(decoded->isDynamic().toBool());
}

TEST_F(TNImportItemStoreTest, systemAndDynamicCollectionsAreReportedButConverted)
{
    // Created before capturing starts, so the reports come from the two conversions that follow.
    auto dynamic = manager->addDynamicCollectionWithPredicate(platform::Predicate::withFormat(QStringLiteral("flagged == YES")));
    OutputCapture capture;
    auto fromDynamic = TNImportCollection::importCollectionWithCollection(dynamic.get());
    auto fromSystem = TNImportCollection::importCollectionWithCollection(manager->flaggedCollection().get());
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for !(collection.isDynamic.boolValue)")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for !(collection.isSystem.boolValue)"));
    // The reports do not stop the conversion. The flag and the predicate are carried over, and the
    // predicates are compared by their format text.
    EXPECT_TRUE(fromDynamic->isDynamic().toBool());
    ASSERT_TRUE(fromDynamic->predicate());
    EXPECT_EQ(fromDynamic->predicate()->predicateFormat(), dynamic->predicate()->predicateFormat());
    EXPECT_EQ(fromSystem->identifier(), QStringLiteral("TNCollection_system.flagged"));
}

TEST_F(TNImportItemStoreTest, aStaticItemMadeIntoADynamicCollectionKeepsItsPredicate)
{
    const auto predicate = platform::Predicate::withFormat(QStringLiteral("rating >= 3"));
    auto stored = manager->addDynamicCollectionWithPredicate(predicate);
    // The item has no predicate of its own. Merging it turns the stored collection static but does
    // not write the missing predicate over the stored one, unlike a null title or comment, which
    // would win.
    auto item = collectionItem();
    item->setIsDynamic(false);
    item->mergeTo(stored.get());
    EXPECT_FALSE(stored->isDynamic().toBool());
    // The predicate is read through predicate_i() here, after the collection has become static.
    ASSERT_TRUE(stored->predicate_i());
    EXPECT_EQ(stored->predicate_i()->predicateFormat(), predicate->predicateFormat());
    EXPECT_EQ(stored->modificationDate(), item->modificationDate());
}

TEST(TNImportCollectionTest, predicatesCountOnlyForDynamicCollections)
{
    auto a = collectionItem();
    auto b = collectionItem();
    // Both items hold a predicate while the flag is unset, and the difference between 3 and 4 is
    // ignored. The predicates stay in memory, so setting the flag on both items is enough to make
    // the same difference count.
    a->setPredicate(platform::Predicate::withFormat(QStringLiteral("rating >= 3")));
    b->setPredicate(platform::Predicate::withFormat(QStringLiteral("rating >= 4")));
    EXPECT_TRUE(a->isEqualToCollection(b.get()));
    a->setIsDynamic(true);
    b->setIsDynamic(true);
    EXPECT_FALSE(a->isEqualToCollection(b.get()));
    // A separate predicate object with the same format is equal, so the content decides and not
    // the pointer.
    b->setPredicate(platform::Predicate::withFormat(QStringLiteral("rating >= 3")));
    EXPECT_TRUE(a->isEqualToCollection(b.get()));
    // The predicates match at this point, so the inequality comes from the flag itself.
    b->setIsDynamic(false);
    EXPECT_FALSE(a->isEqualToCollection(b.get()));
}

TEST(TNImportCollectionTest, dynamicCollectionsArchiveThePredicateAsText)
{
    auto item = collectionItem();
    item->setIsDynamic(true);
    // The argument takes the place of %@, so the round trip has to preserve the filled-in text
    // "Alp" along with the [cd] option and the second condition.
    item->setPredicate(platform::Predicate::withFormat(QStringLiteral("title BEGINSWITH[cd] %@ AND rating >= 3"),
                                                       {QStringLiteral("Alp")}));
    auto decoded = roundTrip(item);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isDynamic().toBool());
    ASSERT_TRUE(decoded->predicate());
    EXPECT_TRUE(platform::Predicate::isEqual(decoded->predicate(), item->predicate()));
    EXPECT_TRUE(item->isEqualToCollection(decoded.get()));

    // Without "isDynamic" the collection is static and has no predicate.
    item->setIsDynamic(QVariant());
    // The item still holds its predicate in memory; the unset flag keeps it from coming back. The
    // decoded flag is unset as well, not false.
    auto plain = roundTrip(item);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isDynamic().isValid());
    EXPECT_FALSE(plain->predicate());
}

// ---- Landmarks ----

TEST(TNImportLandmarkTest, theDialectsFifteenKeys)
{
    // The order of the keys is part of the check. The size is asserted first so that the positions
    // make sense: mid(13) takes the last two of fifteen, at indices 13 and 14.
    const QStringList keys = TNImportLandmark::valueKeys();
    ASSERT_EQ(keys.size(), 15);
    EXPECT_EQ(keys.mid(0, 3), (QStringList{"color", "altitude", "perimeter"}));
    EXPECT_EQ(keys.mid(13), (QStringList{"toponym", "collectionName"}));
}

TEST(TNImportLandmarkTest, altitudesNearTheUndefinedValueCountAsNone)
{
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate({47, 8});
    // A new landmark starts without an altitude.
    EXPECT_FALSE(landmark->hasAltitude());
    // The tolerance around the undefined value lies between the two offsets tried here: 0.000004
    // above it still counts as none, 0.00002 above it is a real altitude. Doubles of this size are
    // spaced about 0.000000002 apart, so both offsets survive the addition.
    landmark->setAltitude(-9999999.999999 + 0.000004);
    EXPECT_FALSE(landmark->hasAltitude());
    landmark->setAltitude(-9999999.999999 + 0.00002);
    EXPECT_TRUE(landmark->hasAltitude());
    // Zero is a real altitude and must not be taken for a missing one.
    landmark->setAltitude(0.0);
    EXPECT_TRUE(landmark->hasAltitude());
}

TEST(TNImportLandmarkTest, validateReportsUnusableCoordinates)
{
    struct Case
    {
        CLLocationCoordinate2D coordinate;
        bool reported;
    };
    // Rejected are a point almost at 0,0, values outside the ranges of latitude and longitude, and
    // a latitude that is not a number. Accepted are a point 0.0001 degrees from 0,0 and a
    // longitude exactly on the -180 limit.
    const Case cases[] = {
        {{0.000001, 0.000001}, true}, {{-188, -366}, true}, {{91, 8}, true},
        {{std::nan(""), 8}, true},    {{0.0001, 0}, false}, {{47.5, -180}, false},
    };
    for (const Case &c : cases) {
        auto landmark = TNImportLandmark::importLandmarkWithCoordinate(c.coordinate);
        landmark->setCreationDate(Date(1));
        // Each pass has its own capture, so a report from one coordinate cannot count for the
        // next.
        OutputCapture capture;
        landmark->validate();
        // Comparing with the expected flag checks both directions: a bad coordinate must be
        // reported and a good one must not.
        EXPECT_EQ(capture.standardError().contains("GeoLocationCoordinate2DIsValid(self.coordinate)"), c.reported)
            << c.coordinate.latitude << ", " << c.coordinate.longitude;
    }
    OutputCapture capture;
    // The coordinate is usable here, and the missing creation date is reported on its own.
    TNImportLandmark::importLandmarkWithCoordinate({47, 8})->validate();
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for self.creationDate != nil"));
}

TEST(TNImportLandmarkTest, textsOfAttributesAndBack)
{
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate({47, 8});
    // A value of 0 has no text and gives a null string, in contrast to the type further down,
    // where 0 does have a name.
    landmark->setQualifiedForActivities(quint64(0));
    EXPECT_TRUE(landmark->stringValueForKey(QStringLiteral("qualifiedForActivities")).isNull());
    landmark->setQualifiedForActivities(quint64(8));
    EXPECT_EQ(landmark->stringValueForKey(QStringLiteral("qualifiedForActivities")), QStringLiteral("hikingTrails"));
    EXPECT_EQ(landmark->valueForString(QStringLiteral("hikingTrails"), QStringLiteral("qualifiedForActivities")).toULongLong(), 8u);
    // A name that stands for no activity gives an invalid value instead of 0, so a caller can tell
    // it from a number.
    EXPECT_FALSE(landmark->valueForString(QStringLiteral("undefined"), QStringLiteral("qualifiedForActivities")).isValid());
    EXPECT_FALSE(landmark->valueForString(QStringLiteral("nonsense"), QStringLiteral("qualifiedForActivities")).isValid());

    // Absent coded values are written as the names of 0.
    const QString typeName = landmark->stringValueForKey(QStringLiteral("type"));
    EXPECT_FALSE(typeName.isEmpty());
    // An unset type and type 0 share one text, so reading it back gives 0: the text form does not
    // preserve absence.
    EXPECT_EQ(landmark->valueForString(typeName, QStringLiteral("type")).toULongLong(), 0u);
    landmark->setType(quint64(3));
    // Going to text and back checks that the two directions agree without fixing the name itself.
    EXPECT_EQ(landmark->valueForString(landmark->stringValueForKey(QStringLiteral("type")), QStringLiteral("type")).toULongLong(), 3u);
    landmark->setDisplayZoomLevel(quint64(2));
    EXPECT_EQ(landmark->valueForString(landmark->stringValueForKey(QStringLiteral("displayZoomLevel")),
                                       QStringLiteral("displayZoomLevel")).toULongLong(), 2u);

    EXPECT_EQ(landmark->valueForString(QStringLiteral("3"), QStringLiteral("rating")).toLongLong(), 3);
    EXPECT_EQ(landmark->valueForString(QStringLiteral("512.5"), QStringLiteral("altitude")).toDouble(), 512.5);
    EXPECT_EQ(landmark->valueForString(QStringLiteral("Huts"), QStringLiteral("collectionName")).toString(), QStringLiteral("Huts"));
    // One minute after the start of 2001 is 60 seconds on the date scale. Text that is no date
    // gives an invalid value.
    EXPECT_EQ(landmark->valueForString(QStringLiteral("2001-01-01T00:01:00Z"), QStringLiteral("modificationDate")).value<Date>(),
              Date(60));
    EXPECT_FALSE(landmark->valueForString(QStringLiteral("yesterday"), QStringLiteral("creationDate")).isValid());
    EXPECT_EQ(landmark->valueForString(QStringLiteral("0.000,1.000,0.000,1.000"), QStringLiteral("color")).value<QColor>(),
              QColor::fromRgbF(0, 1, 0, 1));
    // Three components are not enough; the text needs the alpha value as well.
    EXPECT_FALSE(landmark->valueForString(QStringLiteral("0,1,0"), QStringLiteral("color")).isValid());

    // A flag reads as a truth: words as well as numbers.
    for (const char *no : {"false", "no", "0", "NO", ""})
        EXPECT_FALSE(landmark->valueForString(QString::fromLatin1(no), QStringLiteral("flagged")).toBool()) << no;
    // For a variant holding text, toBool() would take "no" as true. The negative words above pass
    // because valueForString has already turned them into a truth value.
    for (const char *yes : {"true", "yes", "1", "YES"})
        EXPECT_TRUE(landmark->valueForString(QString::fromLatin1(yes), QStringLiteral("flagged")).toBool()) << yes;

    OutputCapture capture;
    // The coordinate has no conversion from text. Asking for it gives an invalid value and the
    // same message as an unknown key does in the other direction.
    EXPECT_FALSE(landmark->valueForString(QStringLiteral("x"), QStringLiteral("coordinate")).isValid());
    EXPECT_TRUE(capture.standardError().contains("invalid type"));
}

TEST(TNImportLandmarkTest, archivesKeepTheCoordinateAndLeaveAbsentValuesAbsent)
{
    auto bare = TNImportLandmark::importLandmarkWithCoordinate({47.123456789, 8.987654321});
    bare->setIdentifier(QStringLiteral("TNLandmark_1"));
    bare->setCreationDate(Date(1000));
    bare->setModificationDate(Date(2000));
    auto decoded = roundTrip(bare);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->coordinate(), bare->coordinate());
    // Unset coded values come back unset, not as 0. The archive keeps the distinction that the
    // text form loses.
    EXPECT_FALSE(decoded->type().isValid());
    EXPECT_FALSE(decoded->displayZoomLevel().isValid());
    EXPECT_FALSE(decoded->qualifiedForActivities().isValid());
    EXPECT_FALSE(decoded->color().isValid());

    // This copies the pointer, not the landmark, so the setters below change the object that bare
    // points to as well. The checks against the bare state must therefore stay above this line.
    auto full = bare;
    full->setAltitude(512.25);
    full->setPerimeter(150.0);
    full->setToponym(QStringLiteral("Grindelwald"));
    full->setType(quint64(4));
    full->setDisplayZoomLevel(quint64(1));
    full->setQualifiedForActivities(quint64(16));
    full->setColor(QColor::fromRgbF(0, 0, 1, 1));
    full->setFlagged(true);
    full->setRating(3.0);
    full->setCollectionName(QStringLiteral("Huts"));
    auto back = roundTrip(full);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->altitude().toDouble(), 512.25);
    EXPECT_EQ(back->perimeter().toDouble(), 150.0);
    EXPECT_EQ(back->toponym(), QStringLiteral("Grindelwald"));
    EXPECT_EQ(back->type().toULongLong(), 4u);
    EXPECT_EQ(back->displayZoomLevel().toULongLong(), 1u);
    EXPECT_EQ(back->qualifiedForActivities().toULongLong(), 16u);
    EXPECT_EQ(back->color(), QColor::fromRgbF(0, 0, 1, 1));
    EXPECT_TRUE(back->flagged().toBool());
    EXPECT_EQ(back->rating().toDouble(), 3.0);
    EXPECT_EQ(back->collectionName(), QStringLiteral("Huts"));
}

TEST(TNImportLandmarkTest, aCopyCarriesOnlyTheBaseValues)
{
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate({47, 8});
    landmark->setTitle(QStringLiteral("Hut"));
    landmark->setToponym(QStringLiteral("Place"));
    landmark->setType(quint64(2));
    auto copy = std::dynamic_pointer_cast<TNImportLandmark>(landmark->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), QStringLiteral("Hut"));
    // The coordinate belongs to the landmark and not to the base, so the copy is left at 0,0. Code
    // that copies a landmark has to set the coordinate, toponym and type itself if it needs them.
    EXPECT_EQ(copy->coordinate(), (CLLocationCoordinate2D{0, 0}));
    EXPECT_TRUE(copy->toponym().isNull());
    EXPECT_FALSE(copy->type().isValid());
}

TEST_F(TNImportItemStoreTest, landmarksConvertAndMergeWithEveryAttribute)
{
    auto stored = storedLandmark({46.5, 7.9});
    stored->setTitle(QStringLiteral("Hut"));
    stored->setToponym(QStringLiteral("Mürren"));
    stored->setType(quint64(5));
    stored->setRating(4.0);
    // The entity holds the name of its collection as text, which the item exposes as
    // collectionName.
    stored->setCollection(QStringLiteral("Alps"));
    stored->setValueForKey(1650.0, QStringLiteral("altitude"));
    auto item = TNImportLandmark::importLandmarkWithLandmark(stored.get());
    EXPECT_EQ(item->identifier(), stored->identifier());
    EXPECT_EQ(item->toponym(), QStringLiteral("Mürren"));
    EXPECT_EQ(item->type().toULongLong(), 5u);
    EXPECT_EQ(item->collectionName(), QStringLiteral("Alps"));
    EXPECT_EQ(item->altitude().toDouble(), 1650.0);
    EXPECT_TRUE(item->isEqualToLandmark(stored.get()));

    // 0.000005 degrees is the same place, 0.00002 another one.
    item->setCoordinate({46.500005, 7.9});
    EXPECT_TRUE(item->isEqualToLandmark(stored.get()));
    item->setCoordinate({46.50002, 7.9});
    EXPECT_FALSE(item->isEqualToLandmark(stored.get()));

    // The coordinate moved to 46.50002 above is still set on the item, so the merge below carries
    // it along with these changes.
    item->setCollectionName(QStringLiteral("Huts"));
    // A null toponym clears the stored one, just as a null comment does for collections.
    item->setToponym(QString());
    item->setModificationDate(Date(700000000));
    item->mergeTo(stored.get());
    EXPECT_EQ(stored->collection(), QStringLiteral("Huts"));
    EXPECT_TRUE(stored->toponym().isNull());
    // The margin of 0.000001 is far smaller than the move of 0.00002, so the old latitude of 46.5
    // would fail here.
    EXPECT_NEAR(stored->coordinate().latitude, 46.50002, 1e-6);
    EXPECT_EQ(stored->modificationDate(), Date(700000000));
    // The same comparison failed before the merge; it holds now because the store has taken over
    // the item's values.
    EXPECT_TRUE(item->isEqualToLandmark(stored.get()));
}

} // namespace TNImportItemTests
