/*
 * Checks that a network of way points, sections and routes survives being written as a property
 * list and rebuilt, first through MRModelSnapshot alone and then through the model controller that
 * fills and reads snapshots. Rebuilt elements are new objects with the old identifiers, so the
 * tests compare dictionary forms instead of pointers, leaving out what a rebuild changes.
 * SmallNetwork feeds the first group and ControllerSnapshotTest the second. Damaged input is made
 * by editing a good serialized root and writing it out again; a refused file must give an error,
 * empty the snapshot that read it and leave a controller's model untouched.
 */
#include "MRModelSnapshot.h"

#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "ModelControllerFixture.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace MRModelSnapshotTestsFile {

using routetest::RouteNetwork;
using Snapshot = MRModelSnapshot;

// A track's id is made from its address, so a rebuilt track has another one, and its points are
// rebuilt as plain track points even where the track held way points: section forms are
// compared with the id of their track and the names of its points taken out.
QVariantMap withoutTrackID(QVariantMap form)
{
    // The form was passed by value, so the caller's map is not touched. A form without a track
    // entry goes through unchanged, which lets formsOf run every kind of element through here.
    if (form.contains(QStringLiteral("track"))) {
        QVariantMap track = form.value(QStringLiteral("track")).toMap();
        track.remove(QStringLiteral("id"));
        QVariantList points = track.value(QStringLiteral("trackPoints")).toList();
        // Each point is itself a map inside a QVariant: it is copied out, stripped of its name and
        // assigned back through the reference.
        for (QVariant &point : points) {
            QVariantMap pointForm = point.toMap();
            pointForm.remove(QStringLiteral("name"));
            point = pointForm;
        }
        // value() gives an empty list for a missing key too; inserting it regardless would add a
        // trackPoints entry to a track form that had none.
        if (!points.isEmpty())
            track.insert(QStringLiteral("trackPoints"), points);
        // The nested map is a copy, so the changes count only once it is put back into the form.
        form.insert(QStringLiteral("track"), track);
    }
    return form;
}

// Keeps the order of the list, so two results are equal only if the elements also stand in the
// same order.
template<typename T>
QList<QVariantMap> formsOf(const QList<std::shared_ptr<T>> &elements)
{
    QList<QVariantMap> forms;
    for (const auto &element : elements)
        forms.append(withoutTrackID(element->serialize()));
    return forms;
}

// The dictionary forms of a snapshot's three sets, in set order.
struct Forms
{
    QList<QVariantMap> wayPoints, sections, routes;
    // Compares member by member, each list in order. Where two sources may order their elements
    // differently, sort before comparing, as modelForms does for sections.
    bool operator==(const Forms &) const = default;
};

Forms formsOfSnapshot(const Snapshot &snapshot)
{
    return {formsOf(snapshot.waypoints()), formsOf(snapshot.sections()), formsOf(snapshot.routes())};
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // ASSERT_TRUE returns from the enclosing function, so this helper has to be void. A failed
    // open ends the helper but not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes reach the disk when the QFile is destroyed at the end of the function, so callers
    // can read the path straight after the call.
    file.write(data);
}

QByteArray plist(const QVariant &value)
{
    return platform::PropertyList::write(value, platform::PropertyList::Format::Xml);
}

// A network A-B-C with sections A-B and B-C and the route A-B-C named "Tour", its way points
// named by their letters and its sections commented "A-B" and "B-C".
struct SmallNetwork
{
    SmallNetwork()
    {
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.31);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
        bc = net.section(QStringLiteral("B"), QStringLiteral("C"));
        // The comment serves as a section's name: sectionWithName finds bc by "B-C", and the
        // Python summary lists the sections by the same texts.
        ab->setComment(QStringLiteral("A-B"));
        bc->setComment(QStringLiteral("B-C"));
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        route->setName(QStringLiteral("Tour"));
    }

    // Hands over the network's own objects, so a test can tell them from rebuilt ones by pointer.
    // Tests also call it on a snapshot that is about to read a file, so that there is old content
    // for the read to clear.
    void fill(Snapshot &snapshot) const
    {
        snapshot.setWaypoints({net.at(QStringLiteral("A")), net.at(QStringLiteral("B")), net.at(QStringLiteral("C"))});
        snapshot.setSections({ab, bc});
        snapshot.setRoutes({route});
    }

    RouteNetwork net;
    MRSectionPtr ab, bc;
    MRRoutePtr route;
};

TEST(MRModelSnapshotTests, FilesThatPlistlibReadsAndRewritesReadBack)
{
    SmallNetwork network;
    Snapshot original;
    network.fill(original);
    // References to elements are recorded as ids, since a property list holds plain values and no
    // objects. Reading has to turn them back into elements.
    original.setUserInfo(QVariantMap{{"selectedSection", network.ab->serializedObjectID()},
                                     {"selectedRoute", network.route->serializedObjectID()}},
                         Snapshot::SelectionKey);
    // Mixes the kinds of value the mapping must tell apart: the id of an element in the snapshot,
    // an id that no element has, plain texts, and a list of ids.
    original.setUserInfo(QVariantMap{{"target", "MRModelMergeController"},
                                     {"action", "collapseSection:"},
                                     {"object", network.ab->serializedObjectID()},
                                     {"otherSection", "MRSection_gone"},
                                     {"sections", QStringList{network.ab->identifier(), network.bc->identifier()}}},
                         Snapshot::MutationKey);

    QTemporaryDir dir;
    const QString path = dir.filePath("snapshot.plist");
    ASSERT_TRUE(original.writeToFile(path, false));
    // The document controller recognises snapshot files by this text.
    EXPECT_TRUE(platform::FileData::read(path).contains("MRModelSnapshot"));

    // Both encodings must read back, because the reader is given the file without being told its
    // format.
    for (const char *format : {"xml", "binary"}) {
        SCOPED_TRACE(format);
        const QString rewritten = dir.filePath(QStringLiteral("rewritten-%1.plist").arg(QString::fromUtf8(format)));
        // The script reads the first path, writes the same content to the second in the given
        // format, and prints a JSON summary. The checks on the summary show what Python found in
        // the file, independently of the reader under test.
        const QByteArray output = modeltest::runFixtureScript(QStringLiteral("Model/ModelSnapshotFixture.py"),
                                                              {path, rewritten, QString::fromUtf8(format)});
        const QJsonObject summary = QJsonDocument::fromJson(output).object();
        EXPECT_EQ(summary.value("waypoints").toVariant().toStringList(), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(summary.value("sections").toVariant().toStringList(), (QStringList{"A-B", "B-C"}));
        EXPECT_EQ(summary.value("routes").toVariant().toStringList(), QStringList{"Tour"});
        EXPECT_EQ(summary.value("principalClass").toString(), QStringLiteral("MRModelSnapshot"));
        EXPECT_EQ(summary.value("mutation").toObject().value("action").toString(), QStringLiteral("collapseSection:"));

        Snapshot read;
        platform::Error error;
        ASSERT_TRUE(read.initWithContentsOfFile(rewritten, &error)) << error.description().toStdString();
        // Passes only because formsOf drops the track ids and point names; the rebuilt tracks lie
        // at other addresses and so have other ids.
        EXPECT_EQ(formsOfSnapshot(read), formsOfSnapshot(original));
        // New objects, tied together as the originals are.
        ASSERT_EQ(read.sections().size(), 2);
        EXPECT_NE(read.sections().at(0).get(), network.ab.get());
        // Pointer equality matters here: a section that had made its own copy of A would have the
        // same form but would no longer be tied to the snapshot's way point.
        EXPECT_EQ(read.sections().at(0)->startWayPoint(), read.wayPointWithName("A"));
        EXPECT_EQ(read.sections().at(1)->startWayPoint(), read.wayPointWithName("B"));
        EXPECT_EQ(read.routes().at(0)->sections(), read.sections());
        EXPECT_EQ(read.routes().at(0)->lastWayPoint(), read.wayPointWithName("C"));

        // The recorded ids are mapped to the rebuilt elements; unknown ids and other values stay.
        const QVariantMap selection = read.userInfo().value(Snapshot::MappedSelectionKey).toMap();
        // The mapped entry holds the rebuilt section itself where the file held its id.
        EXPECT_EQ(platform::objectFromVariant(selection.value("selectedSection")), read.sections().at(0));
        EXPECT_EQ(platform::objectFromVariant(selection.value("selectedRoute")), read.routes().at(0));
        const QVariantMap mutation = read.userInfo().value(Snapshot::MappedMutationKey).toMap();
        EXPECT_EQ(platform::objectFromVariant(mutation.value("object")), read.sections().at(0));
        EXPECT_EQ(mutation.value("otherSection"), QVariant(QStringLiteral("MRSection_gone")));
        EXPECT_EQ(mutation.value("target"), QVariant(QStringLiteral("MRModelMergeController")));
        // Checks that the list keeps both entries, and says nothing about what they hold.
        EXPECT_EQ(mutation.value("sections").toStringList().size(), 2);
        // The raw entries and the bundle are not kept.
        EXPECT_EQ(read.userInfo().keys(), (QStringList{"mappedMutation", "mappedSelection"}));
    }
}

TEST(MRModelSnapshotTests, RootHoldsUserInfoContentsAndBundle)
{
    Snapshot empty;
    empty.setUserInfo(QStringLiteral("kept"), QStringLiteral("note"));
    // An entry under the contents key must not displace the snapshot's real contents: the root
    // below still has the generated dictionary there, not this text.
    empty.setUserInfo(QStringLiteral("replaced"), Snapshot::ContentsKey);
    const QVariantMap root = empty.serialize();
    // QMap returns its keys sorted, so the expected list is alphabetical and does not depend on
    // the order of insertion.
    EXPECT_EQ(root.keys(), (QStringList{"bundle", "contents", "note"}));
    // Empty sets leave their arrays out.
    EXPECT_EQ(root.value("contents").toMap(), (QVariantMap{{"id", empty.serializedObjectID()}}));
    EXPECT_TRUE(empty.serializedObjectID().startsWith(QStringLiteral("MRModelSnapshot_")));
    const QVariantMap bundle = root.value("bundle").toMap();
    EXPECT_EQ(bundle.value("NSPrincipalClass"), QVariant(QStringLiteral("MRModelSnapshot")));
    // The trailing Z is the ISO 8601 mark for UTC, so the date does not depend on the time zone of
    // the machine.
    EXPECT_TRUE(bundle.value("date").toString().endsWith(QLatin1Char('Z')));

    SmallNetwork network;
    Snapshot full;
    network.fill(full);
    const QVariantMap contents = full.serialize().value("contents").toMap();
    EXPECT_EQ(contents.value("waypoints").toList().size(), 3);
    EXPECT_EQ(contents.value("sections").toList().size(), 2);
    EXPECT_EQ(contents.value("routes").toList().size(), 1);

    // A root without contents, or with empty contents, reads as the empty snapshot.
    MRSerializationMapping mapping;
    // The snapshot is still filled from above, so the empty sets afterwards show that a read
    // replaces the old content instead of adding to it.
    EXPECT_TRUE(full.initWithDictionary({{"bundle", bundle}}, mapping));
    EXPECT_TRUE(full.waypoints().isEmpty() && full.sections().isEmpty() && full.routes().isEmpty());
    // Filled again, because the read before has just emptied it and this one would otherwise have
    // nothing to clear.
    network.fill(full);
    EXPECT_TRUE(full.initWithDictionary({{"contents", QVariantMap{}}, {"selection", QVariantMap{}}}, mapping));
    EXPECT_TRUE(full.sections().isEmpty());
    // An empty selection leaves no mapped entry behind, not even an empty one.
    EXPECT_TRUE(full.userInfo().isEmpty());
}

TEST(MRModelSnapshotTests, SetsHoldEachElementOnceAndAnswerLookUps)
{
    SmallNetwork network;
    Snapshot snapshot;
    network.fill(snapshot);
    // Two elements that are already held and a null between them: all three are skipped, and the
    // count stays at 3.
    snapshot.addWayPoints({network.net.at("B"), nullptr, network.net.at("A")});
    snapshot.addSection(network.ab);
    snapshot.addRoute(network.route);
    EXPECT_EQ(snapshot.waypoints().size(), 3);
    EXPECT_EQ(snapshot.sections().size(), 2);
    EXPECT_EQ(snapshot.routes().size(), 1);

    EXPECT_EQ(snapshot.wayPointWithName("B"), network.net.at("B"));
    EXPECT_EQ(snapshot.wayPointWithIdentifier(network.net.at("C")->identifier()), network.net.at("C"));
    EXPECT_EQ(snapshot.sectionWithName("B-C"), network.bc);
    EXPECT_EQ(snapshot.sectionWithIdentifier(network.ab->identifier()), network.ab);
    EXPECT_EQ(snapshot.routeWithName("Tour"), network.route);
    EXPECT_EQ(snapshot.routeWithIdentifier(network.route->identifier()), network.route);
    // A look-up that finds nothing answers null.
    EXPECT_FALSE(snapshot.wayPointWithName("Z"));
    EXPECT_FALSE(snapshot.sectionWithIdentifier("none"));

    // setContent replaces all three sets; missing keys empty them.
    snapshot.setContent({{"sections", platform::toVariant(MRModelSnapshot::Sections{network.bc, network.bc})}});
    EXPECT_TRUE(snapshot.waypoints().isEmpty());
    // The same section was given twice and is held once, so duplicates are dropped within a single
    // call as well as between calls.
    EXPECT_EQ(snapshot.sections(), MRModelSnapshot::Sections{network.bc});
    EXPECT_TRUE(snapshot.routes().isEmpty());
    // An element dropped from a set can be added again.
    snapshot.setSections({});
    // A set that still remembered bc after being emptied would take it for a duplicate here and
    // stay empty.
    snapshot.addSection(network.bc);
    EXPECT_EQ(snapshot.sections().size(), 1);
}

TEST(MRModelSnapshotTests, SaveKeepsTheStateUntilRemoveAllObjects)
{
    SmallNetwork network;
    Snapshot snapshot;
    EXPECT_TRUE(snapshot.savedSerializedState().isEmpty());
    network.fill(snapshot);
    snapshot.setUserInfo(QVariantMap{{"action", "merge:"}}, Snapshot::MutationKey);
    // The saved state is a picture of this moment; it has to be taken before the change it is
    // meant to document.
    snapshot.save();
    const QVariantMap saved = snapshot.savedSerializedState();
    // The full forms can be compared directly, track ids included, because both come from the same
    // track objects at the same addresses.
    EXPECT_EQ(saved.value("contents"), snapshot.serialize().value("contents"));
    EXPECT_EQ(saved.value("mutation"), snapshot.userInfo().value("mutation"));

    // Later changes do not reach the saved state.
    snapshot.setSections({});
    // The sections were emptied after the save, so a saved state that was worked out on demand
    // would differ here.
    EXPECT_EQ(snapshot.savedSerializedState(), saved);

    QTemporaryDir dir;
    const QString path = dir.filePath("saved.plist");
    snapshot.writeSavedStateToFile(path);
    // The file matches the saved state with both its sections, although the snapshot itself now
    // has none.
    EXPECT_EQ(platform::PropertyList::read(platform::FileData::read(path)).toMap(), saved);
    // A folder that does not exist gets nothing.
    const QString nowhere = dir.filePath("missing/saved.plist");
    // The call reports nothing to the caller, so the missing file is the sole sign that the write
    // did not happen.
    snapshot.writeSavedStateToFile(nowhere);
    EXPECT_FALSE(QFile::exists(nowhere));

    // Clears the saved state along with the sets and the user info, so whoever still needs the
    // saved state must fetch it first.
    snapshot.removeAllObjects();
    EXPECT_TRUE(snapshot.savedSerializedState().isEmpty());
    EXPECT_TRUE(snapshot.waypoints().isEmpty() && snapshot.routes().isEmpty());
    EXPECT_TRUE(snapshot.userInfo().isEmpty());
}

TEST(MRModelSnapshotTests, WritingAlwaysReplacesTheFileWhole)
{
    SmallNetwork network;
    Snapshot snapshot;
    network.fill(snapshot);
    QTemporaryDir dir;
    const QString path = dir.filePath("snapshot.plist");
    // Fills the file with bytes that are no property list. Any of them left over after the write
    // would keep the file from reading back.
    writeFile(path, QByteArray(100000, 'x'));
    // Not asked to be atomic, the file is still replaced by a complete new one.
    ASSERT_TRUE(snapshot.writeToFile(path, false));
    Snapshot read;
    ASSERT_TRUE(read.initWithContentsOfFile(path));
    EXPECT_EQ(read.sections().size(), 2);
    // The new file must be the one entry in the folder: no temporary file may stay beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"snapshot.plist"});

    platform::Error error;
    // Here the write is asked to be atomic, and it must still report the missing folder through
    // its result and the error.
    EXPECT_FALSE(snapshot.writeToFile(dir.filePath("missing/snapshot.plist"), true, &error));
    EXPECT_FALSE(error.isNull());
}

// A track point that carries the id of a way point read before it (the track of a section can
// hold its very way points) does not take the id over: the section and the route still find
// the way point.
TEST(MRModelSnapshotTests, TrackPointsDoNotTakeOverTheIDsOfWayPoints)
{
    SmallNetwork network;
    Snapshot original;
    network.fill(original);
    // The nested maps and lists are copies, so the edit goes inwards level by level and each level
    // is then put back into the one around it, from points out to root.
    QVariantMap root = original.serialize();
    QVariantMap contents = root.value("contents").toMap();
    QVariantList sections = contents.value("sections").toList();
    QVariantMap ab = sections.at(0).toMap();
    QVariantMap track = ab.value("track").toMap();
    QVariantList points = track.value("trackPoints").toList();
    // The way point's own form carries its identifier, so the file now holds the id of A twice: in
    // the way point list, which is read first, and in the track.
    points[0] = network.net.at("A")->serialize();
    points[points.size() - 1] = network.net.at("B")->serialize();
    track.insert("trackPoints", points);
    ab.insert("track", track);
    sections[0] = ab;
    contents.insert("sections", sections);
    root.insert("contents", contents);

    MRSerializationMapping mapping;
    Snapshot read;
    ASSERT_TRUE(read.initWithDictionary(root, mapping));
    ASSERT_EQ(read.sections().size(), 2);
    EXPECT_EQ(read.sections().at(0)->startWayPoint(), read.wayPointWithName("A"));
    EXPECT_EQ(read.sections().at(0)->endWayPoint(), read.wayPointWithName("B"));
    EXPECT_EQ(read.sections().at(1)->startWayPoint(), read.wayPointWithName("B"));
    EXPECT_EQ(read.routes().at(0)->startWayPoint(), read.wayPointWithName("A"));
    EXPECT_EQ(read.routes().at(0)->sections(), read.sections());
    // The id must still lead to the way point. If the track point had replaced it in the mapping,
    // later references to A would resolve to the wrong object.
    EXPECT_EQ(mapping.value(network.net.at("A")->identifier()), read.wayPointWithName("A"));
}

// One way of spoiling a file. The root is passed by value, so a case can change it freely and the
// next one starts from the good root again.
struct DamagedCase
{
    const char *name;
    // The file's bytes made from a good snapshot's root.
    std::function<QByteArray(QVariantMap root)> damage;
};

// Replaces one entry of the contents' array under the key.
QByteArray withElement(QVariantMap root, const QString &key, qsizetype index,
                       const std::function<void(QVariantMap &form)> &change)
{
    // The index must exist in the array; the callers use 0 or 1 on a network with three way
    // points, two sections and one route.
    QVariantMap contents = root.value("contents").toMap();
    QVariantList list = contents.value(key).toList();
    QVariantMap form = list.at(index).toMap();
    change(form);
    list[index] = form;
    contents.insert(key, list);
    root.insert("contents", contents);
    return plist(root);
}

// Runs from bytes that do not parse, through wrong types at the outer levels, to one bad value in
// a single element, ids that lead nowhere and a bad user info entry. A wholly empty root is
// refused in a file, whereas initWithDictionary accepts a root that lacks just its contents.
const DamagedCase damagedCases[] = {
    {"no property list", [](QVariantMap) { return QByteArray("this is no snapshot"); }},
    {"array root", [](QVariantMap) { return plist(QVariantList{1, 2}); }},
    {"empty dictionary", [](QVariantMap) { return plist(QVariantMap{}); }},
    {"contents no dictionary", [](QVariantMap root) { root.insert("contents", "x"); return plist(root); }},
    {"way points no array",
     [](QVariantMap root) {
         QVariantMap contents = root.value("contents").toMap();
         contents.insert("waypoints", QVariantMap{});
         root.insert("contents", contents);
         return plist(root);
     }},
    {"way point no dictionary",
     [](QVariantMap root) {
         QVariantMap contents = root.value("contents").toMap();
         QVariantList list = contents.value("waypoints").toList();
         // The three good way points stay in front of the bad entry: one wrong entry is enough to
         // refuse the whole file.
         list.append(QStringLiteral("W"));
         contents.insert("waypoints", list);
         root.insert("contents", contents);
         return plist(root);
     }},
    {"way point latitude as text",
     [](QVariantMap root) {
         // QVariant would convert this text to a number without complaint, so the reader has to
         // look at the stored type and not merely at whether a conversion works.
         return withElement(root, "waypoints", 1, [](QVariantMap &form) { form.insert("latitude", "47.3"); });
     }},
    {"track point with infinite distance",
     [](QVariantMap root) {
         return withElement(root, "sections", 1, [](QVariantMap &form) {
             QVariantMap track = form.value("track").toMap();
             QVariantList points = track.value("trackPoints").toList();
             QVariantMap point = points.at(1).toMap();
             // Infinity is a floating-point value like any other by its type, so a type check
             // alone would let it through.
             point.insert("distance", std::numeric_limits<double>::infinity());
             points[1] = point;
             track.insert("trackPoints", points);
             form.insert("track", track);
         });
     }},
    {"route start unknown",
     [](QVariantMap root) {
         // A route whose start cannot be found is refused, unlike a section with a lost end, which
         // the controller can repair from the section's track.
         return withElement(root, "routes", 0, [](QVariantMap &form) { form.insert("start", "nowhere"); });
     }},
    {"route sections unknown",
     [](QVariantMap root) {
         return withElement(root, "routes", 0,
                            [](QVariantMap &form) { form.insert("sections", QVariantList{"x", "y"}); });
     }},
    {"mutation no dictionary", [](QVariantMap root) { root.insert("mutation", QVariantList{}); return plist(root); }},
};

TEST(MRModelSnapshotTests, DamagedFilesAreRefusedWithAReason)
{
    SmallNetwork network;
    Snapshot original;
    network.fill(original);
    const QVariantMap root = original.serialize();
    QTemporaryDir dir;
    for (const auto &c : damagedCases) {
        SCOPED_TRACE(c.name);
        // Each case uses the same path again; writeFile truncates, so nothing of the case before
        // remains.
        const QString path = dir.filePath("damaged.plist");
        writeFile(path, c.damage(root));
        Snapshot read;
        // Filled first, so the checks for emptiness below show that a failed read drops the
        // earlier content and does not leave a mixture.
        network.fill(read);
        platform::Error error;
        EXPECT_FALSE(read.initWithContentsOfFile(path, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_TRUE(read.waypoints().isEmpty() && read.sections().isEmpty() && read.routes().isEmpty());
        EXPECT_TRUE(read.userInfo().isEmpty());
    }
    Snapshot read;
    platform::Error error;
    EXPECT_FALSE(read.initWithContentsOfFile(dir.filePath("missing.plist"), &error));
    EXPECT_FALSE(error.isNull());
}

// The id of a damaged element goes into the reason as the document has it, placeholders included.
TEST(MRModelSnapshotTests, TheReasonQuotesADamagedElementsIdAsItStands)
{
    SmallNetwork network;
    Snapshot original;
    network.fill(original);
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.plist");
    writeFile(path, withElement(original.serialize(), "waypoints", 1, [](QVariantMap &form) {
                  // The text looks like the place markers of QString::arg. If the id were put into
                  // the message first and the next value in a later arg call, the markers inside
                  // the id would be replaced too.
                  form.insert("id", "%3%2");
                  form.insert("latitude", "47.3");
              }));
    Snapshot read;
    platform::Error error;
    EXPECT_FALSE(read.initWithContentsOfFile(path, &error));
    // The "at 1" is the position in the array, counted from 0: the second way point, B, was the
    // one damaged.
    EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("The way point \"%3%2\" at 1 cannot be read")))
        << error.localizedFailureReason().toStdString();
}

// ---- The model controller's snapshots ----

using ModelSnapshotTest = modeltest::ModelControllerFixture;

// A model over the fixture's network: sections A-B, B-C, C-D and B-E, the route A-B-C-D
// ("Long") and the route C-D ("Short").
class ControllerSnapshotTest : public ModelSnapshotTest
{
public:
    void SetUp() override
    {
        ModelSnapshotTest::SetUp();
        // Sections go into the model before the routes that run over them. B-E belongs to neither
        // route, which gives the tests a section with nothing depending on it.
        for (const auto &[a, b] : {std::pair{"A", "B"}, {"B", "C"}, {"C", "D"}, {"B", "E"}}) {
            section(a, b)->setComment(QStringLiteral("%1-%2").arg(QString::fromUtf8(a), QString::fromUtf8(b)));
            model->addSection(section(a, b));
        }
        longRoute = net.route({"A", "B", "C", "D"});
        longRoute->setName(QStringLiteral("Long"));
        shortRoute = net.route({"C", "D"});
        shortRoute->setName(QStringLiteral("Short"));
        model->addRoute(longRoute);
        model->addRoute(shortRoute);
    }

    static QStringList wayPointNames(const MRModelSnapshot &snapshot)
    {
        QStringList names;
        for (const auto &wayPoint : snapshot.waypoints())
            names.append(wayPoint->name());
        // Sorted so that the expected lists can be written alphabetically, whatever order the
        // snapshot collected its elements in.
        names.sort();
        return names;
    }
    static QStringList sectionNames(const MRModelSnapshot &snapshot)
    {
        QStringList names;
        for (const auto &section : snapshot.sections())
            names.append(section->comment());
        names.sort();
        return names;
    }
    static QStringList routeNames(const MRModelSnapshot &snapshot)
    {
        QStringList names;
        for (const auto &route : snapshot.routes())
            names.append(route->name());
        names.sort();
        return names;
    }

    // The model's content as dictionary forms, way points and routes in order and sections by id.
    Forms modelForms(const MRModelController &controller) const
    {
        Forms forms{formsOf(controller.wayPoints()), formsOf(controller.sections()), formsOf(controller.routes())};
        // Identifiers survive the round trip, so sorting by them lines up the sections of two
        // models that list them in different orders.
        std::sort(forms.sections.begin(), forms.sections.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value("id").toString() < b.value("id").toString();
        });
        return forms;
    }

    MRRoutePtr longRoute, shortRoute;
};

TEST_F(ControllerSnapshotTest, SnapshotsHoldTheElementWithAllItDependsOn)
{
    struct Case
    {
        const char *name;
        // A function and not a ready snapshot: the controller refills one and the same object on
        // every call, so snapshots taken while building the table would all show the content of
        // the last.
        std::function<std::shared_ptr<MRModelSnapshot>()> take;
        QStringList wayPoints, sections, routes;
    };
    // How far each kind reaches differs. For B the route Long is held, but not its section C-D or
    // way point D; for section C-D every section of Long is. The route case goes downwards only:
    // Long also runs over C-D, yet a snapshot of Short leaves it out.
    const Case cases[] = {
        // Way point B ends three sections: they, the routes through them and their way points.
        {"way point", [&] { return model->modelSnapShotForWayPoint(wp("B")); }, {"A", "B", "C", "E"},
         {"A-B", "B-C", "B-E"}, {"Long"}},
        // A section: the routes through it and all their sections and way points.
        {"section", [&] { return model->modelSnapShotForSection(section("C", "D")); }, {"A", "B", "C", "D"},
         {"A-B", "B-C", "C-D"}, {"Long", "Short"}},
        {"sections", [&] { return model->modelSnapShotForSections({section("B", "E")}); }, {"B", "E"}, {"B-E"}, {}},
        {"route", [&] { return model->modelSnapshotForRoute(shortRoute); }, {"C", "D"}, {"C-D"}, {"Short"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = c.take();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(wayPointNames(*snapshot), c.wayPoints);
        EXPECT_EQ(sectionNames(*snapshot), c.sections);
        EXPECT_EQ(routeNames(*snapshot), c.routes);
    }
    EXPECT_FALSE(model->modelSnapShotForWayPoint(nullptr));
    EXPECT_FALSE(model->modelSnapShotForSection(nullptr));
    EXPECT_FALSE(model->modelSnapshotForRoute(nullptr));
    // Taking snapshots must not alter the model they are taken from.
    expectInvariants();
}

TEST_F(ControllerSnapshotTest, TheControllerHasOneScratchSnapshot)
{
    const auto first = model->modelSnapshotForRoute(longRoute);
    first->setUserInfo(QStringLiteral("x"), QStringLiteral("note"));
    first->save();
    const auto second = model->modelSnapShotForSection(section("B", "E"));
    // The same object comes back with new content, so a snapshot in hand is overwritten by the
    // next request. A caller who needs the old content has to serialize it and keep the result.
    EXPECT_EQ(first, second);
    EXPECT_EQ(sectionNames(*first), QStringList{"B-E"});
    EXPECT_TRUE(first->userInfo().isEmpty());
    // The saved state goes as well, so save() does not carry anything over to the next snapshot.
    EXPECT_TRUE(first->savedSerializedState().isEmpty());

    // The ids come in the order of the sections asked for.
    EXPECT_EQ(model->serializedSectionIDsForSections({section("A", "B"), section("C", "D")}),
              (QStringList{section("A", "B")->identifier(), section("C", "D")->identifier()}));
    EXPECT_TRUE(model->serializedSectionIDsForSections({}).isEmpty());
}

TEST_F(ControllerSnapshotTest, FailedChangesLogTheSavedState)
{
    // The save is what gives the handler something to log, since it writes the saved state and not
    // the current content.
    model->modelSnapShotForSection(section("B", "E"))->save();
    testing::internal::CaptureStderr();
    // The handler must cope with having no exception to describe.
    model->handleModelChangeException(nullptr);
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    const QStringList lines = log.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" ===================")));
    EXPECT_TRUE(log.contains(section("B", "E")->identifier()));
    EXPECT_TRUE(log.contains(QStringLiteral("<plist")));
    // QString::count includes overlapping matches, so two hits mean two marks of exactly this
    // length; a single extra sign in either would raise the count.
    EXPECT_EQ(log.count(QStringLiteral("===================")), 2);
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("===================")));
}

TEST_F(ControllerSnapshotTest, TheWholeModelReplacesAnotherModel)
{
    // The debug snapshot goes into the desktop folder, which need not exist where the tests run,
    // and the test needs the file to be written.
    QDir().mkpath(platform::Folders::userDesktop());
    model->writeModelSnapshot();
    const QString path = MRModelController::debugSnapshotPath();
    ASSERT_TRUE(QFile::exists(path));
    // Python reads the file, and what it writes again reads back.
    QTemporaryDir dir;
    const QString rewritten = dir.filePath("rewritten.plist");
    modeltest::runFixtureScript(QStringLiteral("Model/ModelSnapshotFixture.py"), {path, rewritten, "binary"});

    // A controller without array controllers makes its own.
    const auto other = std::make_shared<MRModelController>();
    platform::Error error;
    const auto snapshot = other->replaceContentsByModelSnaphotFromPath(rewritten, &error);
    ASSERT_TRUE(snapshot) << error.description().toStdString();
    // The two models share no objects, so equal forms mean that every element was rebuilt with its
    // values and its identifier.
    EXPECT_EQ(modelForms(*other), modelForms(*model));
    EXPECT_EQ(other->sections().size(), 4);
    EXPECT_EQ(other->routeWithIdentifier(longRoute->identifier())->lastWayPoint()->name(), QStringLiteral("D"));
    // Each rebuilt section must know the controller that took it in, not the one the snapshot came
    // from.
    for (const auto &section : other->sections())
        EXPECT_EQ(section->modelController().get(), other.get());
    other->dispose();
}

TEST_F(ControllerSnapshotTest, SelectionAndMutationMarksAreRestored)
{
    QDir().mkpath(platform::Folders::userDesktop());
    // One element of each kind is selected, so that each of the three selection entries has an id
    // to record.
    model->setSelectedSection(section("B", "C"));
    model->setSelectedRoute(longRoute);
    model->setSelectedWayPoint(wp("A"));
    model->writeModelSnapshotForSelection();

    // The file holds the selection with all it depends on, and the selected ids.
    const QVariantMap root =
        platform::PropertyList::read(platform::FileData::read(MRModelController::debugSnapshotPath())).toMap();
    EXPECT_EQ(root.value("selection").toMap(),
              (QVariantMap{{"selectedSection", section("B", "C")->identifier()},
                           {"selectedRoute", longRoute->identifier()},
                           {"selectedWayPoint", wp("A")->identifier()}}));

    // A recorded mutation marks the sections it touched.
    QVariantMap marked = root;
    // The ids are chosen to show three outcomes: object and otherSection name sections of the
    // file, while oldSection names none and must be passed over without failing the read.
    marked.insert("mutation", QVariantMap{{"object", section("A", "B")->identifier()},
                                          {"otherSection", section("C", "D")->identifier()},
                                          {"oldSection", "MRSection_gone"},
                                          {"action", "collapseSection:"}});
    QTemporaryDir dir;
    const QString path = dir.filePath("marked.plist");
    writeFile(path, plist(marked));

    const auto other = MRModelController::createWithModelSnaphotFromPath(path);
    ASSERT_TRUE(other->selectedSection());
    EXPECT_EQ(other->selectedSection()->identifier(), section("B", "C")->identifier());
    ASSERT_TRUE(other->selectedRoute());
    EXPECT_EQ(other->selectedRoute()->name(), QStringLiteral("Long"));
    ASSERT_TRUE(other->selectedWayPoint());
    EXPECT_EQ(other->selectedWayPoint()->name(), QStringLiteral("A"));
    // The rebuilt sections are other objects, so they are matched by identifier. Without a match
    // the answer is 0, which differs from both marks expected below.
    const auto colorOf = [&](const char *a, const char *b) {
        for (const auto &rebuilt : other->sections()) {
            if (rebuilt->identifier() == section(a, b)->identifier())
                return rebuilt->labelColor();
        }
        return std::uint64_t(0);
    };
    // The section under "object" gets 200 and the one under "otherSection" gets 120, which keeps
    // the two apart after loading.
    EXPECT_EQ(colorOf("A", "B"), 200u);
    EXPECT_EQ(colorOf("C", "D"), 120u);
    // B-C is selected but not part of the mutation, so its colour stays as it was.
    EXPECT_EQ(colorOf("B", "C"), section("B", "C")->labelColor());
    other->dispose();
}

TEST_F(ControllerSnapshotTest, UnresolvedSectionEndsAreRepaired)
{
    // No route runs over B-E, so the snapshot holds one section and two way points, and the loss
    // of E affects nothing else.
    const auto snapshot = model->modelSnapShotForSection(section("B", "E"));
    QVariantMap root = snapshot->serialize();
    QVariantMap contents = root.value("contents").toMap();
    // The file lost way point E.
    QVariantList wayPoints;
    // E is taken out of the way point list alone; the section's form still names its id, which now
    // leads nowhere.
    for (const QVariant &form : contents.value("waypoints").toList()) {
        if (form.toMap().value("name") != QVariant(QStringLiteral("E")))
            wayPoints.append(form);
    }
    contents.insert("waypoints", wayPoints);
    root.insert("contents", contents);
    QTemporaryDir dir;
    const QString path = dir.filePath("repair.plist");
    writeFile(path, plist(root));

    const auto other = std::make_shared<MRModelController>();
    const auto read = other->replaceContentsByModelSnaphotFromPath(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(other->sections().size(), 1);
    const auto repaired = other->sections().first()->endWayPoint();
    ASSERT_TRUE(repaired);
    // The new end must lie exactly where E was. With E gone from the list, the position has to
    // come from the section's track.
    EXPECT_EQ(repaired->geoPosition().lat, wp("E")->geoPosition().lat);
    EXPECT_EQ(repaired->geoPosition().lon, wp("E")->geoPosition().lon);
    EXPECT_TRUE(other->containsWayPoint(repaired.get()));
    // B from the file and the way point made for the missing end.
    EXPECT_EQ(other->wayPoints().size(), 2);
    other->dispose();
}

TEST_F(ControllerSnapshotTest, BadSnapshotsLeaveTheModelAsItWas)
{
    model->setSelectedSection(section("C", "D"));
    const Forms before = modelForms(*model);
    model->writeModelSnapshot();
    // The serialized form is a value of its own and is not affected when the controller fills its
    // snapshot again. Section A-B lies on the route Long, so the form also has a route for the
    // last case to damage.
    const QVariantMap good = model->modelSnapShotForSection(section("A", "B"))->serialize();

    const auto withContents = [&](const std::function<void(QVariantMap &contents)> &change) {
        QVariantMap root = good;
        QVariantMap contents = root.value("contents").toMap();
        change(contents);
        root.insert("contents", contents);
        return plist(root);
    };
    struct Case
    {
        const char *name;
        QByteArray data;
    };
    const Case cases[] = {
        {"no property list", QByteArray("<plist>broken")},
        // A section whose end is unknown and whose track is empty cannot be repaired.
        {"section without ends or points", withContents([](QVariantMap &contents) {
             QVariantList sections = contents.value("sections").toList();
             QVariantMap form = sections.at(0).toMap();
             form.remove("start");
             form.remove("end");
             // The track is replaced by one with an id and no points, which removes the positions
             // from which lost ends could be restored.
             form.insert("track", QVariantMap{{"id", "MRTrack_X"}});
             sections[0] = form;
             contents.insert("sections", sections);
         })},
        {"way point without position", withContents([](QVariantMap &contents) {
             QVariantList wayPoints = contents.value("waypoints").toList();
             QVariantMap form = wayPoints.at(0).toMap();
             form.remove("latitude");
             form.remove("longitude");
             wayPoints[0] = form;
             contents.insert("waypoints", wayPoints);
         })},
        {"route without start", withContents([](QVariantMap &contents) {
             QVariantList routes = contents.value("routes").toList();
             QVariantMap form = routes.at(0).toMap();
             // The id is well formed but belongs to no way point, so the route has nowhere to
             // begin.
             form.insert("start", "MRWayPoint_gone");
             routes[0] = form;
             contents.insert("routes", routes);
         })},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("bad.plist");
        writeFile(path, c.data);
        platform::Error error;
        EXPECT_FALSE(model->replaceContentsByModelSnaphotFromPath(path, &error));
        EXPECT_FALSE(error.isNull());
        // The replacement is all or nothing: these files fail at different depths, and none of
        // them may have removed or added anything by then.
        EXPECT_EQ(modelForms(*model), before);
        // The very same section object is still selected, so the old elements were not dropped and
        // rebuilt on the way.
        EXPECT_EQ(model->selectedSection(), section("C", "D"));
        expectInvariants();
    }
    platform::Error error;
    // A file that cannot be opened follows the same rule as one that cannot be understood: no
    // result, an error, and an unchanged model.
    EXPECT_FALSE(model->replaceContentsByModelSnaphotFromPath(dir.filePath("missing.plist"), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(modelForms(*model), before);
}

} // namespace MRModelSnapshotTestsFile
