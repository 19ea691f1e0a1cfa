// Via points: the coordinate tolerance, the freehand flag, joining chains and keyed archives
// that other programs read.

#include "OutputCapture.h"

#include "TNTransitLocation.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace TNTransitLocationTests {

// Via points are built with at() or transitLocationWithCoordinate and checked through three kinds
// of helper: an observer that counts notifications per key path, titles() that reduces a chain to
// its names in order, and throughPython() that runs a script on an archive. The chain tests
// compare titles, so a dropped or reversed point shows up as a different list. The archive tests
// encode a via point, let findViaPoint locate its dictionary, and print its fields or rewrite them
// before decoding. Types appear as raw numbers: 0 is osm, 2 freehand, 3 currentLocation, and 4 is
// what dispose() leaves behind.
class HeardKeys : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        // operator[] starts a missing key at 0, so the first notification gives 1. The tests read
        // with value(), which answers 0 for a key never heard.
        heard[keyPath] += 1;
    }
    QHash<QString, int> heard;
};

using Via = std::shared_ptr<TNTransitLocation>;

Via at(double latitude, double longitude, const char *title = nullptr)
{
    auto via = TNTransitLocation::transitLocationWithCoordinate({latitude, longitude}, 0);
    if (title)
        via->setTitle(QString::fromLatin1(title));
    return via;
}

// Metres along a meridian, in degrees of latitude (the great-circle distance the chains measure).
double northBy(double metres)
{
    // Metres over the radius give radians, then degrees: 50 m is about 0.00045. The result holds
    // only when added to a latitude, as a degree of longitude shrinks towards the poles.
    return metres / 6371000.0 * 180.0 / M_PI;
}

QStringList titles(const TNTransitLocationList &chain)
{
    QStringList list;
    for (const auto &via : chain)
        list << via->title();
    return list;
}

TEST(TNTransitLocationTest, smallMovesAreIgnoredWithoutNotification)
{
    auto via = at(47.0, 8.0);
    HeardKeys observer;
    via->addObserver(&observer, QStringLiteral("coordinate"));
    // A step of 0.000001 degrees, about 0.1 m of latitude, falls inside the tolerance, so the
    // stored value stays exactly 47.0.
    via->setCoordinate({47.000001, 8.000001});
    EXPECT_EQ(via->coordinate().latitude, 47.0);
    EXPECT_EQ(observer.heard.value(QStringLiteral("coordinate")), 0);
    // Measured from the unchanged 47.0, this is 0.00002 degrees, about 2.2 m, and counts as a move
    // although the longitude stays the same.
    via->setCoordinate({47.00002, 8.0});
    EXPECT_EQ(via->coordinate().latitude, 47.00002);
    EXPECT_EQ(observer.heard.value(QStringLiteral("coordinate")), 1);
    // The observer is registered by raw pointer and is destroyed before via, which was declared
    // first, so it has to be taken off here.
    via->removeObserver(&observer, QStringLiteral("coordinate"));
}

TEST(TNTransitLocationTest, freehandFollowsTheTypeAndClearingItKeepsOtherTypes)
{
    auto current = TNTransitLocation::transitLocationWithCoordinate({47, 8}, TNTransitLocation::NetworkTypeCurrentLocation);
    HeardKeys observer;
    current->addObserver(&observer, QStringLiteral("freehand"));
    // Type 3 is not freehand, so there is nothing to clear: the type stays and no one is notified.
    current->setFreehand(false);
    EXPECT_EQ(current->type(), 3u);
    EXPECT_EQ(observer.heard.value(QStringLiteral("freehand")), 0);
    current->setFreehand(true);
    EXPECT_EQ(current->type(), 2u);
    EXPECT_TRUE(current->isFreehand());
    // At least one rather than exactly one: setting the flag also changes the type, on which this
    // key depends, so a single call may be heard more than once.
    EXPECT_GE(observer.heard.value(QStringLiteral("freehand")), 1);
    const int before = observer.heard.value(QStringLiteral("freehand"));
    // Leaves type 2 first, so that the key-value call below is a real change from 1 to 2.
    current->setType(1); // plain accessor: no notification
    current->setValueForKey(QVariant(quint64(2)), QStringLiteral("type"));
    EXPECT_GT(observer.heard.value(QStringLiteral("freehand")), before); // "freehand" depends on "type"
    current->removeObserver(&observer, QStringLiteral("freehand"));
}

TEST(TNTransitLocationTest, aCloneIsANewEqualValueAndDescriptionsEndWithTypeCoordinateAndTitle)
{
    auto pass = TNTransitLocation::transitLocationWithCoordinate({47.5, 8.25}, 2);
    pass->setTitle(QStringLiteral("Pass"));
    const auto copy = pass->clone();
    // Comparing the shared pointers compares addresses, so this shows that clone() made a second
    // object.
    EXPECT_NE(copy, pass);
    EXPECT_FALSE(copy->isEqual(pass.get())); // equality is identity
    EXPECT_EQ(copy->type(), 2u);
    EXPECT_EQ(copy->title(), QStringLiteral("Pass"));
    // Only the end of the description is fixed by this test; the coordinate is printed with six
    // decimals, latitude first.
    EXPECT_TRUE(pass->description().endsWith(QStringLiteral(", type: 2, [47.500000, 8.250000] Pass")))
        << pass->description().toStdString();
    pass->dispose();
    // dispose() leaves the marker type 4 and a latitude of -188, which lies outside -90 to 90 and
    // so can't be mistaken for a real place.
    EXPECT_EQ(pass->type(), 4u);
    EXPECT_EQ(pass->coordinate().latitude, -188);
}

TEST(TNTransitLocationTest, appendingDropsTheLastViaPointWithinThreeMetres)
{
    // R lies the gap north of Q. At 2.9 m Q is dropped and R stays in its place; at 3.0 m all four
    // remain, so the limit itself no longer merges points.
    const struct
    {
        double gap;
        QStringList expected;
    } cases[] = {
        {2.9, {QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("S")}},
        {3.0, {QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R"), QStringLiteral("S")}},
    };
    for (const auto &entry : cases) {
        const TNTransitLocationList first{at(47.0, 8.0, "P"), at(47.01, 8.0, "Q")};
        const TNTransitLocationList second{at(47.01 + northBy(entry.gap), 8.0, "R"), at(47.02, 8.0, "S")};
        EXPECT_EQ(titles(TNTransitLocationsAppend(first, second)), entry.expected) << entry.gap;
        EXPECT_EQ(first.size(), 2); // arguments unchanged
    }
}

TEST(TNTransitLocationTest, concatenatingTakesTheOrientationWithTheSmallestGap)
{
    const double lat = 47.0;
    // A lambda rather than one shared point, so each case gets its own objects.
    const auto P = [&] { return at(lat, 8.00, "P"); };
    const auto Q = [&] { return at(lat, 8.10, "Q"); };
    // P and Q are 0.1 degrees of longitude apart, about 7.6 km at this latitude, so a gap of a few
    // metres at one end clearly decides. In "Q at S" the second chain is turned to S, R, and the
    // append rule then drops Q, which leaves P, S, R.
    const struct
    {
        const char *name;
        TNTransitLocationList first;
        TNTransitLocationList second;
        QStringList expected;
    } cases[] = {
        // Q is 50 m from S, every other pair of ends is farther: S comes next, then R.
        {"Q near S", {P(), Q()}, {at(lat, 8.30, "R"), at(lat + northBy(50), 8.10, "S")}, {"P", "Q", "S", "R"}},
        // Within 3 m Q and S are one point.
        {"Q at S", {P(), Q()}, {at(lat, 8.30, "R"), at(lat + northBy(2), 8.10, "S")}, {"P", "S", "R"}},
        // P and R are the closest ends: the first chain is reversed.
        {"P near R", {P(), Q()}, {at(lat + northBy(10), 8.00, "R"), at(lat, -8.0, "S")}, {"Q", "P", "R", "S"}},
        // The last of the first to the first of the second: plain append.
        {"Q near R", {P(), Q()}, {at(lat + northBy(20), 8.10, "R"), at(lat, 8.30, "S")}, {"P", "Q", "R", "S"}},
        // The first of the first to the last of the second: the second chain first.
        {"P near S", {P(), Q()}, {at(lat, 7.70, "R"), at(lat + northBy(20), 8.00, "S")}, {"R", "S", "P", "Q"}},
        // Empty chains leave the other one standing.
        {"empty first", {}, {at(lat, 8.0, "R")}, {"R"}},
        {"empty second", {P()}, {}, {"P"}},
    };
    OutputCapture capture; // the debug check of the append direction may speak
    for (const auto &entry : cases)
        EXPECT_EQ(titles(TNTransitLocationsConcatenate(entry.first, entry.second)), entry.expected) << entry.name;
}

TEST(TNTransitLocationTest, addingOneLocationToAnEmptyChainGivesThatLocation)
{
    const auto R = at(47, 8, "R");
    // The lists hold shared pointers, so equality here means that the very same object comes back,
    // not a clone of it.
    EXPECT_EQ(TNTransitLocationsPrependLocation({}, R), (TNTransitLocationList{R}));
    EXPECT_EQ(TNTransitLocationsAppendLocation({}, R), (TNTransitLocationList{R}));
    const TNTransitLocationList chain{at(47.1, 8, "A"), at(47.2, 8, "B")};
    EXPECT_EQ(titles(TNTransitLocationsPrependLocation(chain, R)), (QStringList{"R", "A", "B"}));
    EXPECT_EQ(titles(TNTransitLocationsAppendLocation(chain, R)), (QStringList{"A", "B", "R"}));
}

// The archive as python3's plistlib reads it, changed by the script and written back binary.
QByteArray throughPython(const QByteArray &archive, const QString &script, QString *printed = nullptr)
{
    // The script finds the archive by path as sys.argv[1]. If it only prints, the file is
    // untouched and the input bytes come back; if the file can't be opened, the result is empty.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("via.plist"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(archive);
    // Closing flushes the buffered bytes, so Python sees the whole archive, and lets the same
    // QFile be opened again for reading below.
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    python.waitForFinished();
    if (printed)
        *printed = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return bytes.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A keyed archive holds its objects in one flat list and refers to them by index. value() follows
// such a reference or returns an inline entry. put() appends the new value and points the key at
// it, so with 8 objects the new one gets UID 8 and others that share the old value are unaffected.
// Callers append their own statements, so the text must end with a newline and leave path, archive
// and via at top level.
const QString findViaPoint = QStringLiteral(R"(
import plistlib, sys
path = sys.argv[1]
with open(path, 'rb') as f:
    archive = plistlib.load(f)
objects = archive['$objects']
via = next(o for o in objects if isinstance(o, dict) and '$class' in o
           and objects[o['$class'].data]['$classname'] == 'TNTransitLocation')
def value(key):
    entry = via[key]
    return objects[entry.data] if isinstance(entry, plistlib.UID) else entry
def put(key, new):
    objects.append(new)
    via[key] = plistlib.UID(len(objects) - 1)
)");

TEST(TNTransitLocationTest, archivesAreReadByPlistlibAndTheTypeDecidesOverTheFlag)
{
    auto pass = TNTransitLocation::transitLocationWithCoordinate({47.5, 8.25}, 2);
    pass->setTitle(QStringLiteral("Pass"));
    platform::Error error;
    const QByteArray archive = platform::KeyedArchiver::archivedData(pass, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.localizedDescription().toStdString();

    QString printed;
    throughPython(archive,
                  findViaPoint + QStringLiteral("print(value('title'), value('type'), bool(value('freehand')), "
                                                "objects[via['coordinate'].data]['NS.pointval'])"),
                  &printed);
    EXPECT_EQ(printed, QStringLiteral("Pass freehand True {47.5, 8.25}"));

    // In each row the type name and the flag contradict each other, and the expected number is
    // that of the name: "osm" with the flag set still decodes as 0.
    const struct
    {
        const char *type;
        bool freehand;
        quint64 expected;
    } cases[] = {{"freehand", false, 2}, {"osm", true, 0}, {"currentLocation", true, 3}};
    for (const auto &entry : cases) {
        // Each round starts from the same unchanged archive, so edits don't add up. The flag is
        // inserted as a Python literal, hence True and False with capitals.
        const QByteArray changed = throughPython(
            archive, findViaPoint
                         + QStringLiteral("put('type', '%1')\nput('freehand', %2)\n"
                                          "with open(path, 'wb') as f:\n    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)\n")
                               .arg(QLatin1String(entry.type), entry.freehand ? QStringLiteral("True") : QStringLiteral("False")));
        const auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNTransitLocation>(changed, &error);
        ASSERT_TRUE(decoded) << entry.type << error.localizedDescription().toStdString();
        EXPECT_EQ(decoded->type(), entry.expected) << entry.type;
        EXPECT_EQ(decoded->title(), QStringLiteral("Pass"));
        EXPECT_DOUBLE_EQ(decoded->coordinate().latitude, 47.5);
        EXPECT_DOUBLE_EQ(decoded->coordinate().longitude, 8.25);
    }
}

TEST(TNTransitLocationTest, aTypeWithoutANameIsNotArchivedAndReadsAsOsm)
{
    auto disposed = TNTransitLocation::transitLocationWithCoordinate({47.5, 8.25}, 4);
    // Opened before encoding, so that reports from both encoding and decoding are caught.
    OutputCapture capture;
    const QByteArray archive = platform::KeyedArchiver::archivedData(disposed);
    QString printed;
    throughPython(archive, findViaPoint + QStringLiteral("print('type' in via, 'title' in via)"), &printed);
    // Type 4 has no name to write and the title was never set, so neither key is in the archive.
    EXPECT_EQ(printed, QStringLiteral("False False"));
    const auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNTransitLocation>(archive);
    ASSERT_TRUE(decoded);
    // A missing type decodes as 0, so the disposed marker does not survive a round trip.
    EXPECT_EQ(decoded->type(), 0u);
    EXPECT_TRUE(decoded->title().isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for resultValue != nil"));
}

} // namespace TNTransitLocationTests
