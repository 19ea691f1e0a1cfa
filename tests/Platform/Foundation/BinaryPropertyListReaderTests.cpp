/*
 * Feeds hand-built binary property lists to BinaryPropertyListReader::read and checks the outcome:
 * a value for good input, an invalid QVariant plus a filled Error for bad input. Small helpers
 * encode the objects one by one and assemble joins them into a complete list; the damage cases
 * then patch its trailer or offset table, or start from objects that are wrong in themselves.
 * Further tests cut the sample short, alter it byte by byte, read heavily shared objects and
 * replay saved inputs through reader and writer.
 */
#include "PropertyListTestSupport.h"
#include "TestSupport.h"

#include "Platform/Foundation/BinaryPropertyListReader.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using platform::BinaryPropertyListReader;
using platform::Error;
using platform::PropertyList;
using plisttest::appendBigEndian;
using plisttest::assemble;
using plisttest::bytes;
using plisttest::describe;

namespace {

// Overwrites a big-endian field of the trailer: 6 offset size, 7 reference size, 8 object
// count, 16 top object, 24 offset-table offset.
QByteArray patchTrailer(QByteArray data, int field, quint64 value, int byteCount)
{
    // The value is encoded in exactly byteCount bytes and replaces as many, so the length stays
    // the same and the trailer remains the last 32 bytes. The data must be at least that long.
    // With the 74 bytes of valid(), field 8 lands at byte 74 - 32 + 8 = 50.
    QByteArray encoded;
    appendBigEndian(encoded, value, byteCount);
    data.replace(data.size() - 32 + field, byteCount, encoded);
    return data;
}

// Eight objects, numbered 0 to 7 in list order. The low digit of a container's marker is its
// count, and object numbers follow: 0xA3 1 2 3 is the array of objects 1, 2 and 3, and 0xD1 4 5 a
// dictionary with key object 4 and value object 5. Several damage cases depend on the count of
// eight.
QByteArray valid()
{
    // ["a", 1, {"k": [true, 2.5]}]
    return assemble({bytes({0xA3, 1, 2, 3}), bytes({0x51, 'a'}), bytes({0x10, 1}), bytes({0xD1, 4, 5}),
                     bytes({0x51, 'k'}), bytes({0xA2, 6, 7}), bytes({0x09}),
                     bytes({0x23, 0x40, 0x04, 0, 0, 0, 0, 0, 0})});
}

struct DamageCase
{
    const char *name;
    std::function<QByteArray()> make;
    const char *reason; // part of the error text
};

// Gives depth nested one-element arrays around a final false, so depth + 1 objects. deepChain(2)
// is array 0 pointing to 1, array 1 pointing to 2, and object 2 holding 0x08. References take two
// bytes so that object numbers above 255 fit.
QByteArray deepChain(int depth)
{
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i) {
        QByteArray array = bytes({0xA1});
        appendBigEndian(array, quint64(i + 1), 2);
        objects.append(array);
    }
    objects.append(bytes({0x08}));
    return assemble(objects, 2);
}

class BinaryPropertyListDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(BinaryPropertyListDamage, IsReportedWithItsByteOffset)
{
    const DamageCase &c = GetParam();
    Error error;
    const QVariant value = BinaryPropertyListReader::read(c.make(), &error);
    EXPECT_FALSE(value.isValid()) << describe(value).toStdString();
    EXPECT_EQ(error.code(), PropertyList::ReadCorruptError);
    const QString message = error.localizedDescription();
    EXPECT_TRUE(message.contains(QStringLiteral("byte offset"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
}

// Some counts are picked for the arithmetic they strain: ~0 objects wraps around once multiplied,
// and a dictionary count of 0x7FFFFFFFFFFFFFFF leaves the signed 64-bit range once doubled for
// keys and values. Others miss by little: 0x62 announces two UTF-16 units, four bytes, where two
// follow. The names end up in the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(BinaryPropertyListReader, BinaryPropertyListDamage, ::testing::Values(
    DamageCase{"Empty", [] { return QByteArray(); }, "too short"},
    DamageCase{"HeaderOnly", [] { return QByteArray("bplist00"); }, "too short"},
    DamageCase{"WrongHeader", [] { return valid().replace(0, 8, "bplist01"); }, "header"},
    DamageCase{"OffsetSizeZero", [] { return patchTrailer(valid(), 6, 0, 1); }, "offset size 0"},
    DamageCase{"ReferenceSizeNine", [] { return patchTrailer(valid(), 7, 9, 1); }, "reference size 9"},
    DamageCase{"NoObjects", [] { return patchTrailer(valid(), 8, 0, 8); }, "no objects"},
    DamageCase{"TopObjectOutOfRange", [] { return patchTrailer(valid(), 16, 8, 8); }, "top object 8 of 8"},
    DamageCase{"OffsetTableBeyondData", [] { return patchTrailer(valid(), 24, 1u << 20, 8); }, "offset table outside"},
    DamageCase{"OffsetTableInHeader", [] { return patchTrailer(valid(), 24, 3, 8); }, "offset table outside"},
    DamageCase{"ObjectCountBeyondTable", [] { return patchTrailer(valid(), 8, quint64(1) << 40, 8); }, "does not fit"},
    DamageCase{"ObjectCountWrapsAround", [] { return patchTrailer(valid(), 8, ~quint64(0), 8); }, "does not fit"},
    DamageCase{"ObjectOffsetIntoTable", [] {
        QByteArray data = valid();
        // Eight one-byte offsets lie right before the 32-byte trailer, so the table starts at 74 -
        // 40 = 34, and table + 1 is the entry of object 1.
        const int table = int(data.size() - 32 - 8);
        data[table + 1] = char(table); // object 1 starts at the offset table itself
        return data;
    }, "outside the objects"},
    DamageCase{"ReferenceOutOfRange", [] { return assemble({bytes({0xA1, 7}), bytes({0x08})}); }, "reference to object 7 of 2"},
    DamageCase{"ArrayCountBeyondData", [] {
        // Marker 0xAF takes its count from the integer that follows: 0x13 announces eight bytes,
        // here 2^60 elements.
        return assemble({bytes({0xAF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0, 0})});
    }, "run past the objects"},
    DamageCase{"DictionaryCountBeyondData", [] { return assemble({bytes({0xDF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0})}); },
               "run past the objects"},
    DamageCase{"StringCountBeyondData", [] { return assemble({bytes({0x5F, 0x10, 0xFF, 'a', 'b'})}); }, "run past the objects"},
    DamageCase{"Utf16CountBeyondData", [] { return assemble({bytes({0x62, 0, 'a'})}); }, "run past the objects"},
    DamageCase{"CountIsNotAnInteger", [] { return assemble({bytes({0x5F, 0x23, 'a'})}); }, "count is not an integer"},
    DamageCase{"IntegerPastTheObjects", [] { return assemble({bytes({0x13, 0, 0})}); }, "integer runs past"},
    DamageCase{"IntegerBeyond64Bits", [] {
        // 0x14 announces 16 bytes; the upper eight hold 1, so the number is 2^64, one more than 64
        // bits can hold.
        return assemble({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})});
    }, "beyond 64 bits"},
    DamageCase{"UidOfNineBytes", [] { return assemble({bytes({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 1})}); }, "UID of 9 bytes"},
    DamageCase{"ArrayContainsItself", [] { return assemble({bytes({0xA1, 0})}); }, "contains itself"},
    DamageCase{"CycleThroughDictionary", [] {
        // Array 0 holds dictionary 1, whose value is object 0 again, so the loop closes only
        // through the second container.
        return assemble({bytes({0xA1, 1}), bytes({0xD1, 2, 0}), bytes({0x51, 'k'})});
    }, "contains itself"},
    DamageCase{"NestingTooDeep", [] { return deepChain(PropertyList::MaximumDepth + 10); }, "deeper than"},
    DamageCase{"KeyIsNotAString", [] { return assemble({bytes({0xD1, 1, 1}), bytes({0x10, 1})}); }, "key is not a string"},
    DamageCase{"NullObject", [] { return assemble({bytes({0xA1, 1}), bytes({0x00})}); }, "unsupported object marker 0x00"},
    DamageCase{"UnknownMarker", [] { return assemble({bytes({0xF3})}); }, "unsupported object marker 0xf3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BinaryPropertyListReader, HandMadeListReads)
{
    Error error;
    EXPECT_EQ(describe(BinaryPropertyListReader::read(valid(), &error)),
              QStringLiteral("[string:\"a\", int:1, {k=[bool:true, real:2.5]}]"))
        << error.description().toStdString();
    // The counterpart of NestingTooDeep: a chain just inside the limit must still read, also
    // without an Error to fill.
    EXPECT_TRUE(BinaryPropertyListReader::read(deepChain(PropertyList::MaximumDepth - 1)).isValid());
}

TEST(BinaryPropertyListReader, EveryTruncationIsAnError)
{
    const QByteArray data = valid();
    for (qsizetype length = 0; length < data.size(); ++length) {
        Error error;
        EXPECT_FALSE(BinaryPropertyListReader::read(data.left(length), &error).isValid()) << length;
        EXPECT_TRUE(error) << length;
    }
}

TEST(BinaryPropertyListReader, EverySingleByteDamageGivesAValueOrAnError)
{
    const QByteArray data = valid();
    for (qsizetype position = 0; position < data.size(); ++position) {
        // The last replacement flips the top bit of the original byte; the quint8 cast keeps bytes
        // from 0x80 up from turning negative. Where a replacement equals the original, the list is
        // unchanged and reads as a value, which the check below accepts.
        for (int replacement : {0x00, 0xFF, 0x0F, 0x7F, int(quint8(data.at(position))) ^ 0x80}) {
            QByteArray damaged = data;
            damaged[position] = char(replacement);
            Error error;
            const QVariant value = BinaryPropertyListReader::read(damaged, &error);
            EXPECT_NE(value.isValid(), bool(error)) << position << " " << replacement;
        }
    }
}

TEST(BinaryPropertyListReader, SharedObjectsAreDecodedOnce)
{
    // Each level refers twice to the one below: 2^60 paths through 61 objects. Reading it
    // must take the time and memory of the objects, not of the paths.
    const int levels = 60;
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.append(bytes({0xA2, i + 1, i + 1}));
    objects.append(bytes({0x51, 'x'}));
    const QVariant value = BinaryPropertyListReader::read(assemble(objects));
    ASSERT_TRUE(value.isValid());
    QVariant walk = value;
    int depth = 0;
    // Follows just one of the paths, 60 steps; visiting both elements at each level would not end
    // in practice.
    while (walk.metaType().id() == QMetaType::QVariantList) {
        ASSERT_EQ(walk.toList().size(), 2);
        walk = walk.toList().at(1);
        ++depth;
    }
    EXPECT_EQ(depth, levels);
    EXPECT_EQ(walk.toString(), QStringLiteral("x"));
}

// The fuzzer's saved inputs, valid and damaged, replayed on every test run as the fuzzer runs
// them: none may crash the decoder, each gives a value or an error, what was read writes again
// in the binary form and reads back as the same bytes, and the XML form is written or
// refused.
TEST(BinaryPropertyListReader, FuzzCorpusReplaysWithoutCrash)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/BinaryPropertyList")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    // An empty or misplaced corpus must fail here, or the loop would pass without reading a single
    // file.
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    for (const QFileInfo &info : files) {
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        for (auto options : {PropertyList::NoReadOptions, PropertyList::OrderedDictionaries}) {
            SCOPED_TRACE(info.fileName().toStdString() + (options ? " ordered" : ""));
            Error error;
            const QVariant value = BinaryPropertyListReader::read(data, &error, options);
            EXPECT_NE(value.isValid(), bool(error));
            if (info.fileName().startsWith(QLatin1String("valid-"))) {
                EXPECT_TRUE(value.isValid()) << error.description().toStdString();
            }
            if (!value.isValid())
                continue;
            const QByteArray written = PropertyList::write(value, PropertyList::Format::Binary, &error);
            ASSERT_FALSE(written.isEmpty()) << error.description().toStdString();
            // Compares the second writing with the first and not with the input's own bytes, since
            // a list can be encoded in more than one valid way.
            EXPECT_EQ(PropertyList::write(BinaryPropertyListReader::read(written, nullptr, options), PropertyList::Format::Binary),
                      written);
            // A fresh Error, so that isNull() speaks of the XML writing alone: output without an
            // error, or no output and an error.
            Error xmlError;
            const QByteArray xml = PropertyList::write(value, PropertyList::Format::Xml, &xmlError, 1 << 20);
            EXPECT_NE(xml.isEmpty(), xmlError.isNull());
        }
    }
}

} // namespace
