/*
 * Tests reading and writing of property lists in the XML, binary and OpenStep forms, and the
 * ordered dictionary that keeps their key order. A table of values paired with Python expressions
 * drives the exchange with Python's plistlib in both directions; the same table feeds the byte
 * digest, the size limit and the comparison of the two XML readers. Results are mostly compared
 * through describe(), which also shows the type of a value. Other tests cover refused values,
 * error texts with their lines, and sharing of containers. Python must be available for the tests
 * that run it.
 */
#include "PropertyListTestSupport.h"
#include "PythonProgram.h"

#include "Platform/Foundation/BinaryPropertyListReader.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using platform::Date;
using platform::Error;
using platform::OrderedDictionary;
using platform::PropertyList;
using platform::PropertyListUid;
using plisttest::describe;

namespace {

using moraveltest::Python;

using plisttest::I;
// The reader's type for integers above the signed range, as I() is for the others; describe()
// would report a plain number literal as another type.
QVariant U64(quint64 v) { return QVariant::fromValue<quint64>(v); }
// The time is given in UTC, so the expected dates do not move with the time zone of the machine.
QVariant D(int y, int mo, int d, int h, int mi, int s)
{
    return QVariant::fromValue(Date::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC)));
}

// A file that cannot be opened looks like an empty one; the test then fails when it reads the
// contents as a property list.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A partial write counts as a failure. The file is closed when the function returns, so another
// process can read it from then on.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString script()
{
    return plisttest::sourceFolder() + QStringLiteral("/plistcheck.py");
}

// Bits, not plain choices: Both is 1 | 2, and exchangeParameters() tests each bit by itself.
enum Forms { XmlOnly = 1, BinaryOnly = 2, Both = 3 };

// One value in two notations, which have to be kept equal by hand. The name becomes part of a test
// name, where googletest accepts only letters, digits and underscores.
struct ExchangeCase
{
    const char *name;
    QVariant value;
    const char *python; // the same value as a Python expression
    Forms forms = Both;
};

// BinaryBytesStayTheSame hashes all these values in this order, so adding, moving or changing a
// case changes its digest as well.
QList<ExchangeCase> exchangeCases()
{
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    QVariantList counting;
    for (int i = 0; i < 300; ++i)
        counting.append(I(i));
    // Dates with fractions are kept to the binary form because XML writes whole seconds. They
    // count from the start of 2001: 12345.678901 seconds are 3 hours, 25 minutes and 45.678901
    // seconds, and -0.75 falls in the last second of 2000. Integers up to the signed maximum are
    // I(), those from 2^63 on U64(), as the reader returns them.
    return {
        {"NonAsciiText", QStringLiteral("Z\u00fcrich \u2014 \u6771\u4eac \U0001F3C3 <&> \"q\""),
         "'Z\\u00fcrich \\u2014 \\u6771\\u4eac \\U0001f3c3 <&> \"q\"'"},
        {"AsciiTextAndEmpty", QVariantList{QStringLiteral("plain"), QString(""), QStringLiteral("a\tb\nc")},
         "['plain', '', 'a\\tb\\nc']"},
        {"LongText", QString(40, QLatin1Char('x')), "'x' * 40"},
        {"SmallIntegers", QVariantList{I(0), I(1), I(255), I(256), I(65535), I(65536)},
         "[0, 1, 255, 256, 65535, 65536]"},
        {"ThirtyTwoBitEdges", QVariantList{I(4294967295LL), I(4294967296LL)}, "[4294967295, 4294967296]"},
        {"SignedSixtyFourBitEdges", QVariantList{I(std::numeric_limits<qint64>::max()), I(-1),
                                                 I(std::numeric_limits<qint64>::min())},
         "[2**63 - 1, -1, -2**63]"},
        {"UnsignedAboveSignedRange", QVariantList{U64(quint64(1) << 63), U64(std::numeric_limits<quint64>::max())},
         "[2**63, 2**64 - 1]"},
        {"Reals", QVariantList{0.1, -2.5e-300, 1e300, 3.0, -0.5},
         "[0.1, -2.5e-300, 1e300, 3.0, -0.5]"},
        {"Infinities", QVariantList{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
         "[inf, -inf]"},
        {"Booleans", QVariantList{true, false}, "[True, False]"},
        {"WholeSecondDates", QVariantList{D(2001, 1, 1, 0, 0, 0), D(2030, 6, 15, 12, 0, 1), D(1969, 7, 20, 20, 17, 40),
                                          D(1999, 12, 31, 23, 59, 59)},
         "[datetime(2001, 1, 1), datetime(2030, 6, 15, 12, 0, 1), datetime(1969, 7, 20, 20, 17, 40),"
         " datetime(1999, 12, 31, 23, 59, 59)]"},
        {"SubMillisecondDates", QVariantList{QVariant::fromValue(Date(12345.678901)), QVariant::fromValue(Date(-0.75)),
                                             QVariant::fromValue(Date(-1000000000.000125))},
         "[datetime(2001, 1, 1, 3, 25, 45, 678901), datetime(2000, 12, 31, 23, 59, 59, 250000),"
         " datetime(1969, 4, 24, 22, 13, 19, 999875)]",
         BinaryOnly},
        {"Data", QVariantList{allBytes, QByteArray()}, "[bytes(range(256)), b'']"},
        {"EmptyContainers", QVariantMap{{QStringLiteral("a"), QVariantList{}}, {QStringLiteral("d"), QVariantMap{}}},
         "{'a': [], 'd': {}}"},
        {"NestedContainers",
         QVariantMap{{QStringLiteral("list"), QVariantList{I(1), QVariantMap{{QStringLiteral("b"), QVariantList{QStringLiteral("x")}}}}},
                     {QStringLiteral("name"), QStringLiteral("Weg")},
                     {QStringLiteral("\u00e9t\u00e9"), QVariantMap{{QStringLiteral("data"), QByteArray("\x00\x01", 2)}}}},
         "{'list': [1, {'b': ['x']}], 'name': 'Weg', '\\u00e9t\\u00e9': {'data': b'\\x00\\x01'}}"},
        {"KeyOrderKept", QVariant::fromValue(OrderedDictionary{{QStringLiteral("zeta"), I(1)}, {QStringLiteral("alpha"), I(2)},
                                                               {QStringLiteral("mid"), I(3)}}),
         "{'zeta': 1, 'alpha': 2, 'mid': 3}"},
        // More than 255 objects: two-byte references; offsets beyond 255.
        {"ManyObjects", counting, "list(range(300))"},
        {"Uids", QVariantList{QVariant::fromValue(PropertyListUid{0}), QVariant::fromValue(PropertyListUid{300}),
                              QVariant::fromValue(PropertyListUid{quint64(1) << 32})},
         "[UID(0), UID(300), UID(2**32)]", BinaryOnly},
    };
}

// Every case in every form that can hold it.
std::vector<std::tuple<ExchangeCase, PropertyList::Format>> exchangeParameters()
{
    // A case for both forms yields two tuples, so each form runs and fails as a test of its own.
    std::vector<std::tuple<ExchangeCase, PropertyList::Format>> parameters;
    for (const ExchangeCase &c : exchangeCases()) {
        if (c.forms & XmlOnly)
            parameters.emplace_back(c, PropertyList::Format::Xml);
        if (c.forms & BinaryOnly)
            parameters.emplace_back(c, PropertyList::Format::Binary);
    }
    return parameters;
}

// googletest makes a new fixture for each parameter, so every test has its own folder, removed
// with its files when the test ends.
class PropertyListExchange : public ::testing::TestWithParam<std::tuple<ExchangeCase, PropertyList::Format>>
{
protected:
    QTemporaryDir folder;
};

// Used in test names and also as the format argument of the Python script, so the script has to
// understand these words. Anything but XML is called binary; callers pass only these two forms.
std::string formatName(PropertyList::Format format)
{
    return format == PropertyList::Format::Xml ? "xml" : "binary";
}

// Takes one value both ways: our bytes are read by our reader and by plistlib, then plistlib's
// bytes by our reader. An error made alike in our writer and reader would cancel out in the first
// check and show only in the others.
TEST_P(PropertyListExchange, OursReadByPlistlibAndPlistlibsReadByOurs)
{
    const auto &[testCase, format] = GetParam();
    // Without this option dictionaries come back as sorted maps, and the case about key order
    // would see alpha before zeta.
    const bool ordered = testCase.value.metaType() == QMetaType::fromType<OrderedDictionary>();
    const auto options = ordered ? PropertyList::OrderedDictionaries : PropertyList::NoReadOptions;

    // Ours, read back by ours and by plistlib.
    Error error;
    const QByteArray ours = PropertyList::write(testCase.value, format, &error);
    // Fatal, since everything below needs these bytes; an empty array is how write() reports
    // failure.
    ASSERT_FALSE(ours.isEmpty()) << error.description().toStdString();
    EXPECT_EQ(PropertyList::write(testCase.value, format), ours) << "output must be deterministic";
    PropertyList::Format detected;
    EXPECT_EQ(describe(PropertyList::read(ours, &error, &detected, options)), describe(testCase.value));
    EXPECT_EQ(detected, format);
    const QString oursPath = folder.filePath(QStringLiteral("ours.plist"));
    ASSERT_TRUE(writeFile(oursPath, ours));
    QString output;
    // The script is given the file and the expression, and exit code 0 means agreement. What it
    // printed becomes the failure message.
    EXPECT_EQ(plisttest::run(Python, {script(), QStringLiteral("check"), oursPath, QString::fromUtf8(testCase.python)}, &output), 0)
        << output.toStdString();

    // plistlib's, read by ours.
    const QString theirsPath = folder.filePath(QStringLiteral("theirs.plist"));
    // Fatal, because without this file there is nothing for our reader to read.
    ASSERT_EQ(plisttest::run(Python, {script(), QStringLiteral("write"), QString::fromStdString(formatName(format)),
                                      theirsPath, QString::fromUtf8(testCase.python)}, &output), 0)
        << output.toStdString();
    const QVariant theirs = PropertyList::read(readFile(theirsPath), &error, &detected, options);
    EXPECT_EQ(describe(theirs), describe(testCase.value)) << error.description().toStdString();
    EXPECT_EQ(detected, format);
}

INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListExchange,
                         ::testing::ValuesIn(exchangeParameters()),
                         [](const auto &info) {
                             // Gives names such as SmallIntegers_xml and SmallIntegers_binary, so
                             // one form of one case can be picked with a test filter.
                             return std::string(std::get<0>(info.param).name) + "_" + formatName(std::get<1>(info.param));
                         });

// The binary layout, pinned by a digest: every exchange case in one list, a list that two
// places share, a dictionary of twenty entries (a count of its own), repeated scalars and
// the containers other than QVariantList and QVariantMap.
TEST(PropertyList, BinaryBytesStayTheSame)
{
    // The digest catches changes that a round trip cannot, such as another order of objects or
    // less sharing, because those still read back as equal values.
    QVariantList all;
    for (const ExchangeCase &c : exchangeCases())
        all.append(c.value);
    const QVariantList shared{I(7), QStringLiteral("shared")};
    QVariantMap twenty;
    // Indexes 0, 3, 6 and so on to 18 give seven uses of the shared list; the other thirteen
    // entries are reals such as 1/3.
    for (int i = 0; i < 20; ++i)
        twenty.insert(QStringLiteral("k%1").arg(i), i % 3 == 0 ? QVariant(shared) : QVariant(i / 3.0));
    all.append(QVariantMap{{QStringLiteral("a"), shared}, {QStringLiteral("b"), shared}, {QStringLiteral("twenty"), twenty}});
    all.append(QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")});
    // A hash iterates in no fixed order, so the digest can hold only if the writer puts the keys
    // in an order of its own.
    all.append(QVariantHash{{QStringLiteral("q"), I(1)}, {QStringLiteral("p"), I(2)}});
    const QByteArray data = PropertyList::write(QVariantMap{{QStringLiteral("all"), all}}, PropertyList::Format::Binary);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), QByteArray("830fa39ed25e1978a2ca09abcd9565b6b2385ef344b9cad6f29c72430ac4ed01"));
}

// The same for a value of more than 65535 objects and bytes, so that references and offsets
// take four bytes, with a list that many places share.
TEST(PropertyList, LargeBinaryBytesStayTheSame)
{
    // The 40000 dictionaries and their 40000 different latitudes alone make 80000 objects, beyond
    // what two-byte references can reach. The names repeat after 97 entries, and every tenth entry
    // uses the shared list.
    QVariantList items;
    const QVariantList shared{QStringLiteral("tail \u00e9"), I(-3)};
    for (int i = 0; i < 40000; ++i)
        items.append(QVariantMap{{QStringLiteral("lat"), 47.0 + i * 1e-5},
                                 {QStringLiteral("n"), I(i * 3)},
                                 {QStringLiteral("name"), QStringLiteral("p%1").arg(i % 97)},
                                 {QStringLiteral("shared"), i % 10 == 0 ? QVariant(shared) : QVariant(true)}});
    const QByteArray data = PropertyList::write(QVariantList{items, shared}, PropertyList::Format::Binary);
    // The trailer's offset and reference sizes.
    ASSERT_GT(data.size(), 32);
    // The trailer is the last 32 bytes, and the sizes are its bytes 6 and 7: 32 - 6 = 26 and 32 -
    // 7 = 25 from the end. Checked before the digest, so that a failure here tells that the widths
    // differ.
    EXPECT_EQ(data.at(data.size() - 26), 4);
    EXPECT_EQ(data.at(data.size() - 25), 4);
    EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), QByteArray("b78493709a22cd6fc35bd0c5326de5fd67dd6115bdaa4ec5b172d6b62d9a1d0a"));
}

TEST(PropertyList, WritersAcceptQtsOtherIntegerAndContainerTypes)
{
    // None of these types comes back as it went in: the unsigned 2 and the short -3 return as
    // qint64, the float as a double, the string list as a list of variants. The time is ten
    // seconds after the reference date, hence date:10.
    const QVariantHash hash{{QStringLiteral("b"), 2u}, {QStringLiteral("a"), QStringList{QStringLiteral("x")}},
                            {QStringLiteral("c"), QVariant::fromValue<short>(-3)}, {QStringLiteral("f"), 0.5f},
                            {QStringLiteral("t"), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC)}};
    const QString expected = QStringLiteral(
        "{a=[string:\"x\"], b=int:2, c=int:-3, f=real:0.5, t=date:10}");
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        Error error;
        const QByteArray bytes = PropertyList::write(hash, format, &error);
        EXPECT_EQ(describe(PropertyList::read(bytes, &error)), expected) << error.description().toStdString();
        // A hash's own order varies; the output must not.
        EXPECT_EQ(PropertyList::write(QVariantHash(hash), format), bytes);
    }
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused)
{
    struct Case
    {
        const char *name;
        QVariant value;
        bool xmlOnly;
    };
    // Begins with one empty list and wraps it MaximumDepth + 2 times, which is nesting clearly
    // beyond the limit.
    QVariant deep = QVariantList{};
    for (int i = 0; i < PropertyList::MaximumDepth + 2; ++i)
        deep = QVariantList{deep};
    // The last two rows are refused by XML alone: it has no way to hold the bell character, and
    // -1e12 seconds is some 31,700 years before 2001, outside its four-digit years.
    const Case cases[] = {
        {"invalid", QVariant(), false},
        {"nested invalid", QVariantMap{{QStringLiteral("k"), QVariantList{QVariant()}}}, false},
        {"foreign type", QVariant::fromValue(QPoint(1, 2)), false},
        {"too deep", deep, false},
        {"control character in XML", QStringLiteral("bell\x07"), true},
        {"date beyond the year 9999 in XML", QVariant::fromValue(Date(-1e12)), true},
    };
    for (const Case &c : cases) {
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            Error error;
            const QByteArray out = PropertyList::write(c.value, format, &error);
            // The binary form must accept these values, so success is required here and not merely
            // allowed.
            if (c.xmlOnly && format == PropertyList::Format::Binary) {
                EXPECT_FALSE(out.isEmpty()) << c.name;
                continue;
            }
            EXPECT_TRUE(out.isEmpty()) << c.name;
            EXPECT_EQ(error.code(), PropertyList::WriteInvalidError) << c.name;
            // isValid() has to agree with write(), so callers can ask first without getting
            // another answer later.
            EXPECT_FALSE(PropertyList::isValid(c.value, format)) << c.name;
        }
    }
    Error error;
    // OpenStep can be read but not written: even a plain string is refused, with an error set.
    EXPECT_TRUE(PropertyList::write(QStringLiteral("x"), PropertyList::Format::OpenStep, &error).isEmpty());
    EXPECT_TRUE(error);
}

TEST(PropertyList, BinaryReferencesAndOffsetsUseTheFewestBytes)
{
    // The trailer's offset size and reference size are its bytes 6 and 7.
    const auto sizes = [](const QVariant &value) {
        // Gives the offset size and the reference size. The two are chosen independently, as the
        // cases below show.
        const QByteArray out = PropertyList::write(value, PropertyList::Format::Binary);
        const QByteArray trailer = out.right(32);
        return std::pair<int, int>(trailer.at(6), trailer.at(7));
    };
    EXPECT_EQ(sizes(QVariantList{I(1), I(2)}), std::pair(1, 1));
    QVariantList many;
    for (int i = 0; i < 300; ++i)
        many.append(I(i));
    // The list and its 300 different integers are 301 objects, too many for one-byte references,
    // and their bytes run past offset 255 as well.
    EXPECT_EQ(sizes(many), std::pair(2, 2));
    // The large data pushes later positions beyond 65535 and so needs four-byte offsets, while
    // three objects still get by with one-byte references.
    EXPECT_EQ(sizes(QVariantList{QByteArray(70000, 'x'), I(1)}), std::pair(4, 1));
    // Equal scalars are written once: 1 array, "same" once, 7 once.
    const QByteArray shared = PropertyList::write(QVariantList{QStringLiteral("same"), QStringLiteral("same"), I(7), I(7)},
                                                  PropertyList::Format::Binary);
    // Bytes 8 to 15 of the trailer are the object count, highest byte first, so the last of them
    // is the whole count when it is small.
    EXPECT_EQ(quint8(shared.right(32).at(15)), 3);
}

// Thirty levels that each refer ten times to the level below: a few hundred bytes, 10^30
// leaves. They read as lists and dictionaries shared from level to level; written again in
// the binary form each is one object, so the output is as small as the input and reads back
// with the same sharing, while the XML form, which cannot share, is refused at once.
TEST(PropertyList, SharedContainersWriteBackAtTheirInputSize)
{
    // Ordered dictionaries use the same input as the plain ones; only the read option differs, and
    // with it the container type that has to keep its sharing.
    const struct
    {
        const char *name;
        QByteArray input;
        PropertyList::ReadOptions options;
    } cases[] = {
        {"arrays", plisttest::sharedArrays(30, 10), PropertyList::NoReadOptions},
        {"dictionaries", plisttest::sharedDictionaries(30, 10), PropertyList::NoReadOptions},
        {"ordered dictionaries", plisttest::sharedDictionaries(30, 10), PropertyList::OrderedDictionaries},
    };
    // plistlib reads the output and finds the same sharing.
    const QString walk = QStringLiteral(
        "import plistlib, sys\n"
        "v = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "levels = 0\n"
        "while isinstance(v, (list, dict)):\n"
        "    items = list(v.values()) if isinstance(v, dict) else v\n"
        "    assert len(items) == 10 and all(x is items[0] for x in items), levels\n"
        "    v = items[0]\n"
        "    levels += 1\n"
        "print(levels, v)\n");
    QTemporaryDir folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        const QVariant value = PropertyList::read(c.input, &error, nullptr, c.options);
        QVariant leaf;
        // Fatal, because a value that lost its sharing would have 10^30 leaves, and the steps
        // below could not finish.
        ASSERT_EQ(plisttest::sharedLevels(value, 10, &leaf), 30) << error.description().toStdString();

        const QByteArray written = PropertyList::write(value, PropertyList::Format::Binary, &error);
        ASSERT_FALSE(written.isEmpty()) << error.description().toStdString();
        // Writing a shared container once per use would multiply the size by ten at each level, so
        // even one level written out would exceed the input.
        EXPECT_LE(written.size(), c.input.size());
        const QVariant readBack = PropertyList::read(written, &error, nullptr, c.options);
        EXPECT_EQ(plisttest::sharedLevels(readBack, 10, &leaf), 30);
        EXPECT_EQ(leaf, QVariant(QStringLiteral("leaf")));
        // Writing what was read back gives the same bytes, so the order of objects does not drift
        // from one round to the next.
        EXPECT_EQ(PropertyList::write(readBack, PropertyList::Format::Binary), written);
        const QString path = folder.filePath(QStringLiteral("shared.plist"));
        ASSERT_TRUE(writeFile(path, written));
        QString output;
        // The Python walk compares entries by identity, not by equality, so it passes only if the
        // file itself refers to one object ten times.
        EXPECT_EQ(plisttest::run(Python, {QStringLiteral("-c"), walk, path}, &output), 0) << output.toStdString();
        EXPECT_EQ(output.trimmed(), QStringLiteral("30 leaf"));

        Error xmlError;
        // Called without a limit, so the default applies; the message has to name that number.
        EXPECT_TRUE(PropertyList::write(value, PropertyList::Format::Xml, &xmlError).isEmpty());
        EXPECT_EQ(xmlError.code(), PropertyList::WriteInvalidError);
        EXPECT_EQ(xmlError.localizedDescription(),
                  QStringLiteral("Property list larger than %1 bytes").arg(PropertyList::DefaultMaximumXmlSize));
        // Refused by measure, not by writing up to the limit: a petabyte would never be reached.
        const qint64 petabyte = qint64(1) << 50;
        // With 10^30 leaves the XML text is far larger than even 2^50 bytes, so this limit is
        // exceeded too.
        EXPECT_TRUE(PropertyList::write(value, PropertyList::Format::Xml, &xmlError, petabyte).isEmpty());
        EXPECT_EQ(xmlError.localizedDescription(), QStringLiteral("Property list larger than %1 bytes").arg(petabyte));
    }
}

// The limit counts every byte the writers put out: each value is written at exactly its size
// and refused one byte below it, in both forms; small shared values too, which the XML form
// writes out in full.
TEST(PropertyList, WritersRefuseOutputBeyondTheLimit)
{
    QList<std::pair<std::string, QVariant>> values;
    for (const ExchangeCase &c : exchangeCases())
        values.append({c.name, c.value});
    // The two shared values have to stay last and in this order: the check at the end finds the
    // arrays at size() - 2.
    values.append({"shared arrays", PropertyList::read(plisttest::sharedArrays(3, 10))});
    values.append({"shared dictionaries", PropertyList::read(plisttest::sharedDictionaries(3, 12))});
    for (const auto &[name, value] : values) {
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            SCOPED_TRACE(name + " " + formatName(format));
            const QByteArray full = PropertyList::write(value, format);
            if (full.isEmpty())
                continue; // a value the form cannot hold
            Error error;
            // The limit is inclusive: output of exactly that many bytes is still written,
            // unchanged.
            EXPECT_EQ(PropertyList::write(value, format, &error, full.size()), full);
            EXPECT_TRUE(PropertyList::write(value, format, &error, full.size() - 1).isEmpty());
            // The message gives the limit that was passed, not the size that would have been
            // needed.
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Property list larger than %1 bytes").arg(full.size() - 1));
        }
    }
    // The XML form of the shared arrays holds every use.
    EXPECT_EQ(describe(PropertyList::read(PropertyList::write(values[values.size() - 2].second, PropertyList::Format::Xml))),
              describe(values[values.size() - 2].second));
}

TEST(PropertyList, XmlDatesAreWrittenToTheWholeSecondBefore)
{
    // The XML form has no fractions: times go down to the second before, also before 2001.
    const std::pair<double, const char *> cases[] = {
        {-0.75, "<date>2000-12-31T23:59:59Z</date>"},
        {0.999, "<date>2001-01-01T00:00:00Z</date>"},
        {-978307200.5, "<date>1969-12-31T23:59:59Z</date>"},
    };
    // Rounding toward zero would turn -0.75 into the start of 2001 instead of the second before
    // it. The third case does the same at the start of 1970, which is 978307200 seconds before the
    // reference date.
    for (const auto &[seconds, expected] : cases)
        EXPECT_TRUE(PropertyList::write(QVariant::fromValue(Date(seconds)), PropertyList::Format::Xml).contains(expected))
            << seconds;
}

TEST(PropertyList, XmlUidDictionariesReadAsUids)
{
    const QByteArray xml = PropertyList::write(QVariantMap{{QStringLiteral("root"), QVariant::fromValue(PropertyListUid{42})}},
                                               PropertyList::Format::Xml);
    // XML has no element for such a value, so it is written as a dictionary with this one key, and
    // the reader turns that dictionary back into a PropertyListUid.
    EXPECT_TRUE(xml.contains("<key>CF$UID</key>"));
    EXPECT_EQ(describe(PropertyList::read(xml)), QStringLiteral("{root=uid:42}"));
}

// Shared by the XML and the OpenStep tests. For text that reads, expected is the whole
// description; for text that fails, a part of the error message is enough.
struct TextCase
{
    const char *name;
    const char *text;
    const char *expected; // describe() of the value, or the error text (with its line) expected
    bool fails = false;
};

class PropertyListXmlReading : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(PropertyListXmlReading, ReadsOrReportsTheLine)
{
    const TextCase &c = GetParam();
    Error error;
    PropertyList::Format format;
    const QVariant value = PropertyList::read(QByteArray(c.text), &error, &format);
    // Checked before the two outcomes part, so the detected format must be reported even when the
    // text turns out to be faulty.
    EXPECT_EQ(format, PropertyList::Format::Xml);
    if (c.fails) {
        // A failed read gives no partial value: what was read before the error must not come out.
        EXPECT_FALSE(value.isValid()) << describe(value).toStdString();
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.expected)))
            << error.localizedDescription().toStdString();
    } else {
        EXPECT_EQ(describe(value), QString::fromUtf8(c.expected)) << error.description().toStdString();
    }
}

// The integer cases lie one step outside the range: 18446744073709551616 is 2^64, and
// -9223372036854775809 is one below the smallest qint64. The short date is one day after the
// reference date, 86400 seconds. Lines count from 1, and the line named is that of the faulty
// element, as in NotBase64, where two line breaks come before it.
INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListXmlReading, ::testing::Values(
    TextCase{"BareValueWithoutPlistElement", "<?xml version=\"1.0\"?>\n<array><integer>-0x10</integer><real> 2.5 </real></array>",
             "[int:-16, real:2.5]"},
    TextCase{"CommentsAndEntities", "<plist version=\"1.0\"><!-- c --><dict><key>a&amp;b</key><string>&lt;&#x263A;&gt;</string>"
             "<key>t</key><true/></dict></plist>", "{a&b=string:\"<\u263a>\", t=bool:true}"},
    TextCase{"ShortDate", "<plist><date>2001-01-02Z</date></plist>", "date:86400"},
    TextCase{"DataWithLineBreaks", "<plist><data>\n\tAAEC\n\tAw==\n</data></plist>", "data:<00010203>"},
    TextCase{"EmptyString", "<plist><string/></plist>", "string:\"\""},
    TextCase{"UnclosedElement", "<plist version=\"1.0\">\n<dict>\n<key>a</key>\n<string>x</dict>\n</plist>", "line 4", true},
    TextCase{"UnknownElement", "<plist>\n<dict>\n<key>a</key>\n<number>1</number></dict></plist>", "Unknown element <number> at line 4", true},
    TextCase{"KeyWithoutValue", "<plist>\n<dict>\n<key>a</key>\n</dict></plist>", "without a value at line 4", true},
    TextCase{"IntegerTooLarge", "<plist>\n<integer>18446744073709551616</integer></plist>", "line 2", true},
    TextCase{"IntegerBelowRange", "<plist>\n<integer>-9223372036854775809</integer></plist>", "line 2", true},
    TextCase{"NotBase64", "<plist>\n\n<data>@@@</data></plist>", "line 3", true},
    TextCase{"NotADate", "<plist><date>yesterday</date></plist>", "line 1", true},
    TextCase{"TextBetweenElements", "<plist><array>\nstray<true/></array></plist>", "Unexpected text", true},
    TextCase{"TwoValues", "<plist><true/><false/></plist>", "More than one value", true},
    TextCase{"Empty", "<plist></plist>", "Empty property list", true},
    TextCase{"UndeclaredEntity", "<plist><string>&secret;</string></plist>", "line 1", true},
    // Placeholders in the document stay in the message as they stand.
    TextCase{"PercentSignsInTheText", "<plist>\n<integer>%2%1</integer></plist>",
             "<integer> \"%2%1\" is not a 64-bit integer at line 2", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Documents in the form writers put out are read straight from their bytes; anything else by
// the full XML reader. A processing instruction after the value leaves every document to the
// latter: both must read the same values, down to strings without text.
TEST(PropertyList, XmlReadsTheSameByEitherReader)
{
    QList<QByteArray> documents;
    for (const ExchangeCase &c : exchangeCases()) {
        // Cases meant for the binary form alone are left out, as they have no agreed XML text.
        if (c.forms & XmlOnly)
            documents.append(PropertyList::write(c.value, PropertyList::Format::Xml));
    }
    // These probe where two readers could easily differ: character references, spaces around
    // numbers, signs and leading zeros, numbers out of range, repeated keys, unusual spacing in
    // tags, and an unknown element, for which both must report the same error.
    documents += {
        "<plist version=\"1.0\"><!-- c --><dict><key>a&amp;b</key><string>&lt;&#x263A;&#13;&gt;&quot;&apos;&#65;</string>"
        "<key>t</key><true/><key>f</key><false> </false></dict></plist>",
        "<?xml version=\"1.0\"?>\n<array><integer> -0x10 </integer><integer>-0</integer><integer>+5</integer>"
        "<integer>0012</integer><real> 2.5 </real><real>-0.0</real><real>1e-05</real><real>.5</real><real>5.</real>"
        "<real>1E+300</real><real>-Infinity</real><real>1e400</real></array>",
        "<plist><array><string></string><string/><key-less/></array></plist>",
        "<plist><array><string></string><string/><string> </string><string>\xc3\xa9t\xc3\xa9 \xf0\x9f\x8f\x83</string></array></plist>",
        "<plist><dict><key>CF$UID</key><integer>7</integer></dict></plist>",
        "<plist><dict><key>CF$UID</key><integer>-7</integer></dict></plist>",
        "<plist><dict><key>b</key><integer>1</integer><key>a</key><integer>2</integer><key>b</key><integer>3</integer></dict></plist>",
        "<plist><dict/></plist>",
        "<plist ><array\n/ ></plist >",
        "<plist><date>2001-01-02T03:04:05Z</date></plist>",
        "<plist><data>AAEC\n\tAw==</data></plist>",
        "<plist><string>a]]b]>c</string></plist>",
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.left(300).toStdString());
        // Both options are needed: a map hides the order of the keys, while an ordered dictionary
        // also shows where the repeated key b ends up.
        for (const auto options : {PropertyList::ReadOptions(PropertyList::NoReadOptions),
                                   PropertyList::ReadOptions(PropertyList::OrderedDictionaries)}) {
            Error direct, full;
            const QVariant value = PropertyList::read(document, &direct, nullptr, options);
            // The added instruction changes the route and not the content, so any difference comes
            // from the readers.
            const QVariant expected = PropertyList::read(document + "<?x?>", &full, nullptr, options);
            EXPECT_EQ(describe(value), describe(expected));
            EXPECT_EQ(value, expected);
            // Covers faulty documents, where both values are invalid and only the message could
            // differ; for good ones both texts must be the same as well.
            EXPECT_EQ(direct.localizedDescription(), full.localizedDescription());
            const QVariantList items = value.toList();
            const QVariantList expectedItems = expected.toList();
            // A null string and an empty one compare equal and describe alike, so the difference
            // has to be asked for. Only top-level lists are covered; for other values toList() is
            // empty and the loop does nothing.
            for (qsizetype i = 0; i < std::min(items.size(), expectedItems.size()); ++i)
                EXPECT_EQ(items[i].toString().isNull(), expectedItems[i].toString().isNull()) << i;
        }
    }
}

TEST(PropertyList, XmlExternalEntitiesAreNotRead)
{
    QTemporaryDir folder;
    const QString secretPath = folder.filePath(QStringLiteral("secret.txt"));
    // The file has to exist with this text, otherwise the entity would have nothing to deliver and
    // the test would pass for the wrong reason.
    ASSERT_TRUE(writeFile(secretPath, "TOP-SECRET-LINE\n"));
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY s SYSTEM \"file://" + secretPath.toUtf8()
                           + "\"> ]>\n<plist><string>&s;</string></plist>";
    Error error;
    const QVariant value = PropertyList::read(xml, &error);
    // Whether the read fails or gives a string without the entity is left open; only the contents
    // of the file must not appear. An invalid value is described as "invalid" and passes.
    EXPECT_FALSE(describe(value).contains(QStringLiteral("TOP-SECRET")));
}

TEST(PropertyList, XmlNestingIsBounded)
{
    // The arrays are never closed, so an error is certain in any case. The point is to reach it
    // without using up the stack, which a reader that recursed without a bound could do at this
    // depth.
    QByteArray xml = "<plist>";
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    Error error;
    EXPECT_FALSE(PropertyList::read(xml, &error).isValid());
    EXPECT_TRUE(error);
}

// A class of its own, although it adds nothing, because googletest ties the tests and their table
// of parameters to the fixture's name.
class PropertyListOpenStepReading : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(PropertyListOpenStepReading, ReadsOrReportsTheLine)
{
    const TextCase &c = GetParam();
    Error error;
    PropertyList::Format format;
    const QVariant value = PropertyList::read(QByteArray(c.text), &error, &format);
    // The texts carry no mark of their format, so this also checks that they are recognized,
    // including the faulty and the blank ones.
    EXPECT_EQ(format, PropertyList::Format::OpenStep);
    if (c.fails) {
        EXPECT_FALSE(value.isValid()) << describe(value).toStdString();
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.expected)))
            << error.localizedDescription().toStdString();
    } else {
        EXPECT_EQ(describe(value), QString::fromUtf8(c.expected)) << error.description().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListOpenStepReading, ::testing::Values(
    TextCase{"RouteText", "{\n\t name = Abendrunde;\n\t trackPoints = (\n\t\t {\n\t\t\t lat = 47.100000;\n\t\t\t lon = -8.5;\n"
             "\t\t },\n\t );\n}\n", "{name=string:\"Abendrunde\", trackPoints=[{lat=string:\"47.100000\", lon=string:\"-8.5\"}]}"},
    TextCase{"Escapes", "{ \"a b\" = \"x\\n\\t\\\"\\\\\\U00e9\\101\"; /* c */ 'c' = 'd\"'; }",
             "{a b=string:\"x\n\t\"\\\u00e9A\", c=string:\"d\"\"}"},
    TextCase{"DataAndNesting", "( <0fbd 7777>, (), {}, ( a, ), )", "[data:<0fbd7777>, [], {}, [string:\"a\"]]"},
    TextCase{"TopLevelString", "  \"just text\"  ", "string:\"just text\""},
    TextCase{"MissingSemicolon", "{\n a = b\n c = d;\n}", "Missing \";\" after the value of \"a\" at line 2", true},
    TextCase{"MissingEquals", "{\n a b; }", "Missing \"=\" after dictionary key \"a\" at line 2", true},
    TextCase{"UnclosedString", "(\n\"abc\n\n", "Quoted string is not closed at line 2", true},
    TextCase{"UnclosedComment", "(a,\n /* x\n", "Comment is not closed at line 2", true},
    TextCase{"OddData", "<abc>", "odd number", true},
    TextCase{"TrailingGarbage", "(a)\n)", "after the property list at line 2", true},
    TextCase{"ArrayWithoutComma", "(a b)", "Missing \",\"", true},
    TextCase{"Empty", "   ", "end of text", true},
    TextCase{"PercentSignsInTheText", "{\n \"%2%1\" b; }", "Missing \"=\" after dictionary key \"%2%1\" at line 2", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PropertyList, OpenStepTextInUtf16WithByteOrderMark)
{
    const QString text = QStringLiteral("{ name = \"\u6771\u4eac\"; }");
    QByteArray le("\xFF\xFE");
    // utf16() gives the units in the byte order of the machine, so the bytes match the mark before
    // them on little-endian hosts. The size is doubled because each unit takes two bytes.
    le.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(describe(PropertyList::read(le)), QStringLiteral("{name=string:\"\u6771\u4eac\"}"));
}

TEST(PropertyList, OrderedDictionariesOnRequestFromEveryForm)
{
    const QByteArray openStep = "{ zeta = 1; alpha = 2; }";
    const QByteArray xml = "<plist><dict><key>zeta</key><string>1</string><key>alpha</key><string>2</string></dict></plist>";
    // The values are strings in all three inputs because OpenStep text has no numbers; with
    // integers the forms could not give equal results.
    OrderedDictionary expected{{QStringLiteral("zeta"), QStringLiteral("1")}, {QStringLiteral("alpha"), QStringLiteral("2")}};
    const QByteArray binary = PropertyList::write(QVariant::fromValue(expected), PropertyList::Format::Binary);
    for (const QByteArray &data : {openStep, xml, binary}) {
        const QVariant value = PropertyList::read(data, nullptr, nullptr, PropertyList::OrderedDictionaries);
        EXPECT_EQ(describe(value), QStringLiteral("ordered{zeta=string:\"1\", alpha=string:\"2\"}"));
        // Equality of ordered dictionaries includes the order, so this compares the sequence as
        // well as the entries.
        EXPECT_EQ(value, QVariant::fromValue(expected));
        // Without the option the same bytes give a map, which sorts its keys: alpha now comes
        // before zeta.
        EXPECT_EQ(describe(PropertyList::read(data)), QStringLiteral("{alpha=string:\"2\", zeta=string:\"1\"}"));
    }
}

TEST(OrderedDictionary, KeepsInsertionOrderAcrossReplaceAndRemove)
{
    OrderedDictionary d;
    d.insert(QStringLiteral("b"), 1);
    d.insert(QStringLiteral("a"), 2);
    d.insert(QStringLiteral("c"), 3);
    // Replacing a value keeps the key where it was first inserted: b stays in front with 4 instead
    // of moving behind c.
    d.insert(QStringLiteral("b"), 4);
    EXPECT_EQ(d.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(d.value(QStringLiteral("b")), QVariant(4));
    EXPECT_TRUE(d.remove(QStringLiteral("a")));
    // Removing a missing key is no error; the answer false says that nothing was there.
    EXPECT_FALSE(d.remove(QStringLiteral("a")));
    EXPECT_EQ(d.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(d.value(QStringLiteral("a")).isValid());
    OrderedDictionary reversed{{QStringLiteral("c"), 3}, {QStringLiteral("b"), 4}};
    EXPECT_NE(d, reversed) << "order is part of equality";
    // As maps the two are equal, which shows that the order alone made them differ above.
    EXPECT_EQ(d.toMap(), reversed.toMap());
}

} // namespace
