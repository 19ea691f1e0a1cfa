/*
 * Checks how a route is stored, rebuilt and let go: as a keyed archive, as a dictionary whose ids
 * are looked up in a mapping, through its initialisers, and on dispose. Archives come either from
 * the archiver itself, for round trips and the keys written, or from JSON descriptions that a
 * Python script turns into archives, for older versions, damaged values and chains that do not
 * fit. Decoding ends in a route, or in null with a filled error. The network fixture supplies way
 * points by name, and the small route S - X - E is the common subject.
 */
#include "MRRoute.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MRRouteArchiveTestsFile {

using routetest::RouteNetwork;

// A route archive written by plistlib from RouteArchiveFixture.py's JSON description.
QByteArray routeFixture(const QString &json)
{
    // The script named here understands the short route description with "wayPoints", "sections",
    // "start" and "end". The test for damaged archives also calls the helper without a script,
    // with a description that spells out the classes itself.
    return modeltest::pythonArchive(json, QStringLiteral("Model/RouteArchiveFixture.py"));
}

// Way points 0..4 along a line eastwards, for the fixture's "wayPoints".
const QString FiveWayPoints = QStringLiteral(R"("wayPoints": [[10.0, 50.0], [10.01, 50.0], [10.02, 50.0], [10.03, 50.0], [10.04, 50.0]])");

// The keys the root object of an archive holds, with their stored values (references as
// PropertyListUid, scalars as they stand).
QVariantMap rootRecord(const QByteArray &archive)
{
    // Reads the archive as a plain property list, without decoding any object. The "root" entry of
    // $top holds a uid, and that uid is the index of the root object's record in $objects. Nothing
    // is checked on the way, so an archive of another shape shows up in the expectations of the
    // caller.
    const QVariantMap plist = platform::PropertyList::read(archive).toMap();
    const QVariantList objects = plist.value(QStringLiteral("$objects")).toList();
    const auto root = plist.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")).value<platform::PropertyListUid>();
    return objects.value(qsizetype(root.value)).toMap();
}

bool isNilReference(const QVariant &value)
{
    // Entry 0 of $objects is the archive's nil, so a reference to 0 is a nil that was written. A
    // key that is absent gives an invalid QVariant, which cannot be converted, and the answer is
    // false. Where a test must tell an absent key from a stored object, it has to use contains()
    // as well.
    return value.canConvert<platform::PropertyListUid>() && value.value<platform::PropertyListUid>().value == 0;
}

// A network S - X - E with a route over it.
struct TwoSectionRoute
{
    TwoSectionRoute()
    {
        // S and X differ in longitude only, X and E in latitude only, so the route turns at X.
        network.add(QStringLiteral("S"), 10.0, 50.0);
        network.add(QStringLiteral("X"), 10.01, 50.0);
        network.add(QStringLiteral("E"), 10.01, 50.01);
        // The order of the names is the order of the walk. It gives two sections, S - X and then X
        // - E, and the tests below count on that order when they use at(0) and at(1).
        route = network.route({QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("E")});
    }

    // The network holds the sections besides the route, so a section outlives the route's
    // reference to it until network.sections is cleared as well.
    RouteNetwork network;
    MRRoutePtr route;
};

// ---- Keyed archive ----

TEST(MRRouteArchive, RoundTripGivesIdenticalBytes)
{
    TwoSectionRoute f;
    // The values differ from those of a new route, for example 3 runs against 0 and a speed of 2.5
    // against 3.33, so a value that gets lost on the way cannot pass by being the default.
    f.route->setName(QStringLiteral("Loop"));
    f.route->setRuns(3);
    f.route->setSpeed(2.5);
    f.route->setDate(platform::Date(600000000.0));
    f.route->setActivityIdentifier(QStringLiteral("activity-1"));
    f.route->setIdentifier(QStringLiteral("route-1"));
    // Read after the last setter, so that it is the date the archive gets even if a setter moves
    // it.
    const platform::Date modified = f.route->lastModifiedDate();

    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(f.route, &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    auto decoded = modeltest::decode<MRRoute>(data, &error);
    ASSERT_NE(decoded, nullptr) << error.description().toStdString();

    EXPECT_EQ(decoded->name(), QStringLiteral("Loop"));
    EXPECT_EQ(decoded->runs(), 3u);
    EXPECT_EQ(decoded->speed(), 2.5);
    EXPECT_EQ(decoded->date(), platform::Date(600000000.0));
    EXPECT_EQ(decoded->lastModifiedDate(), modified);
    EXPECT_EQ(decoded->activityIdentifier(), QStringLiteral("activity-1"));
    EXPECT_EQ(decoded->identifier(), QStringLiteral("route-1"));
    EXPECT_EQ(RouteNetwork::walk(*decoded), (QStringList{"S", "X", "E"}));
    // The archive's shared objects come back shared: the ends are the sections' way points.
    EXPECT_EQ(decoded->startWayPoint(), decoded->sections().first()->startWayPoint());
    EXPECT_EQ(decoded->endWayPoint(), decoded->sections().last()->endWayPoint());
    EXPECT_TRUE(decoded->validateForConsistency());
    EXPECT_EQ(decoded->modelController(), nullptr);

    // Archiving the decoded route once more has to give the same bytes. This also covers what the
    // getters above cannot show, such as the order of the objects in the archive and which of them
    // are shared.
    EXPECT_EQ(platform::KeyedArchiver::archivedData(decoded), data);
}

TEST(MRRouteArchive, WrittenKeys)
{
    // A new route: no sections, no name, no speed, no identifier read yet, no activity.
    auto empty = std::make_shared<MRRoute>();
    // The archive has to be made before anything reads the identifier. The getter generates one
    // and stores it, and the key would then no longer be nil, as the end of this test shows.
    const QVariantMap emptyRecord = rootRecord(platform::KeyedArchiver::archivedData(empty));
    EXPECT_EQ(emptyRecord.value(QStringLiteral("MRRoute_version")).toLongLong(), 8);
    EXPECT_TRUE(isNilReference(emptyRecord.value(QStringLiteral("routeSectionsPath"))));
    EXPECT_TRUE(isNilReference(emptyRecord.value(QStringLiteral("startWayPoint"))));
    EXPECT_TRUE(isNilReference(emptyRecord.value(QStringLiteral("name"))));
    EXPECT_TRUE(isNilReference(emptyRecord.value(QStringLiteral("identifier"))));
    EXPECT_EQ(emptyRecord.value(QStringLiteral("speed")).toDouble(), 3.33);
    EXPECT_EQ(emptyRecord.value(QStringLiteral("runs")).toLongLong(), 0);
    // With no activity the key is left out altogether, while a missing name or identifier is
    // written as a reference to nil. Code that looks at the record has to expect both forms.
    EXPECT_FALSE(emptyRecord.contains(QStringLiteral("activityIdentifier")));
    EXPECT_FALSE(isNilReference(emptyRecord.value(QStringLiteral("date"))));
    EXPECT_FALSE(isNilReference(emptyRecord.value(QStringLiteral("lastModifiedDate"))));

    // A speed of 0 is written as the default and read back stored.
    auto decoded = modeltest::decode<MRRoute>(platform::KeyedArchiver::archivedData(empty));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->speed(), 3.33);
    EXPECT_TRUE(decoded->sections().isEmpty());
    EXPECT_EQ(decoded->startWayPoint(), nullptr);

    // Once read, the identifier is stored and written.
    const QString identifier = empty->identifier();
    EXPECT_FALSE(isNilReference(rootRecord(platform::KeyedArchiver::archivedData(empty)).value(QStringLiteral("identifier"))));
    EXPECT_EQ(modeltest::decode<MRRoute>(platform::KeyedArchiver::archivedData(empty))->identifier(), identifier);
}

TEST(MRRouteArchive, OlderVersionsWrittenByPlistlib)
{
    // Taken before anything is decoded, so a date that is filled in with the present cannot lie
    // before it. The checks at the end need only this lower bound and no fixed clock.
    const double before = platform::Date::now().timeIntervalSinceReferenceDate();
    // One archive per case. "values" and "omit" are pieces of JSON pasted into the description,
    // keepsIdentifier tells whether the stored id has to survive, and modifiedIsDate whether the
    // modification date has to fall back to the route's own date.
    struct Case
    {
        const char *name;
        int version;
        QString values;
        QString omit;
        bool keepsIdentifier;
        bool modifiedIsDate;
    };
    const QList<Case> cases{
        // Version 5 knows no identifier: an entry is not read, one is generated on first use.
        {"v5", 5, R"("identifier": "old-id", "lastModifiedDate": {"$date": 7000.0})", "", false, false},
        {"v5 without modification date", 5, "", R"("lastModifiedDate")", false, true},
        {"v0 without version key", 0, R"("identifier": "old-id")", R"("lastModifiedDate")", false, true},
        {"v6", 6, R"("identifier": "old-id", "lastModifiedDate": {"$date": 7000.0})", "", true, false},
        {"v8 with activity", 8, R"("identifier": "old-id", "activityIdentifier": "act", "lastModifiedDate": {"$date": 7000.0})", "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first arg() puts the version in %1, the second fills %2 to %5 in one pass. The comma
        // in %3 is left out when a case has no values of its own: "v5 without modification date"
        // would otherwise end its "values" object with a comma, which is not valid JSON.
        const QString json = QStringLiteral(
                                 R"({"version": %1, %2, "sections": [[0, 1], [1, 2]], "start": 0, "end": 2, "values": {"name": "Old", "runs": 4, "speed": 2.0, "date": {"$date": 5000.0} %3 %4}, "omit": [%5]})")
                                 .arg(c.version)
                                 .arg(FiveWayPoints, c.values.isEmpty() ? QString() : QStringLiteral(","), c.values, c.omit);
        platform::Error error;
        auto route = modeltest::decode<MRRoute>(routeFixture(json), &error);
        ASSERT_NE(route, nullptr) << error.description().toStdString();
        EXPECT_EQ(route->name(), QStringLiteral("Old"));
        EXPECT_EQ(route->runs(), 4u);
        EXPECT_EQ(route->speed(), 2.0);
        EXPECT_EQ(route->date(), platform::Date(5000.0));
        // A stored modification date comes back as 7000.0. Where it was omitted, the route's date
        // of 5000.0 takes its place.
        EXPECT_EQ(route->lastModifiedDate(), c.modifiedIsDate ? platform::Date(5000.0) : platform::Date(7000.0));
        if (c.keepsIdentifier) {
            EXPECT_EQ(route->identifier(), QStringLiteral("old-id"));
        } else {
            // The stored "old-id" must not come through here. The second read has to give the same
            // text as the first, which shows that the generated identifier is kept and not made
            // anew on each call.
            const QString generated = route->identifier();
            EXPECT_TRUE(generated.startsWith(QStringLiteral("MRRoute_"))) << generated.toStdString();
            EXPECT_EQ(route->identifier(), generated);
        }
        // Only the version 8 case stores an activity. For the others a null and an empty string
        // would both pass, as Qt compares them as equal.
        EXPECT_EQ(route->activityIdentifier(), c.version == 8 ? QStringLiteral("act") : QString());
        EXPECT_EQ(route->sectionsCount(), 2u);
        EXPECT_EQ(route->startWayPoint()->longitude(), 10.0);
        // Sections 0-1 and 1-2 lead from way point 0 to way point 2, which lies at 10.02.
        EXPECT_EQ(route->endWayPoint()->longitude(), 10.02);
        // Compares pointers: the end has to be the very way point of the last section and not an
        // equal copy.
        EXPECT_EQ(route->endWayPoint(), route->sections().last()->endWayPoint());
        EXPECT_TRUE(route->validateForConsistency());
    }

    // Without a date the route's date derives: the first track point has no time, so now.
    auto undated = modeltest::decode<MRRoute>(routeFixture(
        QStringLiteral(R"({"version": 5, %1, "sections": [[0, 1]], "start": 0, "end": 1, "omit": ["date", "lastModifiedDate"]})")
            .arg(FiveWayPoints)));
    ASSERT_NE(undated, nullptr);
    // Both dates are omitted, so neither can lend its value to the other, and each has to lie at
    // or after the moment taken at the top.
    EXPECT_GE(undated->date().timeIntervalSinceReferenceDate(), before);
    EXPECT_GE(undated->lastModifiedDate().timeIntervalSinceReferenceDate(), before);
}

TEST(MRRouteArchive, UnreadableSpeedLeavesTheSpeedUnset)
{
    auto route = modeltest::decode<MRRoute>(routeFixture(
        QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "start": 0, "end": 1, "values": {"speed": "fast", "runs": 2}})")
            .arg(FiveWayPoints)));
    ASSERT_NE(route, nullptr);
    // Text under "speed" does not make the archive unreadable. The route then has the speed of a
    // new one, and the runs stored beside it still arrive. The values in the next test, in
    // contrast, make decoding fail as a whole.
    EXPECT_EQ(route->speed(), 3.33);
    EXPECT_EQ(route->runs(), 2u);
}

TEST(MRRouteArchive, DamagedArchivesAreDocumentErrors)
{
    // Each case puts one value of the wrong kind under a key. Where the short form would fill that
    // key, the entry is left out or null: the first case has no "start", the last has a null
    // "path", so the wrong value is the one under the key.
    const struct
    {
        const char *name;
        QString json;
    } cases[] = {
        {"text as start way point",
         QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "end": 1, "values": {"startWayPoint": "W"}})")},
        {"number as name", QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "start": 0, "end": 1, "values": {"name": 12}})")},
        {"date as identifier",
         QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "start": 0, "end": 1, "values": {"identifier": {"$date": 1.0}}})")},
        {"text as date", QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "start": 0, "end": 1, "values": {"date": "today"}})")},
        {"negative runs", QStringLiteral(R"({"version": 8, %1, "sections": [[0, 1]], "start": 0, "end": 1, "values": {"runs": -1}})")},
        {"text as sections", QStringLiteral(R"({"version": 8, %1, "path": null, "start": 0, "values": {"routeSectionsPath": "S"}})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new error for each case, so that one left over from an earlier case cannot satisfy the
        // check.
        platform::Error error;
        EXPECT_EQ(modeltest::decode<MRRoute>(routeFixture(c.json.arg(FiveWayPoints)), &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }

    // A way point where a section belongs: the class is not accepted for the key.
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(modeltest::geoPoint(10, 50));
    // Spelled out object by object, with each "$classes" list running from the class itself up to
    // NSObject. The way point carries its versions and its position, so what is wrong is its place
    // in "routeSectionsPath" and not its content.
    const QString wayPointArray = QStringLiteral(
        R"({"$classes": ["MRRoute", "MRMapModelObject", "HVObservableObject", "NSObject"], "MRRoute_version": 8, "routeSectionsPath": [{"$classes": ["MRWayPoint", "MRTrackPoint", "HVObservableObject", "NSObject"], "MRWayPoint_version": 3, "MRTrackPoint_version": 8, "lat": 50.0, "lon": 10.0}]})");
    platform::Error error;
    EXPECT_EQ(modeltest::decode<MRRoute>(modeltest::pythonArchive(wayPointArray), &error), nullptr);
    EXPECT_FALSE(error.isNull());

    // Cut-off bytes.
    TwoSectionRoute f;
    const QByteArray data = platform::KeyedArchiver::archivedData(f.route);
    platform::Error cutError;
    // The first half of a good archive, so the failure comes from the bytes and not from a stored
    // value. The caller sees the same outcome: null and a filled error.
    EXPECT_EQ(modeltest::decode<MRRoute>(data.left(data.size() / 2), &cutError), nullptr);
    EXPECT_FALSE(cutError.isNull());
}

TEST(MRRouteArchive, ChainsThatDoNotFitAreRepaired)
{
    // Way points 0..4 along a line; sections 0-1, 1-2, 2-3 and 3-4.
    const QString sections = QStringLiteral(R"("sections": [[0, 1], [1, 2], [2, 3], [3, 4]])");
    // "path" picks entries of the sections list, while "start" and "end" are numbers of way
    // points. In "gap in the chain" the path [0, 1, 3] gives sections 0-1, 1-2 and 3-4. The walk
    // reaches way point 2, which section 3-4 does not have, so it stops there and the stored end
    // of 4 gives way to 2.
    const struct
    {
        const char *name;
        QString description;
        // The way points expected after the repair, start first. In "start at the junction" the
        // stored start 1 lies on both sections, but going from 1 over section 0-1 leads to 0,
        // where section 1-2 cannot follow. The start therefore becomes 0 and the walk is 0, 1, 2.
        QStringList walk;
    } cases[] = {
        {"wrong end", QStringLiteral(R"("path": [0, 1], "start": 0, "end": 4)"), {"0", "1", "2"}},
        {"no end", QStringLiteral(R"("path": [0, 1], "start": 0)"), {"0", "1", "2"}},
        {"start off the first section", QStringLiteral(R"("path": [1, 2], "start": 0, "end": 3)"), {"1", "2", "3"}},
        {"start at the junction", QStringLiteral(R"("path": [0, 1], "start": 1, "end": 2)"), {"0", "1", "2"}},
        {"no start", QStringLiteral(R"("path": [0, 1, 2], "end": 3)"), {"0", "1", "2", "3"}},
        {"gap in the chain", QStringLiteral(R"("path": [0, 1, 3], "start": 0, "end": 4)"), {"0", "1", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        auto route = modeltest::decode<MRRoute>(
            routeFixture(QStringLiteral(R"({"version": 8, %1, %2, %3})").arg(FiveWayPoints, sections, c.description)),
            &error);
        ASSERT_NE(route, nullptr) << error.description().toStdString();
        QStringList walked;
        auto current = route->startWayPoint();
        ASSERT_NE(current, nullptr);
        // Turns a longitude back into the number of its way point: (10.02 - 10.0) * 100 is 2 only
        // up to a rounding error, so qRound is needed where cutting off the fraction could give 1.
        walked.append(QString::number(qRound((current->longitude() - 10.0) * 100)));
        for (const auto &section : route->sections()) {
            // Steps from one end of the section to the other. After the loop "current" is the last
            // way point reached, and the route's end has to be that same object.
            current = section->opositeWayPoint(current);
            walked.append(QString::number(qRound((current->longitude() - 10.0) * 100)));
        }
        EXPECT_EQ(walked, c.walk);
        EXPECT_EQ(route->endWayPoint(), current);
        EXPECT_TRUE(route->validateForConsistency());
    }

    // A chain whose sections share no way point with the start keeps nothing to walk.
    auto broken = modeltest::decode<MRRoute>(routeFixture(
        QStringLiteral(R"({"version": 8, %1, %2, "path": [0, 3], "start": 0, "end": 4})").arg(FiveWayPoints, sections)));
    ASSERT_NE(broken, nullptr);
    // The path [0, 3] picks sections 0-1 and 3-4, which have no way point in common. One section
    // is left, and the route has to be consistent with it.
    EXPECT_EQ(broken->sectionsCount(), 1u);
    EXPECT_TRUE(broken->validateForConsistency());
}

// ---- Dictionary form ----

TEST(MRRouteDictionary, FormEndsBeforeTheFirstMissingValue)
{
    TwoSectionRoute f;
    f.route->setIdentifier(QStringLiteral("r1"));
    const QVariantMap form = f.route->serialize();
    EXPECT_EQ(form.value(QStringLiteral("id")), QStringLiteral("r1"));
    // The form names other objects by their ids and does not contain them, so it can only be read
    // with a mapping that knows these ids.
    EXPECT_EQ(form.value(QStringLiteral("start")), f.network.at(QStringLiteral("S"))->serializedObjectID());
    EXPECT_EQ(form.value(QStringLiteral("sections")).toList(),
              (QVariantList{f.route->sections().at(0)->serializedObjectID(), f.route->sections().at(1)->serializedObjectID()}));
    // A nil name is written as the empty string.
    EXPECT_EQ(form.value(QStringLiteral("name")).typeId(), QMetaType::QString);
    // The check of the type above is needed as well: toString() gives an empty string for a
    // missing value too.
    EXPECT_EQ(form.value(QStringLiteral("name")).toString(), QString());
    EXPECT_EQ(form.size(), 4);

    auto startOnly = MRRoute::initWithStartWayPoint(f.network.at(QStringLiteral("S")));
    // Without sections the form stops after "start", and even the name is missing, which a
    // complete route writes when it is nil. The keys of a QVariantMap come sorted, so the expected
    // list is in alphabetical order whatever the order of writing.
    EXPECT_EQ(startOnly->serialize().keys(), (QStringList{"id", "start"}));
    auto empty = std::make_shared<MRRoute>();
    EXPECT_EQ(empty->serialize().keys(), (QStringList{"id"}));
    EXPECT_TRUE(empty->serializedObjectID().startsWith(QStringLiteral("MRRoute_")));
    EXPECT_EQ(empty->serializedObjectID(), empty->identifier());
}

TEST(MRRouteDictionary, RoundTripThroughTheMapping)
{
    TwoSectionRoute f;
    f.route->setName(QStringLiteral("Evening"));
    const QVariantMap routeForm = f.route->serialize();

    // Way points first, then sections, then routes, as a snapshot rebuilds them.
    MRSerializationMapping mapping;
    // The order matters because each object enters the mapping under its id while it is
    // initialised, and the next kind looks it up there. The mapping also keeps the rebuilt objects
    // alive, since the local pointer ends with each turn of the loop.
    for (const QString &name : {QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("E")}) {
        auto wayPoint = std::make_shared<MRWayPoint>();
        ASSERT_TRUE(wayPoint->initWithDictionary(f.network.at(name)->serialize(), mapping));
    }
    for (const auto &section : f.route->sections()) {
        auto rebuilt = std::make_shared<MRSection>();
        ASSERT_TRUE(rebuilt->initWithDictionary(section->serialize(), mapping));
    }
    auto rebuilt = std::make_shared<MRRoute>();
    ASSERT_TRUE(rebuilt->initWithDictionary(routeForm, mapping));
    EXPECT_EQ(rebuilt->identifier(), f.route->identifier());
    EXPECT_EQ(rebuilt->name(), QStringLiteral("Evening"));
    EXPECT_EQ(mapping.value(rebuilt->identifier()), rebuilt);
    EXPECT_EQ(rebuilt->sectionsCount(), 2u);
    // The ids are the same but the objects are new: the rebuilt route takes its sections from the
    // mapping and not from the route the form came from.
    EXPECT_NE(rebuilt->sections().first(), f.route->sections().first());
    EXPECT_EQ(rebuilt->startWayPoint(), mapping.value(f.network.at(QStringLiteral("S"))->serializedObjectID()));
    // The end way point is the end of the walk.
    EXPECT_EQ(rebuilt->endWayPoint(), mapping.value(f.network.at(QStringLiteral("E"))->serializedObjectID()));
    EXPECT_TRUE(rebuilt->validateForConsistency());
    // Comparing the whole form covers the ids, the order of the sections and the name in one step.
    EXPECT_EQ(rebuilt->serialize(), routeForm);
}

TEST(MRRouteDictionary, UnknownSectionsAndStart)
{
    TwoSectionRoute f;
    MRSerializationMapping mapping;
    for (const auto &[key, wayPoint] : f.network.wayPoints.asKeyValueRange())
        mapping.insert(wayPoint->serializedObjectID(), wayPoint);
    // Only the first section is entered. The id of the second then leads to nothing, just like the
    // text "unknown".
    const auto first = f.route->sections().at(0);
    mapping.insert(first->serializedObjectID(), first);

    // Ids without an object are skipped; the first section alone makes the route S - X.
    QVariantMap form = f.route->serialize();
    form.insert(QStringLiteral("sections"), QVariantList{QStringLiteral("unknown"), first->serializedObjectID(),
                                                         f.route->sections().at(1)->serializedObjectID()});
    auto partial = std::make_shared<MRRoute>();
    ASSERT_TRUE(partial->initWithDictionary(form, mapping));
    EXPECT_EQ(RouteNetwork::walk(*partial), (QStringList{"S", "X"}));
    EXPECT_EQ(partial->endWayPoint(), f.network.at(QStringLiteral("X")));

    // No known section, or no known start: failed expectations, no route enters the mapping.
    QVariantMap noSections = form;
    // The id is replaced because the partial route already stands in the mapping under the
    // original one. Only an id of its own lets the contains() check below show that the failed
    // route was not entered.
    noSections.insert(QStringLiteral("id"), QStringLiteral("no-sections"));
    noSections.insert(QStringLiteral("sections"), QVariantList{QStringLiteral("unknown")});
    EXPECT_THROW(std::make_shared<MRRoute>()->initWithDictionary(noSections, mapping),
                 platform::InternalInconsistencyException);
    // Copied from the form that still lists one known section, so the start is all that is
    // missing.
    QVariantMap noStart = form;
    noStart.insert(QStringLiteral("id"), QStringLiteral("no-start"));
    noStart.insert(QStringLiteral("start"), QStringLiteral("unknown"));
    EXPECT_THROW(std::make_shared<MRRoute>()->initWithDictionary(noStart, mapping),
                 platform::InternalInconsistencyException);
    EXPECT_FALSE(mapping.contains(QStringLiteral("no-sections")));
    EXPECT_FALSE(mapping.contains(QStringLiteral("no-start")));

    // A value of the wrong kind is refused before anything changes.
    QVariantMap wrongKind = form;
    wrongKind.insert(QStringLiteral("sections"), QStringLiteral("not a list"));
    auto refused = std::make_shared<MRRoute>();
    // A value of the wrong kind is answered with false, whereas ids that lead to no section or no
    // start throw. A caller has to be ready for both.
    EXPECT_FALSE(refused->initWithDictionary(wrongKind, mapping));
    EXPECT_EQ(refused->startWayPoint(), nullptr);
}

// ---- Initialisers and disposal ----

TEST(MRRouteLifeCycle, Initialisers)
{
    const double before = platform::Date::now().timeIntervalSinceReferenceDate();
    TwoSectionRoute f;

    auto fresh = std::make_shared<MRRoute>();
    fresh->initValues();
    EXPECT_GE(fresh->date().timeIntervalSinceReferenceDate(), before);
    EXPECT_GE(fresh->lastModifiedDate().timeIntervalSinceReferenceDate(), before);

    // A way point with a time dates the route; one without leaves the date of now.
    auto timed = MRWayPoint::wayPointWithGeoPoint(modeltest::geoPoint(10, 50));
    // Counted from the same reference date as platform::Date, so the number has to come back
    // unchanged as the route's date.
    timed->setTime(500000000.0);
    EXPECT_EQ(MRRoute::initWithStartWayPoint(timed)->date(), platform::Date(500000000.0));
    auto untimed = MRRoute::initWithStartWayPoint(f.network.at(QStringLiteral("S")));
    EXPECT_EQ(untimed->startWayPoint(), f.network.at(QStringLiteral("S")));
    EXPECT_TRUE(untimed->sections().isEmpty());
    EXPECT_GE(untimed->date().timeIntervalSinceReferenceDate(), before);
    timed->setTime(std::numeric_limits<double>::quiet_NaN());
    // NaN counts as no time. A route that took it over would fail here, since a comparison with
    // NaN is false.
    EXPECT_GE(MRRoute::initWithStartWayPoint(timed)->date().timeIntervalSinceReferenceDate(), before);

    f.route->setName(QStringLiteral("Copied"));
    f.route->setSpeed(4);
    auto copy = MRRoute::initWithRoute(f.route);
    ASSERT_NE(copy, nullptr);
    // The copy is shallow: it shares the sections and way points with its source and takes over
    // the identifier too, so the id does not tell the two routes apart.
    EXPECT_EQ(copy->sections(), f.route->sections());
    EXPECT_EQ(copy->startWayPoint(), f.route->startWayPoint());
    EXPECT_EQ(copy->endWayPoint(), f.route->endWayPoint());
    EXPECT_EQ(copy->name(), QStringLiteral("Copied"));
    EXPECT_EQ(copy->identifier(), f.route->identifier());
    EXPECT_EQ(copy->speed(), 4.0);

    EXPECT_THROW(MRRoute::initWithRoute(nullptr), platform::InternalInconsistencyException);
    // A new route has neither a start nor sections. Using it as the source fails just like null
    // does and does not give an empty copy.
    EXPECT_THROW(MRRoute::initWithRoute(std::make_shared<MRRoute>()), platform::InternalInconsistencyException);
}

TEST(MRRouteLifeCycle, DisposeClearsEveryReference)
{
    TwoSectionRoute f;
    auto controller = std::make_shared<modeltest::RecordingModelController>();
    // The controller, the name and the activity are set first, because a route that never had them
    // would pass the checks below without dispose clearing anything.
    f.route->setModelController(controller);
    f.route->setName(QStringLiteral("Gone"));
    f.route->setActivityIdentifier(QStringLiteral("activity"));
    f.route->setLockWayPoint(f.network.at(QStringLiteral("X")));
    (void)f.route->identifier();
    int notifications = 0;
    // The route itself is registered as the observer, so its dispose has to end the registration.
    // The notification posted afterwards must leave the counter at 0.
    platform::NotificationCenter::defaultCenter().addObserver(f.route.get(), QStringLiteral("RouteTestNotification"),
                                                              nullptr,
                                                              [&](const platform::Notification &) { ++notifications; });
    // A weak pointer, so that the test does not keep the section alive itself.
    const std::weak_ptr<MRSection> section = f.route->sections().first();

    f.route->dispose();
    EXPECT_TRUE(f.route->isDisposed());
    EXPECT_TRUE(f.route->sections().isEmpty());
    EXPECT_EQ(f.route->startWayPoint(), nullptr);
    EXPECT_EQ(f.route->endWayPoint(), nullptr);
    EXPECT_FALSE(f.route->hasName());
    EXPECT_EQ(f.route->modelController(), nullptr);
    EXPECT_EQ(f.route->workout(), nullptr);
    EXPECT_TRUE(f.route->activityIdentifier().isNull());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("RouteTestNotification"));
    EXPECT_EQ(notifications, 0);
    // The route no longer holds its sections.
    f.network.sections.clear();
    // The network has just let go of its sections, so the pointer can only have expired if dispose
    // gave up the route's own reference.
    EXPECT_TRUE(section.expired());

    // A second dispose does no harm; a disposed route ignores course changes.
    f.route->dispose();
    bool ran = false;
    // The block is not run at all, so code that calls this on a disposed route cannot count on the
    // effects of its block.
    f.route->performChangeCourse([&] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace MRRouteArchiveTestsFile
