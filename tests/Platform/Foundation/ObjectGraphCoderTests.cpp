/*
 * Pins down the binary form of archived object graphs, byte by byte when writing and by result or
 * error when reading. Writing turns a QVariant into a 20-byte header and a body of type codes with
 * their values; reading takes such bytes and a set of allowed class names. The tests compare
 * written bodies as hex text, read archives back, and build broken or foreign ones by hand from
 * header() and hex bytes. Alignment is counted from the start of the archive, header included, so
 * hand-made bodies must contain the right padding.
 */
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/ObjectGraphCoder.h"

#include <gtest/gtest.h>

namespace ObjectGraphCoderTests {
// A value type of a test, archived as a keyed object.
struct Token
{
    qint64 sequence = 0;
};
} // namespace ObjectGraphCoderTests

// Stands outside the namespace because the macro specializes a template of Qt's global scope, and
// after Token because it needs the complete type. This is why the namespace is closed and opened
// again.
Q_DECLARE_METATYPE(ObjectGraphCoderTests::Token)

namespace ObjectGraphCoderTests {

using platform::ObjectGraphCoder;
using platform::ObjectGraphObject;
using platform::ObjectGraphObjectPtr;

// The bytes after the 20-byte header, as hex pairs.
QByteArray body(const QByteArray &archive)
{
    return archive.mid(ObjectGraphCoder::HeaderSize).toHex(' ');
}

// Builds the header for hand-made archives: magic (4 bytes), major and minor version (2 each),
// object count, a zero field and string count (4 each), 20 bytes together. The counts default to
// zero, which suits bodies that the reader should refuse anyway.
QByteArray header(quint16 major, quint32 objects = 0, quint32 strings = 0)
{
    QByteArray bytes("TSAF", 4);
    // Appends the value as it lies in memory, so the type passed in fixes the width of the field.
    // The casts at the calls matter for that reason: a plain int would take four bytes where the
    // version has two.
    const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    put(quint16(major));
    put(quint16(2));
    put(quint32(objects));
    put(quint32(0));
    put(quint32(strings));
    return bytes;
}

// Integers take the narrowest form that holds them: 1 and 0 have codes of their own, -5 fits one
// byte, 300 needs two and 70000 four. Padding depends on the offset in the archive: the 64-bit
// value has its code at 20 and starts at 24, a multiple of eight, after three zero bytes. Counted
// from the body it would stand at 4, which is not.
TEST(ObjectGraphCoderTest, writesEachValueInItsCodeAlignedFromTheArchiveStart)
{
    const struct
    {
        const char *name;
        QVariant value;
        const char *bytes;
    } cases[] = {
        {"nil", QVariant(), "00"},
        {"null object", platform::null(), "01"},
        {"yes", true, "0d"},
        {"no", false, "0e"},
        {"integer one", 1, "2d"},
        {"integer zero", qint64(0), "2e"},
        {"8-bit", -5, "0f fb"},
        // The type code stands at offset 20; the 16-bit value is padded to offset 22.
        {"16-bit", 300, "10 00 2c 01"},
        {"32-bit", 70000, "11 00 00 00 70 11 01 00"},
        {"64-bit", qint64(1) << 40, "12 00 00 00 00 00 00 00 00 01 00 00"},
        {"float", 1.5f, "13 00 00 00 00 00 c0 3f"},
        {"double", 1.5, "14 00 00 00 00 00 00 00 00 00 f8 3f"},
        {"string", QStringLiteral("ab"), "08 61 62 00"},
        // Length aligned, bytes, then padding to a multiple of four.
        {"data", QByteArray("xyz"), "15 00 00 00 03 00 00 00 78 79 7a 00"},
        {"date", QVariant::fromValue(platform::Date::fromTimeIntervalSince1970(1.0)),
         "16 00 00 00 00 00 00 00 00 00 f0 3f"},
        {"coordinate", QVariant::fromValue(platform::ObjectGraphCoordinate{1.5, -2.0}),
         "2f 00 00 00 00 00 c0 3f 00 00 00 c0"},
        {"mutable string", QVariant::fromValue(platform::ObjectGraphMutableString{QString()}), "17 00"},
    };
    for (const auto &entry : cases) {
        platform::Error error;
        const QByteArray archive = ObjectGraphCoder::archivedData(entry.value, &error);
        // An empty result means failure, as even the smallest archive has its header. Stopping
        // here shows the reason instead of a mismatch of bytes.
        ASSERT_FALSE(archive.isEmpty()) << entry.name << ": " << error.localizedFailureReason().toStdString();
        // Compares the magic and the version 3.2 only. The table counts that follow differ from
        // value to value.
        EXPECT_EQ(archive.left(8), QByteArray::fromHex("5453414603000200")) << entry.name;
        EXPECT_EQ(body(archive), QByteArray(entry.bytes)) << entry.name;
    }
}

// A repeated value is written once and then named by its index in a table. Strings and objects
// have separate tables, so "ab" and the keyed object are both number 0. In a keyed object the
// value stands before its key, which is why the reference to "ab" comes ahead of "k".
TEST(ObjectGraphCoderTest, sharesStringsAndObjectsThroughReferencesAndCountsTheTables)
{
    auto shared = std::make_shared<ObjectGraphObject>(QStringLiteral("Item"));
    shared->encodeValue(QStringLiteral("ab"), QStringLiteral("k"));
    const platform::Date date(5);
    // The two object entries hold the same pointer, while the two dates are separate copies that
    // are merely equal. A date is thus shared by its value.
    const QVariantList list{QStringLiteral("ab"), QVariant::fromValue(shared), QVariant::fromValue(shared),
                            QVariant::fromValue(date), QVariant::fromValue(date)};
    // The padding shows again in the date: its code falls on offset 47, so the eight bytes start
    // at 48 with no gap.
    const QByteArray archive = ObjectGraphCoder::archivedData(list);
    // 0a count=5 | "ab" | object: class "Item", value "ab" as string ref 0, key "k", end | object
    // ref 0 | date (enters as object 1) | date ref 1.
    EXPECT_EQ(body(archive), QByteArray("0a 00 00 00 05 00 00 00 08 61 62 00 2b 08 49 74 65 6d 00 05 00 08 6b 00 00 "
                                        "02 00 16 00 00 80 42 e4 27 cd 41 02 01"));
    // Objects: the keyed object, the date and the array; strings: "ab", "Item", "k".
    EXPECT_EQ(archive.mid(8, 12).toHex(' '), QByteArray("03 00 00 00 00 00 00 00 03 00 00 00"));

    const QVariant read = ObjectGraphCoder::unarchivedObject(archive, {QStringLiteral("Item")});
    const QVariantList back = read.toList();
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back[0], QVariant(QStringLiteral("ab")));
    const auto first = back[1].value<ObjectGraphObjectPtr>();
    ASSERT_TRUE(first);
    // Shared pointers compare by address, so this proves one object and not two with equal
    // contents.
    EXPECT_EQ(first, back[2].value<ObjectGraphObjectPtr>()) << "a reference reads as the same object";
    EXPECT_EQ(first->valueForKey(QStringLiteral("k")), QVariant(QStringLiteral("ab")));
    EXPECT_EQ(back[3].value<platform::Date>(), date);
    EXPECT_EQ(back[4].value<platform::Date>(), date);
}

TEST(ObjectGraphCoderTest, referencesWidenPastTheirOneByteRange)
{
    QVariantList strings;
    // All 300 strings differ, so each enters the table and its index equals the number it spells.
    // The last index, 299, no longer fits in one byte.
    for (int i = 0; i < 300; ++i)
        strings.append(QString::number(i));
    strings.append(QStringLiteral("0"));
    strings.append(QStringLiteral("299"));
    const QByteArray archive = ObjectGraphCoder::archivedData(strings);
    // "0" is string 0: a one-byte reference. "299" is string 299: a two-byte reference (code 6),
    // its index padded to an even offset.
    EXPECT_EQ(archive.right(6).toHex(' '), QByteArray("05 00 06 00 2b 01"));
    // Reading must resolve both widths, as the last two elements exist in the archive only as
    // references.
    EXPECT_EQ(ObjectGraphCoder::unarchivedObject(archive, {}).toList(), strings);
}

// Covers the round trip, including the places where the value that comes back differs from the one
// put in.
TEST(ObjectGraphCoderTest, readsBackEveryKindItWrites)
{
    auto object = std::make_shared<ObjectGraphObject>(QStringLiteral("Thing"));
    object->encodeValue(QVariant::fromValue(platform::ObjectGraphCoordinate{47.123456789, 8.5}), QStringLiteral("where"));
    // A nil value under a key is not kept as an entry: after reading, the key is absent. Inside an
    // array nil keeps its place, as the list under "b" shows.
    object->encodeValue(QVariant(), QStringLiteral("absent"));
    object->encodeValue(QVariantMap{{QStringLiteral("a"), 2.25}, {QStringLiteral("b"), QVariantList{QVariant(), true}}},
                        QStringLiteral("map"));
    object->encodeValue(QVariant::fromValue(platform::ObjectGraphMutableString{QStringLiteral("é")}), QStringLiteral("text"));
    // Lies below the range of a 32-bit integer, so it has to take the 64-bit form and keep its
    // sign.
    object->encodeValue(qint64(-40000000000), QStringLiteral("big"));
    const QVariant read =
        ObjectGraphCoder::unarchivedObject(ObjectGraphCoder::archivedData(QVariant::fromValue(object)), {QStringLiteral("Thing")});
    const auto back = read.value<ObjectGraphObjectPtr>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->className(), QStringLiteral("Thing"));
    EXPECT_FALSE(back->containsKey(QStringLiteral("absent")));
    const auto where = back->valueForKey(QStringLiteral("where")).value<platform::ObjectGraphCoordinate>();
    // The expected value goes through float as well, since 47.123456789 is rounded on the way. The
    // longitude 8.5 is exact in a float and can be compared as it is.
    EXPECT_EQ(where.latitude, double(47.123456789f)) << "coordinates travel as 32-bit floats";
    EXPECT_EQ(where.longitude, 8.5);
    const QVariantMap map = back->valueForKey(QStringLiteral("map")).toMap();
    EXPECT_EQ(map.value(QStringLiteral("a")), QVariant(2.25));
    EXPECT_EQ(map.value(QStringLiteral("b")).toList(), (QVariantList{QVariant(), true}));
    // The mutable string comes back as a plain QString; the wrapper only chooses the code when
    // writing.
    EXPECT_EQ(back->valueForKey(QStringLiteral("text")), QVariant(QStringLiteral("é")));
    EXPECT_EQ(back->valueForKey(QStringLiteral("big")), QVariant(qint64(-40000000000)));
}

// Each row breaks one rule and must yield no value and the error code for that kind of failure.
// Code 48 is unknown and counts as corrupt, whereas geometry code 34 is recognized and refused. An
// array count of ffffffff with one byte left must be caught by comparing it with the remaining
// bytes.
TEST(ObjectGraphCoderTest, refusesWhatIsNoSoundArchive)
{
    // A sound archive of the string "ab". Its header, which announces one string, also serves the
    // row with the string reference, and the whole is read at the end.
    const QByteArray stringRoot = header(3, 0, 1) + QByteArray::fromHex("08616200");
    QByteArray deep = header(3);
    // Seventy arrays of one element, each inside the one before. A level takes eight bytes (code,
    // three of padding, count), so the next code stays aligned. The innermost element is missing,
    // so the depth limit has to act before the reader reaches the end of the bytes.
    for (int i = 0; i < 70; ++i)
        deep += QByteArray::fromHex("0a00000001000000");
    const struct
    {
        const char *name;
        QByteArray data;
        // The class names the reader may accept. The rows about a missing end and a wrong key
        // allow "Good", as otherwise the class would be refused before the broken part is reached.
        QSet<QString> allowed;
        int code;
    } cases[] = {
        {"7 bytes", QByteArray("TSAF\3\0\2", 7), {}, ObjectGraphCoder::CorruptArchiveError},
        {"a header of 19 bytes", header(3).left(19), {}, ObjectGraphCoder::CorruptArchiveError},
        {"another magic", QByteArray("bplist00") + header(3).mid(8), {}, ObjectGraphCoder::CorruptArchiveError},
        {"version 4", header(4) + QByteArray(1, '\x2d'), {}, ObjectGraphCoder::UnsupportedVersionError},
        {"version 2", header(2) + QByteArray(4, '\0'), {}, ObjectGraphCoder::UnsupportedVersionError},
        {"unknown type code", header(3) + QByteArray(1, char(48)), {}, ObjectGraphCoder::CorruptArchiveError},
        {"geometry code", header(3) + QByteArray(1, char(34)), {}, ObjectGraphCoder::RefusedContentError},
        {"nothing after the header", header(3), {}, ObjectGraphCoder::CorruptArchiveError},
        {"unterminated string", header(3) + QByteArray::fromHex("086162"), {}, ObjectGraphCoder::CorruptArchiveError},
        {"array count beyond the bytes left", header(3) + QByteArray::fromHex("0a000000ffffffff2d"), {}, ObjectGraphCoder::CorruptArchiveError},
        {"data length beyond the bytes left", header(3) + QByteArray::fromHex("1500000010000000"), {}, ObjectGraphCoder::CorruptArchiveError},
        {"object reference beyond the table", header(3) + QByteArray::fromHex("0200"), {}, ObjectGraphCoder::CorruptArchiveError},
        {"string reference beyond the table", stringRoot.left(20) + QByteArray::fromHex("0501"), {}, ObjectGraphCoder::CorruptArchiveError},
        {"class outside the allow-list", header(3) + QByteArray::fromHex("2b0845766900") + QByteArray(1, '\0'),
         {QStringLiteral("Good")}, ObjectGraphCoder::RefusedContentError},
        {"alias path", header(3) + QByteArray::fromHex("0900000001000000") + QByteArray("\x08" "root.a\0\x08$alias\0", 16), {},
         ObjectGraphCoder::RefusedContentError},
        {"nested deeper than 64", deep, {}, ObjectGraphCoder::TooLargeError},
        {"keyed object without its end", header(3) + QByteArray::fromHex("2b08476f6f64002d"), {QStringLiteral("Good")},
         ObjectGraphCoder::CorruptArchiveError},
        {"key that is no string", header(3) + QByteArray::fromHex("2b08476f6f64002d2d00"), {QStringLiteral("Good")},
         ObjectGraphCoder::CorruptArchiveError},
    };
    for (const auto &entry : cases) {
        // New for each row, so that a code left by the previous row cannot satisfy the check.
        platform::Error error;
        // An invalid variant is also how nil reads, so this alone does not prove a refusal; the
        // domain and code below do.
        EXPECT_FALSE(ObjectGraphCoder::unarchivedObject(entry.data, entry.allowed, &error).isValid()) << entry.name;
        EXPECT_EQ(error.domain(), ObjectGraphCoder::ErrorDomain) << entry.name;
        EXPECT_EQ(error.code(), entry.code) << entry.name << ": " << error.localizedFailureReason().toStdString();
    }
    // The counter-check: an archive built with the same helper is accepted, so the rows above do
    // not fail merely because of how header() writes.
    EXPECT_EQ(ObjectGraphCoder::unarchivedObject(stringRoot, {}), QVariant(QStringLiteral("ab")));
}

// The data value states its length truthfully and has all its bytes, so only the size can be the
// reason for refusing. With the header (20), code and padding (4) and length (4) the archive is 28
// bytes over the maximum.
TEST(ObjectGraphCoderTest, refusesArchivesBeyondSixteenMebibytes)
{
    QByteArray big = header(3) + QByteArray::fromHex("15000000");
    const quint32 length = quint32(ObjectGraphCoder::MaximumArchiveSize);
    big.append(reinterpret_cast<const char *>(&length), 4);
    big.append(QByteArray(qsizetype(length), 'x'));
    platform::Error error;
    EXPECT_FALSE(ObjectGraphCoder::unarchivedObject(big, {}, &error).isValid());
    EXPECT_EQ(error.code(), ObjectGraphCoder::TooLargeError);
}

// Here the keys stand once in a class definition, and the objects list only values in the order of
// those keys. The definition precedes the first object inside the array but is not an element: the
// count is 2 with one definition and two objects.
TEST(ObjectGraphCoderTest, readsClassDefinedObjectsOfAllowedClassesOnly)
{
    // Definition "Pt" with keys x, y; then the object of class 0: x = 1, y = 0; then a second
    // object of the same class through its one-byte index.
    const QByteArray array = header(3) + QByteArray::fromHex("0a00000002000000") + QByteArray::fromHex("1d507400")
                             + QByteArray::fromHex("0200000078007900") + QByteArray::fromHex("1e002d2e") + QByteArray::fromHex("1e00002e");
    const QVariantList read = ObjectGraphCoder::unarchivedObject(array, {QStringLiteral("Pt")}).toList();
    ASSERT_EQ(read.size(), 2);
    const auto first = read[0].value<ObjectGraphObjectPtr>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->className(), QStringLiteral("Pt"));
    EXPECT_EQ(first->valueForKey(QStringLiteral("x")), QVariant(qint64(1)));
    EXPECT_EQ(first->valueForKey(QStringLiteral("y")), QVariant(qint64(0)));
    const auto second = read[1].value<ObjectGraphObjectPtr>();
    ASSERT_TRUE(second);
    // The second object is 1e 00 00 2e: class index 0, nil for x, zero for y. The nil still has to
    // be there, or the zero would be taken for x.
    EXPECT_FALSE(second->containsKey(QStringLiteral("x"))) << "a nil value leaves the key out";
    platform::Error error;
    // The same bytes with an empty set: no class is allowed then, so an empty set does not mean
    // "any".
    EXPECT_FALSE(ObjectGraphCoder::unarchivedObject(array, {}, &error).isValid());
    EXPECT_EQ(error.code(), ObjectGraphCoder::RefusedContentError);
}

// Registers a pair of conversions for Token, then writes it inside a map and reads it back as a
// Token rather than as a keyed object.
TEST(ObjectGraphCoderTest, registeredValueClassesTravelAsKeyedObjects)
{
    ObjectGraphCoder::registerValueClass(
        QStringLiteral("TestToken"), QMetaType::fromType<Token>(),
        [](const QVariant &value) {
            // Carries the same class name as the registration, and this is also the name the
            // reader must be allowed.
            auto object = std::make_shared<ObjectGraphObject>(QStringLiteral("TestToken"));
            object->encodeValue(value.value<Token>().sequence, QStringLiteral("sequence"));
            return object;
        },
        [](const ObjectGraphObject &object) {
            // A missing key gives an invalid variant. Returning an invalid result keeps it apart
            // from a Token whose sequence really is 0.
            const QVariant sequence = object.valueForKey(QStringLiteral("sequence"));
            return sequence.isValid() ? QVariant::fromValue(Token{sequence.toLongLong()}) : QVariant();
        });
    // The date beside the token needs no entry in the allowed set, since it has a type code of its
    // own and names no class.
    const QVariantMap tokens{{QStringLiteral("server"), QVariant::fromValue(Token{4711})},
                             {QStringLiteral("local"), QVariant::fromValue(platform::Date(12.5))}};
    const QByteArray archive = ObjectGraphCoder::archivedData(tokens);
    const QVariantMap back = ObjectGraphCoder::unarchivedObject(archive, {QStringLiteral("TestToken")}).toMap();
    EXPECT_EQ(back.value(QStringLiteral("server")).value<Token>().sequence, 4711);
    EXPECT_EQ(back.value(QStringLiteral("local")).value<platform::Date>(), platform::Date(12.5));
    // Registering a class does not admit it: each read still has to name it, even though the
    // conversion is known.
    EXPECT_FALSE(ObjectGraphCoder::unarchivedObject(archive, {}).isValid()) << "the class must be allowed";
}

// The point lies inside a list, so one element without a form fails the whole archive instead of
// being left out or written as nil.
TEST(ObjectGraphCoderTest, refusesToWriteValuesItHasNoFormFor)
{
    platform::Error error;
    EXPECT_TRUE(ObjectGraphCoder::archivedData(QVariantList{QVariant(QPointF(1, 2))}, &error).isEmpty());
    EXPECT_EQ(error.code(), ObjectGraphCoder::InvalidValueError);
}

} // namespace ObjectGraphCoderTests
