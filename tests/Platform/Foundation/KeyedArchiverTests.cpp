/*
 * Tests the keyed archiver and unarchiver against each other, against Python's plistlib and
 * against archives put together by hand. Helpers build a sample graph or raw $objects tables; the
 * tests send them through the archiver, the unarchiver or both and compare decoded objects, a text
 * form of the property list, or the bytes themselves. Failures are checked by error code and by a
 * piece of the message, so that an input must fail for the intended reason. An unarchiver keeps
 * its failure and the objects it has read, which is why many tests make a fresh one for each step.
 */
#include "KeyedArchiveTestModel.h"
#include "PropertyListTestSupport.h"
#include "PythonProgram.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace platform;
using archivetest::ArchiveLeaf;
using archivetest::ArchiveNode;
using archivetest::makeNode;

namespace {

using moraveltest::Python;

using plisttest::I;
// Makes a reference to the entry at position v of $objects. A UID is a type of its own in a
// property list, so U(3) points to an entry while I(3) is just the number 3; several damaged
// archives rest on that difference.
QVariant U(quint64 v) { return QVariant::fromValue(PropertyListUid{v}); }

// Everything the sample archives hold, for decode calls that only test the structure.
const QStringList AllSampleClasses{QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),
                                   QStringLiteral("NSString"),     QStringLiteral("NSNumber"),
                                   QStringLiteral("NSDate"),       QStringLiteral("NSValue"),
                                   QStringLiteral("NSNull"),       QStringLiteral("ArchiveNode")};

// A keyed archive put together by hand from its $objects and $top, for inputs our archiver
// would never write.
QByteArray handMade(const QVariantList &objects, const QVariant &top = QVariantMap{{QStringLiteral("root"), U(1)}},
                    const QString &archiver = QStringLiteral("NSKeyedArchiver"))
{
    // Nothing here checks that the parts fit together, so a test can pass references that lead
    // nowhere or a $top of the wrong kind. The default $top refers to entry 1, because entry 0 is
    // expected to be "$null"; callers using it put their root second.
    const QVariantMap archive{{QStringLiteral("$archiver"), archiver},
                              {QStringLiteral("$version"), I(100000)},
                              {QStringLiteral("$top"), top},
                              {QStringLiteral("$objects"), objects}};
    return PropertyList::write(archive, PropertyList::Format::Binary);
}

QVariantMap classRecord(const QStringList &chain)
{
    // The chain runs from the class itself up to its last base, and its first name doubles as
    // $classname, so it must not be empty.
    return {{QStringLiteral("$classname"), chain.first()}, {QStringLiteral("$classes"), chain}};
}

// The graph of keyedarchive.py's sample: A and B refer to each other, C (a leaf) is one of
// A's children and also the root's "shared", A holds a node as a nested archive.
QVariantMap sampleGraph()
{
    auto a = makeNode(QStringLiteral("A"));
    auto b = makeNode(QStringLiteral("B"));
    // A leaf in a list declared for nodes: reading it back as a leaf proves that the class comes
    // from the archive and not from the declared element type.
    auto c = std::make_shared<ArchiveLeaf>();
    c->name = QStringLiteral("C");
    c->count = 7;
    c->weight = 4;
    a->count = 3;
    a->weight = 2.5;
    a->flag = true;
    a->peer = b;
    b->peer = a;
    a->children = {c};
    a->nested = makeNode(QStringLiteral("inner"));
    a->nested->count = 11;
    // QVariantMap keeps its keys sorted, so "nodes" is archived before "shared". C is therefore
    // met first as A's child, and "shared" becomes a reference back to it.
    return {{QStringLiteral("version"), I(14)},
            {QStringLiteral("nodes"), toVariant(QList<std::shared_ptr<ArchiveNode>>{a, b})},
            {QStringLiteral("shared"), toVariant(c)},
            {QStringLiteral("title"), QStringLiteral("Route \u00e9t\u00e9")},
            {QStringLiteral("saved"), QVariant::fromValue(Date(1000.5))},
            {QStringLiteral("origin"), QPointF(1.5, -2)},
            {QStringLiteral("none"), null()}};
}

// Checks a decoded sample graph, whoever wrote it; `written` tells our archive (which writes
// every scalar) from the script's (which leaves B's out).
void expectSampleGraph(const QVariant &root)
{
    const QVariantMap map = root.toMap();
    // A failing ASSERT leaves this helper but not the test that called it, so the caller's later
    // checks still run.
    ASSERT_EQ(map.size(), 7) << plisttest::describe(root).toStdString();
    EXPECT_EQ(map.value(QStringLiteral("version")), I(14));
    EXPECT_EQ(map.value(QStringLiteral("title")).toString(), QStringLiteral("Route \u00e9t\u00e9"));
    EXPECT_EQ(map.value(QStringLiteral("saved")).value<Date>(), Date(1000.5));
    EXPECT_EQ(map.value(QStringLiteral("origin")).toPointF(), QPointF(1.5, -2));
    EXPECT_TRUE(isNull(map.value(QStringLiteral("none"))));

    const auto nodes = objectListFromVariant<ArchiveNode>(map.value(QStringLiteral("nodes")));
    ASSERT_EQ(nodes.size(), 2);
    const auto &a = nodes[0];
    const auto &b = nodes[1];
    EXPECT_EQ(a->name, QStringLiteral("A"));
    EXPECT_EQ(a->archivedVersion, 2);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->weight, 2.5);
    EXPECT_TRUE(a->flag);
    // One object per archived object: the cycle and the shared leaf keep their identity.
    EXPECT_EQ(a->peer, b);
    // Comparing shared pointers compares addresses, so an equal copy of A would not pass.
    EXPECT_EQ(b->peer, a);
    ASSERT_EQ(a->children.size(), 1);
    EXPECT_EQ(a->children[0], objectFromVariant<ArchiveNode>(map.value(QStringLiteral("shared"))));
    // The list gives out ArchiveNode pointers; the cast succeeds only if the unarchiver really
    // made the subclass.
    const auto c = std::dynamic_pointer_cast<ArchiveLeaf>(a->children[0]);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, QStringLiteral("C"));
    EXPECT_EQ(c->count, 7);
    EXPECT_EQ(c->weight, 4.0);
    EXPECT_FALSE(c->peer);
    ASSERT_TRUE(a->nested);
    EXPECT_EQ(a->nested->name, QStringLiteral("inner"));
    EXPECT_EQ(a->nested->count, 11);
    // B's archivedVersion is left to the callers, because the archives differ there: the script's
    // holds 1, ours holds 2.
    EXPECT_EQ(b->name, QStringLiteral("B"));
    // Zero, false and empty are also what missing keys read as, so these checks hold whether or
    // not the writer stored B's scalars.
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(b->weight, 0.0);
    EXPECT_FALSE(b->flag);
    EXPECT_TRUE(b->children.isEmpty());
    EXPECT_FALSE(b->nested);
}

// ---- Against Python's plistlib ----

// An archive written by plistlib alone, in both forms: a shared object, a cycle, a nested
// archive, keys left out, a class version key, a subclass, a real where an integer is read
// and an integer where a real is read.
TEST(KeyedArchiver, DecodesArchiveWrittenByPython)
{
    for (const QString &form : {QStringLiteral("binary"), QStringLiteral("xml")}) {
        SCOPED_TRACE(form.toStdString());
        // Made anew for each form and removed at the end of the pass, so the second pass cannot
        // read the first one's file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.archive"));
        QString output;
        ASSERT_EQ(plisttest::run(Python,
                                 {plisttest::sourceFolder() + QStringLiteral("/keyedarchive.py"),
                                  QStringLiteral("write"), path, form},
                                 &output),
                  0)
            << output.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // Makes sure the script wrote the form that was asked for; otherwise both passes could
        // test the same one.
        EXPECT_EQ(PropertyList::detectFormat(data),
                  form == QLatin1String("xml") ? PropertyList::Format::Xml : PropertyList::Format::Binary);
        Error error;
        const QVariant root = KeyedUnarchiver::unarchivedObject(data, AllSampleClasses, &error);
        ASSERT_TRUE(error.isNull()) << error.description().toStdString();
        expectSampleGraph(root);
        const auto b = objectListFromVariant<ArchiveNode>(root.toMap().value(QStringLiteral("nodes"))).value(1);
        // The registered class version is 2, so reading 1 shows that the number comes from the
        // archive and not from the class.
        EXPECT_EQ(b->archivedVersion, 1);
    }
}

// Our archive of the same graph, read by plistlib: the layout keys, "$null" first, one record
// per object with its class chain, references that resolve, the shared and cyclic objects
// referred to, not repeated.
TEST(KeyedArchiver, ArchiveReadsInPython)
{
    Error error;
    const QByteArray data = KeyedArchiver::archivedData(sampleGraph(), &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
    EXPECT_TRUE(data.startsWith("bplist00"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.archive"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Closing flushes QFile's buffer, so the script started next finds the whole archive on disk.
    file.close();
    QString output;
    ASSERT_EQ(plisttest::run(Python,
                             {plisttest::sourceFolder() + QStringLiteral("/keyedarchive.py"), QStringLiteral("dump"), path},
                             &output),
              0)
        << output.toStdString();
    // In the dump "#" numbers an object where it is first met and "@" refers back to it. A is 1,
    // its child C is 2 and B is 3, since A's children come before its peer. B's peer is then
    // @ArchiveNode#1, which closes the cycle, and "shared" is @ArchiveLeaf#2. The nested archive
    // counts from 1 again because it is an archive of its own. B shows neither children nor
    // nested, as encodeWithCoder leaves those keys out when there is nothing to store.
    const QString expected = QStringLiteral(
        "root: NSDictionary{"
        "str:'nodes': NSArray[ArchiveNode#1{ArchiveNode_version=int:2, "
        "children=NSArray[ArchiveLeaf#2{ArchiveNode_version=int:2, count=int:7, flag=bool:False, name=str:'C', "
        "peer=nil, weight=real:4.0}], count=int:3, flag=bool:True, name=str:'A', "
        "nested=archive(root: ArchiveNode#1{ArchiveNode_version=int:2, count=int:11, flag=bool:False, "
        "name=str:'inner', peer=nil, weight=real:0.0} | classes <ArchiveNode,NSObject>), "
        "peer=ArchiveNode#3{ArchiveNode_version=int:2, count=int:0, flag=bool:False, name=str:'B', "
        "peer=@ArchiveNode#1, weight=real:0.0}, weight=real:2.5}, @ArchiveNode#3], "
        "str:'none': NSNull(), "
        "str:'origin': NSValue(NS.pointval=str:'{1.5, -2}', NS.special=int:1), "
        "str:'saved': NSDate(NS.time=real:1000.5), "
        "str:'shared': @ArchiveLeaf#2, "
        "str:'title': str:'Route \u00e9t\u00e9', "
        "str:'version': int:14} "
        "| classes <ArchiveLeaf,ArchiveNode,NSObject> <ArchiveNode,NSObject> <NSArray,NSObject> "
        "<NSDate,NSObject> <NSDictionary,NSObject> <NSNull,NSObject> <NSValue,NSObject>\n");
    // The whole text is compared, so an extra key, a repeated object or a number stored as another
    // kind fails as well as a wrong value.
    EXPECT_EQ(output, expected);

    // And it reads back into the same graph here.
    const QVariant root = KeyedUnarchiver::unarchivedObject(data, AllSampleClasses, &error);
    ASSERT_TRUE(error.isNull()) << error.description().toStdString();
    expectSampleGraph(root);
}

// ---- Values and scalars ----

TEST(KeyedArchiver, ValuesRoundTrip)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray bytes("\x00\x01\xff", 3);
    // What is written and what is read are listed apart, since some types come back as others: a
    // float as a double, a string list as a plain list, an ordered dictionary as a QVariantMap
    // without its order, and a QDateTime as a Date. The last also shows where Date starts
    // counting: 978307200 + 60 seconds in Unix time come back as Date(60).
    const struct
    {
        const char *name;
        QVariant written;
        QVariant read;
    } cases[] = {
        {"string", QStringLiteral("Stra\u00dfe \U0001F6B2"), QStringLiteral("Stra\u00dfe \U0001F6B2")},
        {"empty string is not nil", QString(QLatin1String("")), QString(QLatin1String(""))},
        {"null string is nil", QString(), QVariant()},
        {"nil", QVariant(), QVariant()},
        {"int", 42, I(42)},
        {"negative int64", I(-5000000000), I(-5000000000)},
        {"unsigned above int64", QVariant::fromValue<quint64>(18446744073709551615ull),
         QVariant::fromValue<quint64>(18446744073709551615ull)},
        {"double", 0.1, 0.1},
        {"float", 1.5f, 1.5},
        {"bool", true, true},
        {"data", bytes, bytes},
        {"date", QVariant::fromValue(Date(-12.25)), QVariant::fromValue(Date(-12.25))},
        {"date time", QDateTime::fromSecsSinceEpoch(978307200 + 60, Qt::UTC), QVariant::fromValue(Date(60))},
        {"array", QVariantList{I(1), QStringLiteral("x"), QVariantList{}}, QVariantList{I(1), QStringLiteral("x"), QVariantList{}}},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")}, QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {"dictionary", QVariantMap{{QStringLiteral("k"), I(1)}, {QStringLiteral("m"), QVariantMap{}}},
         QVariantMap{{QStringLiteral("k"), I(1)}, {QStringLiteral("m"), QVariantMap{}}}},
        {"ordered dictionary", QVariant::fromValue(OrderedDictionary{{QStringLiteral("z"), I(1)}, {QStringLiteral("a"), I(2)}}),
         QVariantMap{{QStringLiteral("z"), I(1)}, {QStringLiteral("a"), I(2)}}},
        {"point", QPointF(0.1, -3), QPointF(0.1, -3)},
        {"null object", null(), null()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        const QByteArray data = KeyedArchiver::archivedData(c.written, &error);
        ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
        // NSObject as the allowed class admits each kind of value used here, so a failure in this
        // test comes from the value and not from the class check.
        const QVariant read = KeyedUnarchiver::unarchivedObject(data, {QStringLiteral("NSObject")}, &error);
        EXPECT_TRUE(error.isNull()) << error.description().toStdString();
        // Compares a text form, which covers nested collections in one go. Dates, points and the
        // null object are then compared as values too.
        EXPECT_EQ(plisttest::describe(read), plisttest::describe(c.read));
        if (c.read.metaType() == QMetaType::fromType<Date>()) {
            EXPECT_EQ(read.value<Date>(), c.read.value<Date>());
        }
        if (c.read.metaType() == QMetaType::fromType<QPointF>()) {
            EXPECT_EQ(read.toPointF(), c.read.toPointF());
        }
        if (isNull(c.read)) {
            EXPECT_TRUE(isNull(read));
        }
    }
}

// A node whose initWithCoder reads one scalar of the archive's "v" in the way the test asks.
struct ScalarProbe
{
    const char *name;
    QVariant stored; // invalid: the key is missing
    // Passes its second argument on as `ok`. With null a value of the wrong kind fails the whole
    // unarchiver; with a pointer it is only reported there.
    std::function<QVariant(KeyedUnarchiver &, bool *)> read;
    QVariant expected; // invalid: the decoding fails
};

TEST(KeyedArchiver, ScalarsConvertAndFailOnOtherKinds)
{
    auto asBool = [](KeyedUnarchiver &u, bool *ok) { return QVariant(u.decodeBoolForKey(QStringLiteral("v"), ok)); };
    auto asInt32 = [](KeyedUnarchiver &u, bool *ok) { return QVariant(u.decodeInt32ForKey(QStringLiteral("v"), ok)); };
    // Goes through I() so that the result has the same variant type as the expected values, which
    // are made with I() as well.
    auto asInt64 = [](KeyedUnarchiver &u, bool *ok) { return I(u.decodeInt64ForKey(QStringLiteral("v"), ok)); };
    auto asDouble = [](KeyedUnarchiver &u, bool *ok) { return QVariant(u.decodeDoubleForKey(QStringLiteral("v"), ok)); };
    auto asFloat = [](KeyedUnarchiver &u, bool *ok) { return QVariant(u.decodeFloatForKey(QStringLiteral("v"), ok)); };
    // An invalid variant marks the cases that must fail. A missing key is not one of them: its
    // expected value is a valid 0 or false.
    const QVariant fails;
    // Integers and reals are treated differently at the edges. The integer 2147483648 is one above
    // the int32 maximum and fails, while the real 1e30 is cut to the largest int64. Reals lose
    // their fraction towards zero, so 7.9 gives 7 and -7.9 gives -7. The lowest int32 is written
    // as -2147483647 - 1 because 2147483648 alone does not fit an int.
    const ScalarProbe cases[] = {
        {"missing bool", {}, asBool, false},
        {"missing int32", {}, asInt32, 0},
        {"missing int64", {}, asInt64, I(0)},
        {"missing double", {}, asDouble, 0.0},
        {"int as double", I(4), asDouble, 4.0},
        {"real as int64 cuts the fraction", 7.9, asInt64, I(7)},
        {"negative real as int32", -7.9, asInt32, -7},
        {"huge real as int64 saturates", 1e30, asInt64, I(std::numeric_limits<qint64>::max())},
        {"bool as int64", true, asInt64, I(1)},
        {"int as bool", I(2), asBool, true},
        {"real as float", 0.5, asFloat, 0.5f},
        {"real beyond float", 1e300, asFloat, std::numeric_limits<float>::infinity()},
        {"int32 at its limit", I(-2147483648LL), asInt32, -2147483647 - 1},
        {"int beyond 32 bits", I(2147483648LL), asInt32, fails},
        {"string as double", QStringLiteral("3.33"), asDouble, fails},
        {"data as bool", QByteArray("x"), asBool, fails},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // "after" holds a good value that is read after the probe: 99 means that decoding went on,
        // 0 that the unarchiver had stopped.
        QVariantMap top{{QStringLiteral("after"), I(99)}};
        if (c.stored.isValid())
            top.insert(QStringLiteral("v"), c.stored);
        // The scalars sit directly in $top, so no object and no root are needed.
        const QByteArray data = handMade({QStringLiteral("$null")}, top);
        {
            KeyedUnarchiver unarchiver(data);
            const QVariant value = c.read(unarchiver, nullptr);
            if (c.expected.isValid()) {
                EXPECT_FALSE(unarchiver.hasFailed()) << unarchiver.error().description().toStdString();
                EXPECT_EQ(value, c.expected);
            } else {
                EXPECT_TRUE(unarchiver.hasFailed());
                EXPECT_EQ(unarchiver.error().code(), KeyedUnarchiver::ReadCorruptError);
                EXPECT_EQ(value.toDouble(), 0.0);
                // Once failed, every later call answers 0.
                EXPECT_EQ(unarchiver.decodeInt64ForKey(QStringLiteral("after")), 0);
            }
        }
        {
            // With `ok` given, a bad value is the caller's to handle and the decoding goes on.
            KeyedUnarchiver unarchiver(data);
            // Starts as false, so the success cases show that the call sets it. It becomes true
            // for a missing key as well, because 0 is a proper answer there.
            bool ok = false;
            const QVariant value = c.read(unarchiver, &ok);
            EXPECT_EQ(ok, c.expected.isValid());
            EXPECT_FALSE(unarchiver.hasFailed());
            EXPECT_EQ(unarchiver.decodeInt64ForKey(QStringLiteral("after")), 99);
        }
    }
}

TEST(KeyedArchiver, ScalarsAreStoredInPlaceAndObjectsByReference)
{
    KeyedArchiver archiver;
    archiver.encodeInt32ForKey(-3, QStringLiteral("i32"));
    archiver.encodeInt64ForKey(1LL << 40, QStringLiteral("i64"));
    archiver.encodeDoubleForKey(2.5, QStringLiteral("d"));
    archiver.encodeFloatForKey(0.25f, QStringLiteral("f"));
    archiver.encodeBoolForKey(true, QStringLiteral("b"));
    archiver.encodeObjectForKey(QStringLiteral("text"), QStringLiteral("s"));
    // The same text under a second key: both keys must end up with a reference to one stored
    // string.
    archiver.encodeObjectForKey(QStringLiteral("text"), QStringLiteral("again"));
    archiver.encodeObjectForKey(QVariant(), QStringLiteral("nil"));
    // Read as a plain property list, past the unarchiver, to see how the archive is laid out.
    const QVariantMap plist = PropertyList::read(archiver.encodedData()).toMap();
    const QVariantMap top = plist.value(QStringLiteral("$top")).toMap();
    // Scalars appear with their values in $top, and objects as positions in $objects. Both strings
    // are uid:1, and nil is uid:0, the place of "$null". The int64 is 1 << 40, or 1099511627776,
    // too large for 32 bits.
    EXPECT_EQ(plisttest::describe(top),
              QStringLiteral("{again=uid:1, b=bool:true, d=real:2.5, f=real:0.25, i32=int:-3, i64=int:1099511627776, "
                             "nil=uid:0, s=uid:1}"));
    // Equal strings are stored once.
    EXPECT_EQ(plisttest::describe(plist.value(QStringLiteral("$objects"))), QStringLiteral("[string:\"$null\", string:\"text\"]"));
    EXPECT_EQ(plist.value(QStringLiteral("$version")), I(100000));
    EXPECT_EQ(plist.value(QStringLiteral("$archiver")).toString(), QStringLiteral("NSKeyedArchiver"));

    // The archive is asked for a second time here, so encodedData must not use up what was
    // encoded.
    KeyedUnarchiver unarchiver(archiver.encodedData());
    // Both "nil" and "missing" decode to a null string below; asking for the key is what tells
    // them apart.
    EXPECT_TRUE(unarchiver.containsValueForKey(QStringLiteral("nil")));
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("missing")));
    EXPECT_TRUE(unarchiver.decodeStringForKey(QStringLiteral("nil")).isNull());
    EXPECT_TRUE(unarchiver.decodeStringForKey(QStringLiteral("missing")).isNull());
    EXPECT_EQ(unarchiver.decodeStringForKey(QStringLiteral("again")), QStringLiteral("text"));
    EXPECT_EQ(unarchiver.decodeInt64ForKey(QStringLiteral("i64")), 1LL << 40);
    EXPECT_EQ(unarchiver.decodeFloatForKey(QStringLiteral("f")), 0.25f);
    EXPECT_FALSE(unarchiver.hasFailed());
}

TEST(KeyedArchiver, PointsReadFromStringsAndValues)
{
    // A point stored as its text (as old archives hold one) or as a point value.
    const QByteArray data = handMade({QStringLiteral("$null"), QStringLiteral("{8.5, 47.25}"),
                                      QVariantMap{{QStringLiteral("NS.pointval"), QStringLiteral("{1, 2}")},
                                                  {QStringLiteral("NS.special"), I(1)},
                                                  {QStringLiteral("$class"), U(3)}},
                                      classRecord({QStringLiteral("NSValue"), QStringLiteral("NSObject")})},
                                     QVariantMap{{QStringLiteral("WGS84Location"), U(1)},
                                                 {QStringLiteral("value"), U(2)},
                                                 {QStringLiteral("inline"), QStringLiteral("{-1, 0.5}")}});
    // The three keys reach a point by different ways: "WGS84Location" refers to a text entry,
    // "value" to an NSValue record whose class is entry 3, and "inline" holds its text in $top
    // without a reference. A missing key gives (0, 0) and is no failure.
    KeyedUnarchiver unarchiver(data);
    EXPECT_EQ(unarchiver.decodePointForKey(QStringLiteral("WGS84Location")), QPointF(8.5, 47.25));
    EXPECT_EQ(unarchiver.decodePointForKey(QStringLiteral("value")), QPointF(1, 2));
    EXPECT_EQ(unarchiver.decodePointForKey(QStringLiteral("inline")), QPointF(-1, 0.5));
    EXPECT_EQ(unarchiver.decodePointForKey(QStringLiteral("missing")), QPointF(0, 0));
    EXPECT_FALSE(unarchiver.hasFailed()) << unarchiver.error().description().toStdString();
}

// ---- Objects ----

TEST(KeyedArchiver, SameGraphGivesSameBytes)
{
    // Each call builds its own graph with objects at other addresses, so the output must not
    // depend on pointers or on the order of allocation.
    const QByteArray first = KeyedArchiver::archivedData(sampleGraph());
    const QByteArray second = KeyedArchiver::archivedData(sampleGraph());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
}

// The layout of the archive, pinned by a digest: the sample graph with every kind of value,
// many objects of one class (strings and numbers that repeat, more than 255 objects, so
// references take two bytes) and a list shared by two keys.
TEST(KeyedArchiver, OutputBytesStayTheSame)
{
    QVariantMap graph = sampleGraph();
    QList<std::shared_ptr<ArchiveNode>> many;
    // The remainders make names and counts repeat: 7 names and 5 counts serve 300 nodes, which
    // exercises the reuse of equal values. The weights are multiples of 0.25, exact in binary, so
    // rounding cannot alter the digest.
    for (int i = 0; i < 300; ++i) {
        auto node = makeNode(QStringLiteral("n%1").arg(i % 7));
        node->count = i % 5;
        node->weight = i * 0.25;
        node->flag = i % 2 == 0;
        many.append(node);
    }
    // One list goes in under two keys. Copies of a QVariantList share their storage, which lets
    // the archiver see that they are the same.
    const QVariantList shared{I(1), 2.5, QStringLiteral("s")};
    graph.insert(QStringLiteral("many"), toVariant(many));
    graph.insert(QStringLiteral("sharedA"), shared);
    graph.insert(QStringLiteral("sharedB"), shared);
    // The QVariantHash needs care, because the order in which a QHash is walked can change from
    // run to run; the digest holds only if its keys are written in a settled order. The other
    // values cover an empty string, integers beyond 32 bits, a float, raw bytes and an ordered
    // dictionary whose keys are not in sorted order.
    graph.insert(QStringLiteral("values"),
                 QVariantList{QString(QLatin1String("")), I(-5000000000), QVariant::fromValue<quint64>(18446744073709551615ull),
                              1.5f, false, QByteArray("\x00\x01", 2), QStringList{QStringLiteral("a"), QStringLiteral("b")},
                              QVariant::fromValue(OrderedDictionary{{QStringLiteral("z"), I(1)}, {QStringLiteral("a"), I(2)}}),
                              QVariantHash{{QStringLiteral("h"), I(3)}, {QStringLiteral("g"), I(300)}}});
    const QByteArray data = KeyedArchiver::archivedData(graph);
    ASSERT_FALSE(data.isEmpty());
    // The digest covers the input as much as the archiver: a change to sampleGraph, to the loop
    // above or to the keys in encodeWithCoder changes it too, with the archiver untouched.
    EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), QByteArray("34c62e95c57a5f865a6bdfd50e765f6530c5e32b79bc63ffced91aeeb343df9d"));
}

// The same for an archive of more than 65535 objects and bytes, so that references and
// offsets take four bytes: a long list of nodes whose numbers mostly do not repeat, some
// sharing a peer or children, and a node whose nested archive is data.
TEST(KeyedArchiver, LargeOutputBytesStayTheSame)
{
    QList<std::shared_ptr<ArchiveNode>> nodes;
    for (int i = 0; i < 20000; ++i) {
        auto node = makeNode(i % 3 == 0 ? QStringLiteral("n%1").arg(i) : QStringLiteral("m%1").arg(i % 11));
        // i * 37 and 1.0 / (i + 1) differ for each node, so nearly every one adds number objects
        // of its own and the table grows past 65535 entries. The largest count is 19999 * 37 =
        // 739963.
        node->count = i * 37;
        node->weight = 1.0 / (i + 1);
        node->flag = i % 3 == 1;
        // i / 2 is below i, so the peer already exists and no cycle can form: node 10 refers to
        // node 5, node 15 to node 7. Several nodes can share a peer, as 5 and others reach back
        // into the same early part of the list.
        if (i > 0 && i % 5 == 0)
            node->peer = nodes[i / 2];
        // The first match is i = 7, so both earlier nodes exist; the next is 1007, with 1006 and
        // 1005 as its children.
        if (i % 1000 == 7)
            node->children = {nodes[i - 1], nodes[i - 2]};
        nodes.append(node);
    }
    nodes[3]->nested = makeNode(QStringLiteral("inner \u00e9"));
    const QByteArray data = KeyedArchiver::archivedData(QVariantMap{{QStringLiteral("nodes"), toVariant(nodes)}});
    // The trailer's offset and reference sizes.
    ASSERT_GT(data.size(), 32);
    // A binary property list ends in a trailer of 32 bytes that holds the two sizes in its bytes 6
    // and 7. Counted from the end these are 32 - 6 = 26 and 32 - 7 = 25.
    EXPECT_EQ(data.at(data.size() - 26), 4);
    EXPECT_EQ(data.at(data.size() - 25), 4);
    // The two sizes are checked before the digest, so a list that has become too small for
    // four-byte references shows up as that and not as a mere mismatch.
    EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), QByteArray("a24f7f43cda826f44860c47d3fc4194ab302937d466fd839247e2f907bb50bd5"));
}

TEST(KeyedArchiver, XmlOutputReadsBack)
{
    KeyedArchiver archiver;
    archiver.setOutputFormat(PropertyList::Format::Xml);
    // RootKey is the key that unarchivedObject looks for, so an archive made step by step must use
    // it to be readable that way.
    archiver.encodeObjectForKey(QVariant(sampleGraph()), KeyedArchiver::RootKey);
    const QByteArray data = archiver.encodedData();
    // XML property lists have no UID type; a reference is written as a dictionary with this one
    // key. Its presence shows that the references were not written as plain integers.
    EXPECT_TRUE(data.contains("CF$UID"));
    Error error;
    expectSampleGraph(KeyedUnarchiver::unarchivedObject(data, AllSampleClasses, &error));
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
}

TEST(KeyedArchiver, SelfReferenceDecodesToTheSameInstance)
{
    auto node = makeNode(QStringLiteral("loop"));
    node->peer = node;
    node->children = {node, node};
    const QByteArray data = KeyedArchiver::archivedData(node);
    node->peer.reset(); // break the cycle so the test does not leak
    node->children.clear();
    auto read = KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(data);
    ASSERT_TRUE(read);
    // The node asks for its peer while its own initWithCoder is still running, so the unarchiver
    // has to know the instance before it is complete. Registering it only afterwards would give a
    // second copy or endless recursion.
    EXPECT_EQ(read->peer, read);
    ASSERT_EQ(read->children.size(), 2);
    EXPECT_EQ(read->children[0], read);
    // The decoded node holds itself through shared pointers just as the first one did, so this
    // cycle has to be opened as well.
    read->peer.reset();
    read->children.clear();
}

TEST(KeyedArchiver, RefusedObjectReadsAsNil)
{
    auto node = makeNode(QStringLiteral("keeper"));
    // initWithCoder returns false for this name without reporting an error to the coder. The
    // keeper is still read, with a null peer, unlike a node whose nested archive is damaged, which
    // fails the whole decoding.
    node->peer = makeNode(QStringLiteral("refuse"));
    Error error;
    auto read = KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(KeyedArchiver::archivedData(node), &error);
    ASSERT_TRUE(read) << error.description().toStdString();
    EXPECT_FALSE(read->peer);
}

TEST(KeyedArchiver, ClassNamesSubstituteBothWays)
{
    const ClassInfo &nodeClass = *ClassRegistry::classNamed(QStringLiteral("ArchiveNode"));
    auto leaf = std::make_shared<ArchiveLeaf>();
    leaf->name = QStringLiteral("renamed");
    leaf->peer = makeNode(QStringLiteral("plain"));

    KeyedArchiver archiver;
    // Set on this archiver alone, and before encoding, so that the class records are written with
    // the other name.
    archiver.setClassName(QStringLiteral("OldNode"), nodeClass);
    archiver.encodeObjectForKey(leaf, KeyedArchiver::RootKey);
    const QByteArray data = archiver.encodedData();
    const QString dump = plisttest::describe(PropertyList::read(data).toMap().value(QStringLiteral("$objects")));
    // The class itself and the class chains of its subclasses carry the stored name.
    EXPECT_TRUE(dump.contains(QStringLiteral("$classes=[string:\"ArchiveLeaf\", string:\"OldNode\", string:\"NSObject\"]")))
        << dump.toStdString();
    // The peer is a plain node, so here the substitute is the name of the object's own class and
    // not just a link in a subclass's chain.
    EXPECT_TRUE(dump.contains(QStringLiteral("$classname=string:\"OldNode\""))) << dump.toStdString();
    // The inner quotes look for the name as a string value. The key ArchiveNode_version is still
    // written by encodeWithCoder and must not count as a hit.
    EXPECT_FALSE(dump.contains(QStringLiteral("\"ArchiveNode\""))) << dump.toStdString();

    // Without a substitution the stored name is unknown.
    Error error;
    // Allowing ArchiveNode does not help, because the stored name has to lead to a registered
    // class before it can be compared with the allowed ones. The error names the stored class.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(data, {QStringLiteral("ArchiveNode")}, &error).isValid());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("OldNode"))) << error.description().toStdString();

    KeyedUnarchiver unarchiver(data);
    // The opposite direction to setClassName: here the stored name comes second and leads to the
    // class. It applies to this unarchiver alone.
    unarchiver.setClass(nodeClass, QStringLiteral("OldNode"));
    auto read = unarchiver.decodeObjectOfClass<ArchiveNode>(KeyedArchiver::RootKey);
    ASSERT_TRUE(read) << unarchiver.error().description().toStdString();
    EXPECT_TRUE(std::dynamic_pointer_cast<ArchiveLeaf>(read));
    ASSERT_TRUE(read->peer);
    EXPECT_EQ(read->peer->name, QStringLiteral("plain"));
    // The peer's record says OldNode, so it must come back as a plain node although the object
    // that refers to it is a leaf.
    EXPECT_FALSE(std::dynamic_pointer_cast<ArchiveLeaf>(read->peer));
}

TEST(KeyedArchiver, DefaultClassSubstitutionReachesNestedArchives)
{
    const ClassInfo &nodeClass = *ClassRegistry::classNamed(QStringLiteral("ArchiveNode"));
    // A nested archive is read by an unarchiver the class makes itself; only the process-wide
    // setting reaches it.
    auto outer = makeNode(QStringLiteral("outer"));
    outer->nested = makeNode(QStringLiteral("inner"));
    KeyedArchiver::setDefaultClassName(QStringLiteral("LegacyNode"), nodeClass);
    const QByteArray data = KeyedArchiver::archivedData(outer);
    // Giving the class its own name undoes the setting. It holds for the whole process, so without
    // this line later tests would write LegacyNode.
    KeyedArchiver::setDefaultClassName(nodeClass.name(), nodeClass);
    // The reading side has no such name yet, so the archive cannot be read; this shows that the
    // substitute was really written.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(data));

    // Reading needs the setting twice, for the outer node and again inside initWithCoder, where
    // the nested archive gets its own unarchiver. It stays in force afterwards, so a later test
    // cannot count on LegacyNode being unknown.
    KeyedUnarchiver::setDefaultClass(nodeClass, QStringLiteral("LegacyNode"));
    auto read = KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(data);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->nested);
    EXPECT_EQ(read->nested->name, QStringLiteral("inner"));
}

// ---- The allowed classes ----

TEST(KeyedArchiver, OnlyAllowedClassesDecode)
{
    auto node = std::make_shared<ArchiveLeaf>();
    node->name = QStringLiteral("leaf");
    const QByteArray single = KeyedArchiver::archivedData(node);
    const QByteArray list = KeyedArchiver::archivedData(toVariant(QList<std::shared_ptr<ArchiveNode>>{node}));
    const QByteArray map = KeyedArchiver::archivedData(QVariantMap{{QStringLiteral("k"), I(1)}});
    // Made by hand to get an NSMutableArray record, whose chain has NSArray as its base. Entry 1
    // is the array, 2 its class and 3 its single string.
    const QByteArray mutableArray = handMade({QStringLiteral("$null"),
                                              QVariantMap{{QStringLiteral("NS.objects"), QVariantList{U(3)}},
                                                          {QStringLiteral("$class"), U(2)}},
                                              classRecord({QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"),
                                                           QStringLiteral("NSObject")}),
                                              QStringLiteral("x")});
    // A stored class passes if it or one of its bases is allowed, so a mutable array passes as an
    // array but not the other way round. Elements and dictionary keys are checked one by one with
    // the same list. The leaf's own name needs no NSString here, because what an object reads for
    // itself is checked against what it asks for.
    const struct
    {
        const char *name;
        QByteArray data;
        QStringList allowed;
        bool decodes;
    } cases[] = {
        {"the class itself", single, {QStringLiteral("ArchiveLeaf")}, true},
        {"a subclass of an allowed class", single, {QStringLiteral("ArchiveNode")}, true},
        {"everything", single, {QStringLiteral("NSObject")}, true},
        {"another class", single, {QStringLiteral("NSArray"), QStringLiteral("ArchivePlainObject")}, false},
        {"nothing allowed", single, {}, false},
        {"array and its elements", list, {QStringLiteral("NSArray"), QStringLiteral("ArchiveNode")}, true},
        {"array without its elements", list, {QStringLiteral("NSArray")}, false},
        {"elements without the array", list, {QStringLiteral("ArchiveNode")}, false},
        {"dictionary with its string keys", map,
         {QStringLiteral("NSDictionary"), QStringLiteral("NSString"), QStringLiteral("NSNumber")}, true},
        {"dictionary without strings for its keys", map, {QStringLiteral("NSDictionary"), QStringLiteral("NSNumber")}, false},
        {"mutable array as an array", mutableArray, {QStringLiteral("NSArray"), QStringLiteral("NSString")}, true},
        {"array as a mutable array", list, {QStringLiteral("NSMutableArray"), QStringLiteral("ArchiveNode")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        const QVariant value = KeyedUnarchiver::unarchivedObject(c.data, c.allowed, &error);
        EXPECT_EQ(value.isValid(), c.decodes) << error.description().toStdString();
        // Value and error must agree: a value comes without an error, and a refusal comes with
        // one.
        EXPECT_EQ(error.isNull(), c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(error.code(), KeyedUnarchiver::ReadCorruptError);
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("unexpected class")))
                << error.description().toStdString();
        }
    }
}

TEST(KeyedArchiver, SharedValueIsCheckedOnEveryReference)
{
    // One array referred to under two keys: allowed with its elements for the first call, it
    // must still be refused by a second call that does not allow them.
    const QByteArray data = handMade(
        {QStringLiteral("$null"),
         QVariantMap{{QStringLiteral("NS.objects"), QVariantList{U(3)}}, {QStringLiteral("$class"), U(2)}},
         classRecord({QStringLiteral("NSArray"), QStringLiteral("NSObject")}),
         QVariantMap{{QStringLiteral("name"), U(5)}, {QStringLiteral("$class"), U(4)}},
         classRecord({QStringLiteral("ArchiveNode"), QStringLiteral("NSObject")}), QStringLiteral("n")},
        QVariantMap{{QStringLiteral("first"), U(1)}, {QStringLiteral("second"), U(1)}, {QStringLiteral("node"), U(3)}});
    // One unarchiver serves all three keys on purpose, since the point is what happens to objects
    // it has already read. Entry 1 is the array, 3 the node inside it and 5 the node's name.
    KeyedUnarchiver unarchiver(data);
    const auto nodes = objectListFromVariant<ArchiveNode>(
        unarchiver.decodeObjectForKey(QStringLiteral("first"), {QStringLiteral("NSArray"), QStringLiteral("ArchiveNode")}));
    ASSERT_EQ(nodes.size(), 1) << unarchiver.error().description().toStdString();
    EXPECT_EQ(nodes[0]->name, QStringLiteral("n"));
    // The node itself, already read, is checked again too.
    EXPECT_EQ(unarchiver.decodeObjectOfClass<ArchiveNode>(QStringLiteral("node")), nodes[0]);
    // The array itself is allowed here but its node is not, so the refusal must come from looking
    // at the elements again. Returning the stored array without that check would let the node
    // through.
    EXPECT_FALSE(unarchiver.decodeObjectForKey(QStringLiteral("second"), {QStringLiteral("NSArray")}).isValid());
    EXPECT_TRUE(unarchiver.hasFailed());
    // The message carries the key that was being read, which tells this failure from one under
    // "first".
    EXPECT_TRUE(unarchiver.error().localizedDescription().contains(QStringLiteral("'second'")))
        << unarchiver.error().description().toStdString();
}

// ---- Damaged input ----

TEST(KeyedArchiver, DamagedArchivesGiveErrors)
{
    const QVariant null = QStringLiteral("$null");
    const QVariantMap arrayClass = classRecord({QStringLiteral("NSArray"), QStringLiteral("NSObject")});
    const QVariantMap dictionaryClass = classRecord({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
    const QVariantMap nodeClass = classRecord({QStringLiteral("ArchiveNode"), QStringLiteral("NSObject")});
    // Takes the keys by value and adds $class to its copy. The class can be something other than a
    // reference, which several cases below use to damage a record.
    auto record = [](const QVariant &cls, QVariantMap keys) {
        keys.insert(QStringLiteral("$class"), cls);
        return keys;
    };
    // Refers to entry 2 for its class, so the caller must put arrayClass third: "$null", the
    // array, its class.
    auto array = [&](const QVariantList &elements) { return record(U(2), {{QStringLiteral("NS.objects"), elements}}); };
    // Arrays in arrays, one level deeper than allowed, down to an empty one.
    QVariantList deep{null, arrayClass, record(U(1), {{QStringLiteral("NS.objects"), QVariantList{}}})};
    // Each new array holds the one appended just before it: the first pass finds three entries,
    // refers to 2, the empty array, and becomes entry 3. With the empty one this makes
    // MaximumDepth + 1 levels.
    for (int i = 0; i < KeyedUnarchiver::MaximumDepth; ++i)
        deep.append(record(U(1), {{QStringLiteral("NS.objects"), QVariantList{U(quint64(deep.size() - 1))}}}));
    // The outermost array was appended last, so the root is the last entry and not entry 1.
    const QVariantMap deepTop{{QStringLiteral("root"), U(quint64(deep.size() - 1))}};
    // The bytes start like a binary property list but do not go on as one. The inner unarchiver
    // fails, and the node must pass that failure on to the outer one for the case to succeed.
    const QByteArray nestedDamaged = handMade(
        {null, record(U(2), {{QStringLiteral("nested"), U(3)}}), nodeClass, QByteArray("bplist00 but not really")});

    const struct
    {
        const char *name;
        QByteArray data;
        // A piece of the expected message. All these cases give the same error code, so without it
        // an input could fail early for another reason and still pass.
        const char *message;
    } cases[] = {
        {"empty", QByteArray(), "damaged"},
        {"text", QByteArray("hello"), "damaged"},
        {"not a dictionary", PropertyList::write(QVariantList{I(1)}, PropertyList::Format::Binary), "top object"},
        {"another archiver", handMade({null}, QVariantMap{}, QStringLiteral("NSArchiver")), "$archiver"},
        {"no objects", PropertyList::write(QVariantMap{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                                       {QStringLiteral("$version"), I(100000)},
                                                       {QStringLiteral("$top"), QVariantMap{}}},
                                           PropertyList::Format::Binary),
         "$objects"},
        {"$top is an array", handMade({null}, QVariantList{U(0)}), "$top"},
        {"first object is not $null", handMade({QStringLiteral("null"), I(1)}), "$null"},
        {"root beyond the objects", handMade({null, I(1)}, QVariantMap{{QStringLiteral("root"), U(9)}}), "reference to object 9"},
        {"root is not a reference", handMade({null}, QVariantMap{{QStringLiteral("root"), QVariantMap{}}}), "not an object"},
        {"$class refers to a string", handMade({null, record(U(2), {}), QStringLiteral("NSArray")}), "not a class"},
        {"$class refers to a record without a name", handMade({null, record(U(2), {}), QVariantMap{{QStringLiteral("x"), I(1)}}}), "not a class"},
        {"$class is not a reference", handMade({null, record(I(2), {}), arrayClass}), "not a UID"},
        {"$class beyond the objects", handMade({null, record(U(7), {})}), "reference to object 7"},
        {"object without $class", handMade({null, QVariantMap{{QStringLiteral("a"), I(1)}}}), "no \"$class\""},
        {"entry is a bare array", handMade({null, QVariantList{U(0)}}), "neither a value nor an object"},
        {"class not registered", handMade({null, record(U(2), {}), classRecord({QStringLiteral("NoSuchClass"), QStringLiteral("NSObject")})}),
         "NoSuchClass"},
        {"class that does not decode itself",
         handMade({null, record(U(2), {}), classRecord({QStringLiteral("ArchivePlainObject"), QStringLiteral("NSObject")})}),
         "does not decode itself"},
        {"array elements are not an array", handMade({null, record(U(2), {{QStringLiteral("NS.objects"), QStringLiteral("x")}}), arrayClass}),
         "not an array"},
        {"array without elements key", handMade({null, record(U(2), {}), arrayClass}), "NS.objects"},
        {"element beyond the objects", handMade({null, array({U(40)}), arrayClass}), "reference to object 40"},
        {"element is not a reference", handMade({null, array({I(3)}), arrayClass}), "not a UID"},
        {"array contains itself", handMade({null, array({U(1)}), arrayClass}), "contains itself"},
        {"keys and objects differ in number",
         handMade({null, record(U(2), {{QStringLiteral("NS.keys"), QVariantList{U(3)}}, {QStringLiteral("NS.objects"), QVariantList{}}}),
                   dictionaryClass, QStringLiteral("k")}),
         "1 keys and 0 objects"},
        {"dictionary key is a number",
         handMade({null, record(U(2), {{QStringLiteral("NS.keys"), QVariantList{U(3)}}, {QStringLiteral("NS.objects"), QVariantList{U(3)}}}),
                   dictionaryClass, I(5)}),
         "not a string"},
        {"date without time", handMade({null, record(U(2), {{QStringLiteral("NS.time"), QStringLiteral("now")}}),
                                        classRecord({QStringLiteral("NSDate"), QStringLiteral("NSObject")})}),
         "NS.time"},
        {"value that is not a point", handMade({null, record(U(2), {{QStringLiteral("NS.special"), I(3)}}),
                                                classRecord({QStringLiteral("NSValue"), QStringLiteral("NSObject")})}),
         "not a point"},
        {"nesting too deep", handMade(deep, deepTop), "nested deeper"},
        {"object's string key holds a number", handMade({null, record(U(2), {{QStringLiteral("name"), U(3)}}), nodeClass, I(5)}),
         "unexpected class 'NSNumber'"},
        {"object's scalar key holds a string", handMade({null, record(U(2), {{QStringLiteral("count"), QStringLiteral("3")}}), nodeClass}),
         "not a number"},
        {"object's reference key holds a string",
         handMade({null, record(U(2), {{QStringLiteral("peer"), U(3)}}), nodeClass, QStringLiteral("B")}), "unexpected class 'NSString'"},
        {"damaged nested archive", nestedDamaged, "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        // NSObject keeps the check of the caller's classes out of the way. The two cases that
        // expect "unexpected class" get it from the node, which asks for a string as its name and
        // for a node as its peer.
        const QVariant value = KeyedUnarchiver::unarchivedObject(c.data, {QStringLiteral("NSObject")}, &error);
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(error.domain(), Error::CocoaDomain);
        EXPECT_EQ(error.code(), KeyedUnarchiver::ReadCorruptError);
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.message))) << error.description().toStdString();
        // The typed helpers answer nothing as well.
        KeyedUnarchiver unarchiver(c.data);
        // The result is not needed; the call is there to make this unarchiver fail. From then on
        // the typed calls must answer null and 0, even for a root that is present.
        unarchiver.decodeObjectForKey(KeyedArchiver::RootKey, {QStringLiteral("NSObject")});
        EXPECT_TRUE(unarchiver.hasFailed());
        EXPECT_TRUE(unarchiver.decodeStringForKey(KeyedArchiver::RootKey).isNull());
        EXPECT_EQ(unarchiver.decodeInt64ForKey(KeyedArchiver::RootKey), 0);
    }
}

// Every truncation and every single damaged byte of a real archive: each gives the graph or
// an error, never a crash.
TEST(KeyedArchiver, TruncatedAndCorruptedBytesNeverCrash)
{
    const QByteArray data = KeyedArchiver::archivedData(sampleGraph());
    ASSERT_FALSE(data.isEmpty());
    // Stops one short of the full size, so each prefix tried is truly incomplete and must give an
    // error, the empty one included.
    for (qsizetype length = 0; length < data.size(); ++length) {
        Error error;
        const QVariant value = KeyedUnarchiver::unarchivedObject(data.left(length), AllSampleClasses, &error);
        EXPECT_FALSE(value.isValid()) << length;
        EXPECT_FALSE(error.isNull()) << length;
    }
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Three replacements stand in for the 255 other values a byte could take, which keeps the
        // run short while still changing each position.
        for (const char replacement : {'\x00', '\xff', '\x7f'}) {
            QByteArray damaged = data;
            // Writing the same value back would leave the archive undamaged, so there is nothing
            // to test.
            if (damaged[i] == replacement)
                continue;
            damaged[i] = replacement;
            Error error;
            const QVariant value = KeyedUnarchiver::unarchivedObject(damaged, AllSampleClasses, &error);
            // A damaged byte may go unnoticed, for instance one inside a text, so a value without
            // an error is accepted. What must not happen is both at once.
            EXPECT_FALSE(value.isValid() && !error.isNull()) << i;
            // Neither value nor error is right in one case: the root's reference now leads to
            // "$null". The key must then still be there, because a missing root would have to be
            // an error.
            if (!value.isValid() && error.isNull()) { // a root that became nil
                EXPECT_TRUE(KeyedUnarchiver(damaged).containsValueForKey(KeyedArchiver::RootKey)) << i;
            }
        }
    }
}

TEST(KeyedArchiver, UnarchivableValuesFailTheArchive)
{
    const struct
    {
        const char *name;
        QVariant value;
        const char *message;
    } cases[] = {
        {"object that does not encode itself", toVariant(std::make_shared<archivetest::ArchivePlainObject>()), "does not encode itself"},
        {"foreign type", QVariant::fromValue(QUrl(QStringLiteral("https://example.org"))), "QUrl"},
        {"foreign type inside an array", QVariantList{I(1), QVariant::fromValue(QSize(1, 2))}, "QSize"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        // The archive is refused as a whole: even if only one array element cannot be written, no
        // bytes come back.
        EXPECT_TRUE(KeyedArchiver::archivedData(c.value, &error).isEmpty());
        EXPECT_EQ(error.code(), KeyedArchiver::InvalidValueError);
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.message))) << error.description().toStdString();
    }

    // A chain of objects as deep as the unarchiver reads is written and read; one deeper is
    // refused when written.
    for (const int length : {KeyedUnarchiver::MaximumDepth, KeyedUnarchiver::MaximumDepth + 1}) {
        SCOPED_TRACE(length);
        auto head = makeNode(QStringLiteral("0"));
        auto tail = head;
        // The head is already one node, so starting at 1 gives exactly `length` nodes along the
        // peers.
        for (int i = 1; i < length; ++i) {
            tail->peer = makeNode(QString::number(i));
            tail = tail->peer;
        }
        Error error;
        const QByteArray data = KeyedArchiver::archivedData(head, &error);
        // Empty output is expected for the longer chain alone. The writer thus stops where the
        // reader would, and does not produce an archive that cannot be read back.
        EXPECT_EQ(data.isEmpty(), length > KeyedUnarchiver::MaximumDepth);
        if (data.isEmpty()) {
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("deeper"))) << error.description().toStdString();
            continue;
        }
        auto read = KeyedUnarchiver::unarchivedObjectOfClass<ArchiveNode>(data, &error);
        ASSERT_TRUE(read) << error.description().toStdString();
        int count = 0;
        // Walks the peers to count them, since a chain cut short on reading would otherwise go
        // unnoticed.
        for (auto node = read; node; node = node->peer)
            ++count;
        EXPECT_EQ(count, length);
    }

    // The same for dictionaries, each one level as the unarchiver counts them.
    for (const int length : {KeyedUnarchiver::MaximumDepth, KeyedUnarchiver::MaximumDepth + 1}) {
        SCOPED_TRACE(length);
        QVariant chain = QStringLiteral("end");
        // Wraps from the inside out, so there are `length` dictionaries around the text "end". The
        // text itself does not count as a level, or the first length would already be too deep.
        for (int i = 0; i < length; ++i)
            chain = QVariantMap{{QStringLiteral("next"), chain}};
        Error error;
        const QByteArray data = KeyedArchiver::archivedData(chain, &error);
        EXPECT_EQ(data.isEmpty(), length > KeyedUnarchiver::MaximumDepth);
        if (data.isEmpty()) {
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("deeper"))) << error.description().toStdString();
            continue;
        }
        QVariant read = KeyedUnarchiver::unarchivedObject(data, {QStringLiteral("NSDictionary"), QStringLiteral("NSString")}, &error);
        ASSERT_TRUE(error.isNull()) << error.description().toStdString();
        int count = 0;
        // Goes inwards until the value is no longer a dictionary; what is then left in `read` must
        // be the text from the centre.
        for (; read.metaType().id() == QMetaType::QVariantMap; read = read.toMap().value(QStringLiteral("next")))
            ++count;
        EXPECT_EQ(count, length);
        EXPECT_EQ(read.toString(), QStringLiteral("end"));
    }
}

// Thirty levels of collections that each refer ten times to the one below: a few hundred
// bytes that read in a moment as collections shared from level to level. Archived again each
// is archived once, so the archive is about as small as the input, in both forms (an archive
// refers to its objects by number, in XML too), and reads back with the same sharing.
TEST(KeyedArchiver, SharedCollectionsArchiveAtTheirInputSize)
{
    // Followed reference by reference without sharing, 30 levels of ten would lead to 10^30
    // leaves. A reader, writer or check that treats each reference as a new collection would never
    // finish.
    const int levels = 30;
    const QStringList allowed{QStringLiteral("NSArray"), QStringLiteral("NSDictionary"), QStringLiteral("NSString")};
    for (const QString &className : {QStringLiteral("NSArray"), QStringLiteral("NSDictionary")}) {
        SCOPED_TRACE(className.toStdString());
        // $objects: "$null", the levels, the leaf, the class, the keys.
        const quint64 leaf = levels + 1;
        // With 30 levels the entries are: "$null" at 0, the levels at 1 to 30, the leaf at 31, the
        // class at 32 and the keys at 33 to 42.
        const quint64 classUid = levels + 2;
        QVariantList keys;
        for (quint64 k = 0; k < 10; ++k)
            keys.append(U(levels + 3 + k));
        QVariantList objects{QStringLiteral("$null")};
        for (quint64 i = 1; i <= levels; ++i) {
            // Level i refers ten times to entry i + 1, so level 30 reaches entry 31, the leaf,
            // without a special case.
            QVariantMap record{{QStringLiteral("NS.objects"), QVariantList(10, U(i + 1))}, {QStringLiteral("$class"), U(classUid)}};
            if (className == QLatin1String("NSDictionary"))
                record.insert(QStringLiteral("NS.keys"), keys);
            objects.append(record);
        }
        objects.append(QStringLiteral("leaf"));
        objects.append(classRecord({className, QStringLiteral("NSObject")}));
        for (int k = 0; k < 10; ++k)
            objects.append(QStringLiteral("k%1").arg(k));
        // Guards the positions worked out above: 43 entries in all, which is 31 + 12. An entry
        // added or moved without adjusting the numbers would make the references point to the
        // wrong things.
        ASSERT_EQ(quint64(objects.size()), leaf + 12);
        const QByteArray input = handMade(objects);

        Error error;
        const QVariant value = KeyedUnarchiver::unarchivedObject(input, allowed, &error);
        QVariant end;
        // Besides the depth this checks that the ten elements of a level are shared.
        ASSERT_EQ(plisttest::sharedLevels(value, 10, &end), levels) << error.description().toStdString();

        const QByteArray written = KeyedArchiver::archivedData(value, &error);
        ASSERT_FALSE(written.isEmpty()) << error.description().toStdString();
        // Each dictionary has a key list of its own where the input shares one.
        EXPECT_LE(written.size(), 2 * input.size());
        const QVariant readBack = KeyedUnarchiver::unarchivedObject(written, allowed, &error);
        EXPECT_EQ(plisttest::sharedLevels(readBack, 10, &end), levels) << error.description().toStdString();
        EXPECT_EQ(end, QVariant(QStringLiteral("leaf")));
        // Archiving the result again gives the same bytes only if reading kept the sharing; copies
        // would be written as objects of their own.
        EXPECT_EQ(KeyedArchiver::archivedData(readBack), written);

        KeyedArchiver xml;
        xml.setOutputFormat(PropertyList::Format::Xml);
        xml.encodeObjectForKey(value, KeyedArchiver::RootKey);
        const QByteArray xmlWritten = xml.encodedData(&error);
        // The XML form spells out every reference: verbose, but still in step with the input.
        ASSERT_FALSE(xmlWritten.isEmpty()) << error.description().toStdString();
        // A generous bound, meant to catch growth from level to level and not the wordiness of
        // XML.
        EXPECT_LE(xmlWritten.size(), 100 * input.size());
        EXPECT_EQ(plisttest::sharedLevels(KeyedUnarchiver::unarchivedObject(xmlWritten, allowed, &error), 10, &end), levels)
            << error.description().toStdString();
    }
}

// The limit counts every byte of the archive: it is written at exactly its size and fails one
// byte below it, in both forms.
TEST(KeyedArchiver, ArchivesBeyondTheLimitFail)
{
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        // Builds a new archiver for each limit, so the runs differ in nothing else. The size limit
        // and the format are both set before encoding.
        auto archive = [&](qint64 limit, Error *error) {
            KeyedArchiver archiver;
            archiver.setOutputFormat(format);
            archiver.setMaximumOutputSize(limit);
            archiver.encodeObjectForKey(QVariant(sampleGraph()), KeyedArchiver::RootKey);
            return archiver.encodedData(error);
        };
        Error error;
        // The first run, under the default limit, finds out how large the archive is; the next two
        // place the limit exactly there and one byte lower.
        const QByteArray full = archive(PropertyList::defaultMaximumSize(format), &error);
        ASSERT_FALSE(full.isEmpty()) << error.description().toStdString();
        // A limit equal to the size must be accepted, and it must not change the bytes.
        EXPECT_EQ(archive(full.size(), &error), full);
        EXPECT_TRUE(archive(full.size() - 1, &error).isEmpty());
        EXPECT_EQ(error.code(), KeyedArchiver::InvalidValueError);
        // The message gives the limit that was set, full.size() - 1, and not the size the archive
        // would have had.
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("larger than %1 bytes").arg(full.size() - 1)))
            << error.description().toStdString();
    }
}

// A list made for one encode call is gone after it, and a list made for the next may get its
// storage: each is archived for what it holds, not taken for the one before.
TEST(KeyedArchiver, ListsMadeWhileEncodingAreNotTakenForEachOther)
{
    // encodeWithCoder hands each node's children to the archiver, which looks for lists it has met
    // before. If it knew them only by an address that may have been freed and used again, a node
    // could get the children of the node before it.
    QList<std::shared_ptr<ArchiveNode>> nodes;
    for (int i = 0; i < 20; ++i) {
        auto node = makeNode(QString::number(i));
        // Each node encodes its children as a list made there and then.
        node->children = {makeNode(QStringLiteral("child %1").arg(i))};
        nodes.append(node);
    }
    Error error;
    const QVariant read = KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(toVariant(nodes)), AllSampleClasses, &error);
    const auto readNodes = objectListFromVariant<ArchiveNode>(read);
    ASSERT_EQ(readNodes.size(), nodes.size()) << error.description().toStdString();
    for (int i = 0; i < readNodes.size(); ++i) {
        ASSERT_EQ(readNodes[i]->children.size(), 1) << i;
        // Each child's name carries its parent's number, so a list mistaken for another shows up
        // as, say, "child 4" under node 5.
        EXPECT_EQ(readNodes[i]->children[0]->name, QStringLiteral("child %1").arg(i));
    }
}

// The fuzzer's saved inputs, valid and damaged, replayed on every test run as the fuzzer runs
// them: none may crash the unarchiver, each gives a value or an error, and what was read
// archives again and reads back as the same archive.
TEST(KeyedArchiver, FuzzCorpusReplaysWithoutCrash)
{
    const QDir corpus(plisttest::sourceFolder() + QStringLiteral("/../../../fuzz/corpus/KeyedArchive"));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    // A wrong path or an empty folder would otherwise leave the loop with nothing to do, and the
    // test would pass without having replayed an input.
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    const QStringList allowed{QStringLiteral("NSObject")};
    for (const QFileInfo &info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Error error;
        const QVariant value = KeyedUnarchiver::unarchivedObject(file.readAll(), allowed, &error);
        EXPECT_FALSE(value.isValid() && !error.isNull());
        // The file name's prefix says what is expected. Files with neither prefix only have to
        // meet the general rule that a value and an error do not come together.
        if (info.fileName().startsWith(QLatin1String("valid-"))) {
            EXPECT_TRUE(value.isValid()) << error.description().toStdString();
        }
        if (info.fileName().startsWith(QLatin1String("damaged-"))) {
            EXPECT_FALSE(error.isNull());
        }
        // After an error, or for a root that is nil, there is nothing to archive again.
        if (!value.isValid())
            continue;
        const QByteArray written = KeyedArchiver::archivedData(value, &error);
        ASSERT_FALSE(written.isEmpty()) << error.description().toStdString();
        const QVariant readBack = KeyedUnarchiver::unarchivedObject(written, allowed, &error);
        EXPECT_TRUE(error.isNull()) << error.description().toStdString();
        // Compares the second archive with the first one written here, not with the input file,
        // since another writer may order or share the same content differently. From the first
        // rewrite on, the bytes must no longer change.
        EXPECT_EQ(KeyedArchiver::archivedData(readBack), written);
    }
}

} // namespace
