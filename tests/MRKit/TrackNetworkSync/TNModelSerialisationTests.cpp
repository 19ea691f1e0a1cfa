/*
 * Builds landmark and route import items by hand, runs them through TNModelSerialisation and
 * checks the result at three depths. The payload tests compare the unzipped archive with bytes
 * written out here, let a separate Python script read it, and decode it again or make it
 * undecodable. The store tests hand payloads to the asynchronous calls with a real manager and
 * check what is inserted, merged or refused. Those calls answer through handlers, so the tests
 * have to run the main loop before they look at a result. Expected bytes depend on the exact
 * fields the item helpers set, so a change to a helper changes them too.
 */
#include "TrackNetworkModel/TNStoreFixture.h"

#include "TNCollection.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNImportRoute.h"
#include "TNLandmark.h"
#include "TNModelSerialisation.h"
#include "TNRoute.h"
#include "TNTransitLocation.h"
#include "TestSupport.h"

#include "Platform/Compress/Compression.h"
#include "Platform/Foundation/ObjectGraphCoder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <atomic>

namespace TNModelSerialisationTests {

using namespace moraveltest;

using platform::Date;

// A whole number of seconds, so its double is exact: 1e9 is stored as the little-endian bytes 00
// 00 00 00 65 cd cd 41 that the byte tests expect.
const Date Created = Date::fromTimeIntervalSince1970(1e9);

platform::Location at(double latitude, double longitude, double altitude)
{
    return platform::Location({latitude, longitude}, altitude, 0, 0, std::nullopt);
}

// Both dates are equal, so the archive holds one date object and a reference to it. The latitude
// has more digits than a 32-bit float keeps, which makes the rounding visible to the tests. The
// rating stays unset on purpose: a later test expects it to come back invalid.
std::shared_ptr<TNImportLandmark> hut()
{
    auto item = TNImportLandmark::importLandmarkWithCoordinate({47.123456789, 8.5});
    item->setIdentifier(QStringLiteral("TNLandmark_1"));
    item->setCreationDate(Created);
    item->setModificationDate(Created);
    item->setTitle(QStringLiteral("Hut"));
    item->setAltitude(300);
    item->setFlagged(true);
    return item;
}

// The modification date lies 60 seconds after the creation date, and the store tests choose their
// newer dates relative to that. With no argument the course is set but empty, which is still
// encoded, unlike an absent one.
std::shared_ptr<TNImportRoute> loop(const QList<platform::Location> &course = {})
{
    auto item = std::make_shared<TNImportRoute>();
    item->setIdentifier(QStringLiteral("TNRoute_1"));
    item->setCreationDate(Created);
    item->setModificationDate(Created.addingTimeInterval(60));
    item->setTitle(QStringLiteral("Loop"));
    item->setCourseLocations(course);
    TNTransitLocationList transits;
    // One point with freehand off and one with it on, since the two are encoded differently: the
    // first writes its type as "osm", the second as "freehand", although both are made with the
    // same network type.
    for (const auto &[lat, freehand] : {std::pair{47.0, false}, std::pair{47.01, true}}) {
        auto transit = TNTransitLocation::transitLocationWithCoordinate({lat, 8.0}, TNTransitLocation::NetworkTypeOSM);
        transit->setTitle(QStringLiteral("Via"));
        transit->setFreehand(freehand);
        transits.append(transit);
    }
    item->setTransitLocations(transits);
    // An empty list is not the same as std::nullopt: the list is written as an empty array, while
    // nullopt leaves the key out of the archive.
    item->setCollections(TNImportCollectionList());
    return item;
}

// Comparisons use the unzipped archive because the same content may be compressed to different
// bytes by different zlib builds.
QByteArray archiveOf(const QByteArray &payload)
{
    return platform::Compression::gunzip(payload);
}

// What the independent Python reader makes of a payload.
QJsonObject readWithPython(const QByteArray &payload, QString *failure = nullptr)
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(payload);
    // The script opens the file by name from another process, so buffered bytes must reach it
    // before the start. The file is removed when this function returns, hence the wait for the
    // script to finish.
    file.flush();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {sourcePath(QStringLiteral("tests/MRKit/TrackNetworkSync/object_graph_reader.py")), file.fileName()});
    EXPECT_TRUE(python.waitForFinished(30000));
    if (failure)
        *failure = QString::fromUtf8(python.readAllStandardError()).trimmed();
    // Output that is not JSON gives an empty object, so a script that fails shows up in the
    // callers as missing values.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

TEST(TNModelSerialisationPayloadTest, landmarkArchiveHasTheseBytes)
{
    const QByteArray payload = TNModelSerialisation::dataFromImportLandmark(hut());
    ASSERT_TRUE(platform::Compression::isGzip(payload));
    // In a keyed object the value comes before its key, and numbers are little-endian. Padding
    // aligns a number to its own size: the date's code 0x16 sits at offset 65, so six zero bytes
    // follow before the 8-byte double at 72. The ten strings are the class name, two values
    // (identifier and title) and seven keys. fromHex skips the spaces.
    const QByteArray expected = QByteArray::fromHex(
        // Header: magic, 3.2, 3 objects (date, coordinate, landmark), no classes, 10 strings.
        "54534146 0300 0200 03000000 00000000 0a000000"
        // Keyed object, class name.
        "2b 08544e496d706f72744c616e646d61726b00"
        // "identifier"
        "08544e4c616e646d61726b5f3100 086964656e74696669657200"
        // "creationDate": a date padded to offset 72 (object 0).
        "16 000000000000 0000000065cdcd41 086372656174696f6e4461746500"
        // "modificationDate": the same date, a one-byte object reference.
        "0200 086d6f64696669636174696f6e4461746500"
        // "title"
        "0848757400 087469746c6500"
        // "coordinate": two 32-bit floats from offset 128.
        "2f 00 6b7e3c4200000841 08636f6f7264696e61746500"
        // "altitude" 300: a 16-bit integer padded to an even offset.
        "10 00 2c01 08616c74697475646500"
        // "flagged" yes, then the end marker.
        "0d 08666c616767656400 00");
    // Compared as spaced hex so that a failure prints the differing bytes readably.
    EXPECT_EQ(archiveOf(payload).toHex(' '), expected.toHex(' '));
}

// A string entering the string table (code 8) and a one-byte reference to one.
QByteArray newString(const char *text)
{
    // QByteArray(text) stops at the terminating zero and leaves it out, so the zero the format
    // needs is appended separately.
    return QByteArray(1, '\x08') + QByteArray(text) + QByteArray(1, '\0');
}

QByteArray stringRef(int index)
{
    // The index counts strings from 0 in the order they first appear, and must fit in one byte.
    return QByteArray::fromHex("05") + QByteArray(1, char(index));
}

TEST(TNModelSerialisationPayloadTest, routeArchiveHasTheseBytes)
{
    auto item = loop();
    // These setters reduce the route to what is spelled out below: equal dates turn the second
    // into a reference, and the cleared fields write no key. The second point moves from 47.01 to
    // 47.5 because 47.5 has an exact 32-bit form, 00 00 3e 42.
    item->setModificationDate(Created);
    item->setTitle(QString());
    item->setQualifiedForActivities(QVariant());
    item->setActivityType(QVariant());
    item->setCollections(std::nullopt);
    item->transitLocations()->at(1)->setCoordinate({47.5, 8.0});
    // String indexes used further down: 0 TNImportRoute, 1 TNRoute_1, 2 identifier, 3
    // creationDate, 4 modificationDate, 5 courseLocations, 6 TNTransitLocation, 7 Via, 8 title, 9
    // coordinate, 10 freehand, 11 osm, 12 type, 13 transitLocations. The eight objects are the
    // route, the date, the course string, the array, and two points with a coordinate each. Adding
    // a string early shifts the later indexes and the padding.
    const QByteArray expected =
        // Header: 8 objects, 14 strings.
        QByteArray::fromHex("54534146 0300 0200 08000000 00000000 0e000000") + QByteArray::fromHex("2b")
        + newString("TNImportRoute") + newString("TNRoute_1") + newString("identifier")
        + QByteArray::fromHex("16 00000000 0000000065cdcd41") + newString("creationDate")
        + QByteArray::fromHex("0200") + newString("modificationDate")
        // The empty course: an empty mutable string.
        + QByteArray::fromHex("1700") + newString("courseLocations")
        // Two transit locations in an array padded to offset 128.
        + QByteArray::fromHex("0a 0000 02000000")
        + QByteArray::fromHex("2b") + newString("TNTransitLocation") + newString("Via") + newString("title")
        + QByteArray::fromHex("2f 000000 00003c42 00000041") + newString("coordinate")
        + QByteArray::fromHex("0e") + newString("freehand") + newString("osm") + newString("type") + QByteArray::fromHex("00")
        // The second one names class, title and keys by reference; its type "freehand" is the
        // string of the key "freehand".
        + QByteArray::fromHex("2b") + stringRef(6) + stringRef(7) + stringRef(8)
        + QByteArray::fromHex("2f 00 00003e42 00000041") + stringRef(9) + QByteArray::fromHex("0d") + stringRef(10)
        + stringRef(10) + stringRef(12) + QByteArray::fromHex("00")
        + newString("transitLocations") + QByteArray::fromHex("00");
    EXPECT_EQ(archiveOf(TNModelSerialisation::dataFromImportRoute(item)).toHex(' '), expected.toHex(' '));
}

// Encoding and decoding with the same coder would hide a mistake made in both directions; a reader
// that shares no code with it does not.
TEST(TNModelSerialisationPayloadTest, anIndependentReaderReadsOurPayloads)
{
    const QJsonObject landmark = readWithPython(TNModelSerialisation::dataFromImportLandmark(hut()));
    const QJsonObject root = landmark.value(QStringLiteral("root")).toObject();
    EXPECT_EQ(root.value(QStringLiteral("$class")).toString(), QStringLiteral("TNImportLandmark"));
    EXPECT_EQ(root.value(QStringLiteral("identifier")).toString(), QStringLiteral("TNLandmark_1"));
    // The second date is stored only as a reference, so equality here shows that the reference
    // resolves to the first one. The next check pins the value itself.
    EXPECT_EQ(root.value(QStringLiteral("modificationDate")), root.value(QStringLiteral("creationDate")));
    EXPECT_EQ(root.value(QStringLiteral("creationDate")).toObject().value(QStringLiteral("$date")).toDouble(), 1e9);
    const auto coordinate = root.value(QStringLiteral("coordinate")).toObject().value(QStringLiteral("$coordinate")).toArray();
    // Widening a float to double is exact, so this can be compared without a tolerance.
    EXPECT_EQ(coordinate.at(0).toDouble(), double(47.123456789f));
    EXPECT_EQ(root.value(QStringLiteral("altitude")).toInt(), 300);
    EXPECT_EQ(root.value(QStringLiteral("flagged")), QJsonValue(true));
    EXPECT_EQ(landmark.value(QStringLiteral("header")).toObject().value(QStringLiteral("strings")).toInt(), 10);

    const QList<platform::Location> course{at(47.0, 8.0, 500.25), at(47.001, 8.002, 501.0)};
    const QJsonObject route = readWithPython(TNModelSerialisation::dataFromImportRoute(loop(course))).value(QStringLiteral("root")).toObject();
    EXPECT_EQ(route.value(QStringLiteral("$class")).toString(), QStringLiteral("TNImportRoute"));
    EXPECT_EQ(route.value(QStringLiteral("courseLocations")).toObject().value(QStringLiteral("$mutable")).toString(),
              TNImportRoute::encodedCourseLocations(course));
    const auto transits = route.value(QStringLiteral("transitLocations")).toArray();
    ASSERT_EQ(transits.size(), 2);
    EXPECT_EQ(transits.at(1).toObject().value(QStringLiteral("$class")).toString(), QStringLiteral("TNTransitLocation"));
    EXPECT_EQ(transits.at(1).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Via"));
    EXPECT_EQ(transits.at(1).toObject().value(QStringLiteral("freehand")), QJsonValue(true));
    EXPECT_TRUE(route.value(QStringLiteral("collections")).toArray().isEmpty());
}

// The round trip through the decoder, with optional fields both set and unset: an unset one must
// come back invalid and not as zero or false.
TEST(TNModelSerialisationPayloadTest, itemsComeBackWithTheirValues)
{
    const auto landmark = TNModelSerialisation::importLandmarkFromData(TNModelSerialisation::dataFromImportLandmark(hut()));
    ASSERT_TRUE(landmark);
    EXPECT_EQ(landmark->identifier(), QStringLiteral("TNLandmark_1"));
    EXPECT_EQ(landmark->modificationDate(), Created);
    EXPECT_EQ(landmark->coordinate().latitude, double(47.123456789f)) << "the nearest 32-bit float";
    EXPECT_EQ(landmark->altitude().toInt(), 300);
    EXPECT_EQ(landmark->flagged(), QVariant(true));
    EXPECT_FALSE(landmark->rating().isValid());

    auto item = loop({at(47.0, 8.0, 500.25), at(47.001, 8.002, 501.0)});
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(QStringLiteral("TNCollection_hills"));
    collection->setCreationDate(Created);
    collection->setModificationDate(Created);
    collection->setIsDynamic(true);
    // A predicate has no plain value to compare, so the decoded one is checked below through its
    // format string.
    collection->setPredicate(platform::Predicate::withFormat(QStringLiteral("title == \"Loop\"")));
    item->setCollections(TNImportCollectionList{collection});
    item->setRoundTrip(true);
    const auto route = TNModelSerialisation::importRouteFromData(TNModelSerialisation::dataFromImportRoute(item));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->modificationDate(), Created.addingTimeInterval(60));
    ASSERT_TRUE(route->courseLocations());
    ASSERT_EQ(route->courseLocations()->size(), 2);
    EXPECT_NEAR(route->courseLocations()->at(1).altitude(), 501.0, 0.01);
    ASSERT_TRUE(route->transitLocations());
    EXPECT_TRUE(route->transitLocations()->at(1)->isFreehand());
    EXPECT_EQ(route->roundTrip(), QVariant(true));
    ASSERT_TRUE(route->collections());
    ASSERT_EQ(route->collections()->size(), 1);
    ASSERT_TRUE(route->collections()->at(0)->predicate());
    EXPECT_EQ(route->collections()->at(0)->predicate()->predicateFormat(), collection->predicate()->predicateFormat());
}

TEST(TNModelSerialisationPayloadTest, undecodablePayloadsGiveNothing)
{
    const QByteArray good = archiveOf(TNModelSerialisation::dataFromImportLandmark(hut()));
    QByteArray version4 = good;
    // Byte 4 is the low byte of the major version, right after the four magic bytes: 3.2 becomes
    // 4.2.
    version4[4] = 4;
    QByteArray unknownCode = good;
    // Byte 20 is the first after the header and holds the root object's type code, 0x2b (43).
    unknownCode[20] = char(48);
    const QByteArray gzipped = TNModelSerialisation::dataFromImportLandmark(hut());
    // Where the cuts fall: 7 bytes end inside the version numbers, which run to byte 8. Dropping 3
    // archive bytes takes the last letter and the zero of "flagged" and the end marker. Dropping 6
    // gzip bytes leaves the compressed data whole and damages only the 8-byte trailer with
    // checksum and length.
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"7 bytes", good.left(7)},
        {"another magic", QByteArray("XXXX") + good.mid(4)},
        {"version 4", version4},
        {"unknown type code", unknownCode},
        {"archive cut short", good.left(good.size() - 3)},
        {"gzip stream cut short", gzipped.left(gzipped.size() - 6)},
        // 17 MiB of zeros compress to a few kilobytes.
        {"gzip bomb", platform::Compression::gzip(QByteArray(17 * 1024 * 1024, '\0'))},
        {"a route where a landmark is expected", TNModelSerialisation::dataFromImportRoute(loop())},
    };
    for (const auto &entry : cases)
        EXPECT_FALSE(TNModelSerialisation::importLandmarkFromData(entry.data)) << entry.name;
    EXPECT_TRUE(TNModelSerialisation::importLandmarkFromData(good)) << "a payload that is no gzip is read as it stands";
    EXPECT_FALSE(TNModelSerialisation::importRouteFromData(gzipped)) << "a landmark where a route is expected";
}

// ---- Applying payloads to a real store ----

class TNModelSerialisationStoreTest : public TNStoreFixture
{
protected:
    // Turns the asynchronous call into a synchronous one. The counter and the result are plain
    // locals captured by reference, so the handler has to run on the main thread and not after
    // this function returns.
    std::pair<std::shared_ptr<TNLandmark>, platform::Error> applyLandmark(const QByteArray &data)
    {
        int calls = 0;
        std::pair<std::shared_ptr<TNLandmark>, platform::Error> result;
        TNModelSerialisation::landmarkFromData(data, QStringLiteral("Hut"), std::nullopt, manager,
                                               [&](const std::shared_ptr<TNLandmark> &landmark, const platform::Error &error) {
                                                   ++calls;
                                                   result = {landmark, error};
                                               });
        EXPECT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
        // The loop runs on after the first answer so that a second one would be counted: the
        // handler must be called exactly once, on success and on failure alike.
        runMainLoopFor(20);
        EXPECT_EQ(calls, 1);
        return result;
    }

    // The same pattern for routes. The title is a parameter because it ends up in the error's user
    // info, where a test looks for it.
    std::pair<std::shared_ptr<TNRoute>, platform::Error> applyRoute(const QByteArray &data, const QString &title = QStringLiteral("Loop"))
    {
        int calls = 0;
        std::pair<std::shared_ptr<TNRoute>, platform::Error> result;
        TNModelSerialisation::routeFromData(data, title, std::nullopt, manager,
                                            [&](const std::shared_ptr<TNRoute> &route, const platform::Error &error) {
                                                ++calls;
                                                result = {route, error};
                                            });
        EXPECT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
        runMainLoopFor(20);
        EXPECT_EQ(calls, 1);
        return result;
    }
};

// Starts from live store objects instead of import items, and decodes the data again to check that
// identifier and title survived.
TEST_F(TNModelSerialisationStoreTest, modelObjectsAreEncodedOnThePrivateQueue)
{
    const auto landmark = manager->addLandmarkAtCoordinate({47.2, 8.1});
    landmark->setTitle(QStringLiteral("Spring"));
    const auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Loop"));
    QByteArray landmarkData, routeData;
    // The handlers run on the private queue: the count they raise last is what tells the main
    // thread that the data they wrote before it can be read.
    std::atomic<int> calls = 0;
    // Starts true and is only ever cleared, so a single handler on the wrong queue is enough to
    // fail the check.
    std::atomic<bool> onPrivateQueue = true;
    // Makes one handler for each target buffer. The pointer is captured by value because this
    // lambda's parameter is gone by the time the inner handler runs; the locals of the test
    // outlive both calls, as the test waits for them.
    const auto handler = [&](QByteArray *into) {
        return [&, into](const QByteArray &data, const platform::Error &error) {
            if (!TNModelSerialisation::dispatchQueue()->isCurrentDispatchQueue())
                onPrivateQueue = false;
            EXPECT_TRUE(error.isNull());
            *into = data;
            ++calls;
        };
    };
    TNModelSerialisation::dataForLandmark(landmark, handler(&landmarkData));
    TNModelSerialisation::dataForRoute(route, handler(&routeData));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls == 2; }));
    EXPECT_TRUE(onPrivateQueue);
    const auto landmarkItem = TNModelSerialisation::importLandmarkFromData(landmarkData);
    ASSERT_TRUE(landmarkItem);
    EXPECT_EQ(landmarkItem->identifier(), landmark->identifier());
    EXPECT_EQ(landmarkItem->title(), QStringLiteral("Spring"));
    const auto routeItem = TNModelSerialisation::importRouteFromData(routeData);
    ASSERT_TRUE(routeItem);
    EXPECT_EQ(routeItem->identifier(), route->identifier());
    EXPECT_EQ(routeItem->title(), QStringLiteral("Loop"));
}

// The same item is changed and applied three times: inserted, then offered with an equal date,
// then with a date one second later. Only the modification date decides whether the new title is
// taken over.
TEST_F(TNModelSerialisationStoreTest, aLandmarkIsInsertedThenMergedOnlyWhenStrictlyNewer)
{
    auto item = hut();
    auto [landmark, error] = applyLandmark(TNModelSerialisation::dataFromImportLandmark(item));
    ASSERT_TRUE(landmark) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(landmark->identifier(), QStringLiteral("TNLandmark_1"));
    EXPECT_EQ(landmark->title(), QStringLiteral("Hut"));
    EXPECT_EQ(landmark->creationDate(), Created);

    item->setTitle(QStringLiteral("Same date"));
    auto same = applyLandmark(TNModelSerialisation::dataFromImportLandmark(item));
    // An ignored payload is not an error: the caller still gets the existing landmark.
    EXPECT_EQ(same.first, landmark);
    EXPECT_EQ(landmark->title(), QStringLiteral("Hut")) << "an equal date changes nothing";

    item->setTitle(QStringLiteral("One second newer"));
    item->setModificationDate(Created.addingTimeInterval(1));
    applyLandmark(TNModelSerialisation::dataFromImportLandmark(item));
    // Read through the pointer from the first call, so the merge has to update the existing object
    // and not replace it.
    EXPECT_EQ(landmark->title(), QStringLiteral("One second newer"));
}

TEST_F(TNModelSerialisationStoreTest, aTakenPlaceNamesItsOccupant)
{
    // The payload carries the latitude as a 32-bit float, about 47.123455 and not 47.123456789.
    // That small difference still counts as the same place.
    const auto occupant = manager->addLandmarkAtCoordinate({47.123456789, 8.5});
    ASSERT_TRUE(occupant);
    auto [landmark, error] = applyLandmark(TNModelSerialisation::dataFromImportLandmark(hut()));
    EXPECT_FALSE(landmark);
    EXPECT_EQ(error.domain(), TNModelSerialisation::errorDomain());
    EXPECT_EQ(error.code(), TNModelSerialisation::LandmarkPlaceTakenError);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("cannot add landmark to location"));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("a landmark is already existing at the given location"));
    // The occupant travels in the user info as a generic object pointer. The dynamic cast gives
    // null for another type, which then fails the comparison.
    EXPECT_EQ(std::dynamic_pointer_cast<TNLandmark>(error.userInfo().value(QStringLiteral("landmark")).value<platform::ObjectPtr>()), occupant);
    // The tolerance covers the float rounding: 47.123455 is about 0.00006 away from 47.1234,
    // within 0.0001.
    EXPECT_NEAR(error.userInfo().value(QStringLiteral("coordinate")).value<CLLocationCoordinate2D>().latitude, 47.1234, 1e-4);
}

// Two stages of failure share one error code and are told apart by reason and user info. A payload
// that decodes but has no identifier carries its decoded item along; one that does not decode has
// none to carry.
TEST_F(TNModelSerialisationStoreTest, payloadsWithoutIdentifierOrContentFailWithTheirReasons)
{
    auto nameless = hut();
    nameless->setIdentifier(QString());
    auto landmark = applyLandmark(TNModelSerialisation::dataFromImportLandmark(nameless));
    EXPECT_EQ(landmark.second.code(), TNModelSerialisation::ImportInvalidError);
    EXPECT_EQ(landmark.second.localizedDescription(), QStringLiteral("cannot import remote landmark"));
    EXPECT_EQ(landmark.second.localizedFailureReason(), QStringLiteral("identifier is invalid"));
    EXPECT_TRUE(landmark.second.userInfo().contains(QStringLiteral("decodeLandmark")));

    auto garbage = applyLandmark(QByteArray("garbage"));
    EXPECT_EQ(garbage.second.code(), TNModelSerialisation::ImportInvalidError);
    EXPECT_FALSE(garbage.second.userInfo().contains(QStringLiteral("decodeLandmark"))) << "an absent entry is left out";

    auto route = applyRoute(QByteArray("garbage"), QStringLiteral("Sunday"));
    EXPECT_FALSE(route.first);
    EXPECT_EQ(route.second.code(), TNModelSerialisation::ImportInvalidError);
    EXPECT_EQ(route.second.localizedDescription(), QStringLiteral("cannot import remote route"));
    // The reason names the first thing found unusable: here the decoded route itself, in the
    // nameless case above the identifier.
    EXPECT_EQ(route.second.localizedFailureReason(), QStringLiteral("decodeRoute is invalid"));
    EXPECT_EQ(route.second.userInfo().value(QStringLiteral("title")), QVariant(QStringLiteral("Sunday")));
}

// A failed route import is not free of effects: the error is reported for the route, yet its
// collection is already in the store. Callers cannot take an error to mean that nothing changed.
TEST_F(TNModelSerialisationStoreTest, aRouteWithoutIdentifierStillBringsItsCollections)
{
    auto item = loop();
    item->setIdentifier(QString());
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(QStringLiteral("TNCollection_hills"));
    collection->setTitle(QStringLiteral("Hills"));
    collection->setCreationDate(Created);
    collection->setModificationDate(Created);
    item->setCollections(TNImportCollectionList{collection});
    auto [route, error] = applyRoute(TNModelSerialisation::dataFromImportRoute(item));
    EXPECT_FALSE(route);
    EXPECT_EQ(error.code(), TNModelSerialisation::ImportInvalidError);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("identifier is invalid"));
    const auto made = manager->collectionWithIdentifier(QStringLiteral("TNCollection_hills"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Hills"));
}

// Dates in play: the stored route has Created + 60 seconds, the changed payload Created + 120, so
// only the editing flag can hold the merge back.
TEST_F(TNModelSerialisationStoreTest, aRouteIsInsertedMergedWhenNewerAndLeftAloneWhileEdited)
{
    auto item = loop({at(47.0, 8.0, 500), at(47.001, 8.002, 501)});
    auto [route, error] = applyRoute(TNModelSerialisation::dataFromImportRoute(item));
    ASSERT_TRUE(route) << error.localizedDescription().toStdString();
    EXPECT_EQ(route->identifier(), QStringLiteral("TNRoute_1"));
    EXPECT_EQ(route->title(), QStringLiteral("Loop"));

    item->setTitle(QStringLiteral("Newer"));
    item->setModificationDate(Created.addingTimeInterval(120));
    route->setEditing(true);
    applyRoute(TNModelSerialisation::dataFromImportRoute(item));
    EXPECT_EQ(route->title(), QStringLiteral("Loop")) << "a route under edit is never changed";
    route->setEditing(false);
    // The identical payload is applied again and now succeeds, so the attempt refused during
    // editing must not have moved the stored modification date forward. Otherwise the dates would
    // be equal and the change lost.
    auto merged = applyRoute(TNModelSerialisation::dataFromImportRoute(item));
    EXPECT_EQ(merged.first, route);
    EXPECT_EQ(route->title(), QStringLiteral("Newer"));
}

} // namespace TNModelSerialisationTests
