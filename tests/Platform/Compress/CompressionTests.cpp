/*
 * Sends data through gzip, zlib and raw deflate and back, trades gzip files with Python, and feeds
 * in damaged input and input that grows enormously. The decompressing calls share one contract
 * that the tests lean on: a null QByteArray means failure, with the reason in an optional Error,
 * while an empty but non-null one is a valid result. DecompressionLimits bounds the output by size
 * and by ratio; both report the same code, so some tests compare the message too.
 */
#include "Platform/Compress/Compression.h"
#include "TestSupport.h"
#include "PythonProgram.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using platform::Compression;
using platform::DecompressionLimits;
using platform::Error;

namespace {

using moraveltest::Python;

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The fill works in
// 32-bit words, so size must be a multiple of four: 300000 bytes are 75000 words.
QByteArray pseudoRandom(qsizetype size)
{
    QRandomGenerator generator(42);
    QByteArray out(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

using moraveltest::python;

// The data is made when the test runs: parameters are built when the executable starts, in
// every test process, and megabytes made there would cost each of them.
struct RoundTripCase
{
    const char *name;
    QByteArray (*data)();
};

class CompressionRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(CompressionRoundTrip, EveryFormAndLevelGivesTheDataBack)
{
    const QByteArray data = GetParam().data();
    // The limits have tests of their own; 3 MiB of one byte is far beyond the default ratio.
    const DecompressionLimits anyRatio{.maxRatio = DecompressionLimits::NoLimit};
    for (int level : {Compression::DefaultLevel, 0, 1, 9}) {
        Error error;
        const QByteArray gz = Compression::gzip(data, level);
        ASSERT_TRUE(Compression::isGzip(gz));
        EXPECT_EQ(Compression::gunzip(gz, &error, anyRatio), data) << level << error.description().toStdString();
        // QByteArray compares null and empty as equal, so the comparison above would let a failure
        // pass in the Empty case; this check tells them apart.
        EXPECT_FALSE(Compression::gunzip(gz, nullptr, anyRatio).isNull()) << "an empty result is not a failure";
        EXPECT_EQ(Compression::inflate(Compression::deflate(data, level), &error, anyRatio), data) << level;
        EXPECT_EQ(Compression::rawInflate(Compression::rawDeflate(data, level), &error, anyRatio), data) << level;
    }
}

// The last argument turns each case name into the end of the test name, so names must be unique
// and hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Compression, CompressionRoundTrip, ::testing::Values(
    RoundTripCase{"Empty", [] { return QByteArray(); }},
    RoundTripCase{"Short", [] { return QByteArray("hello, gzip"); }},
    RoundTripCase{"Incompressible", [] { return pseudoRandom(300000); }},
    RoundTripCase{"Repetitive", [] { return QByteArray(3 * 1024 * 1024, 'z'); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Compression, ReadsGzipWrittenByPythonAndPythonReadsOurs)
{
    QTemporaryDir folder;
    const QString theirs = folder.filePath(QStringLiteral("theirs.gz"));
    // A header with a file name and a time stamp, and two members one after the other.
    ASSERT_EQ(python("import gzip, sys\n"
                     "with open(sys.argv[1], 'wb') as f:\n"
                     "    with gzip.GzipFile(filename='track.gpx', mode='wb', fileobj=f, mtime=1234567) as g:\n"
                     "        g.write(b'first member\\n' * 1000)\n"
                     "    f.write(gzip.compress(b'second member'))\n",
                     {theirs}),
              QByteArray());
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Error error;
    // Both members must come out joined: 1000 times 13 bytes, then 13 more, 13013 in all. Stopping
    // at the end of the first member would lose the tail.
    EXPECT_EQ(Compression::gunzip(file.readAll(), &error), QByteArray("first member\n").repeated(1000) + "second member")
        << error.description().toStdString();

    const QString ours = folder.filePath(QStringLiteral("ours.gz"));
    QFile out(ours);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Compression::gzip(QByteArray("Z\xC3\xBCrich ").repeated(500)));
    // QFile buffers its writes; closing flushes them before Python opens the file.
    out.close();
    EXPECT_EQ(python("import gzip, sys, zlib\n"
                     "data = gzip.decompress(open(sys.argv[1], 'rb').read())\n"
                     "assert data == 'Z\\u00fcrich '.encode() * 500, data[:40]\n"
                     "print(zlib.crc32(data))\n",
                     {ours}).trimmed(),
              QByteArray::number(Compression::crc32(QByteArray("Z\xC3\xBCrich ").repeated(500))));
}

TEST(Compression, DamagedOrOversizedInputIsAnError)
{
    const QByteArray text = QByteArray("a line of a track file\n").repeated(2000);
    const QByteArray gz = Compression::gzip(text);
    QByteArray flipped = gz;
    // The middle of the file lies in the deflate stream, clear of the header and the trailer.
    // Writing to the copy detaches it, so gz itself stays whole for the later cases.
    flipped[gz.size() / 2] = char(flipped[gz.size() / 2] ^ 0x55);
    QByteArray badChecksum = gz;
    // The trailer is eight bytes, the CRC-32 and then the length, so the checksum runs from size -
    // 8 to size - 5 and this is its third byte. The stream still inflates; just the comparison at
    // the end can notice.
    badChecksum[gz.size() - 6] = char(badChecksum[gz.size() - 6] ^ 0x01); // inside the CRC-32 of the trailer
    struct Case
    {
        const char *name;
        QByteArray data;
        int code;
    };
    // Cutting ten bytes removes the eight of the trailer and the last two of the stream, while the
    // first ten are gzip's fixed header with no stream after it.
    const Case cases[] = {
        {"not gzip", QByteArray("plain text"), Compression::CorruptDataError},
        {"empty", QByteArray(), Compression::CorruptDataError},
        {"truncated", gz.left(gz.size() - 10), Compression::CorruptDataError},
        {"header only", gz.left(10), Compression::CorruptDataError},
        {"damaged stream", flipped, Compression::CorruptDataError},
        {"wrong checksum", badChecksum, Compression::CorruptDataError},
    };
    for (const Case &c : cases) {
        // A new Error for each case, so that a code left by the one before cannot satisfy the
        // checks.
        Error error;
        EXPECT_TRUE(Compression::gunzip(c.data, &error).isNull()) << c.name;
        EXPECT_EQ(error.domain(), Compression::ErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    Error error;
    EXPECT_TRUE(Compression::inflate(Compression::deflate(text).left(20), &error).isNull());
    EXPECT_TRUE(Compression::rawInflate("\xFF\xFF\xFF", &error).isNull());

    // The size limit is inclusive: the text is 2000 lines of 23 bytes, so 45999 refuses it and
    // 46000 lets it through.
    EXPECT_TRUE(Compression::gunzip(gz, &error, {.maxSize = text.size() - 1}).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_EQ(Compression::gunzip(gz, nullptr, {.maxSize = text.size()}), text);
    // A small input that would grow to gigabytes stops at the limit.
    const QByteArray bomb = Compression::deflate(QByteArray(64 * 1024 * 1024, '\0'));
    EXPECT_TRUE(Compression::inflate(bomb, &error, {.maxSize = 1024 * 1024}).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
}

// Inputs of about a megabyte or less that would inflate to 64 MiB or 1 GiB stop soon after the
// first megabyte, for their ratio, with the default limits.
TEST(Compression, BombsStopEarlyWithTheDefaultLimits)
{
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    const QByteArray member = Compression::gzip(zeros, 9);
    struct Case
    {
        const char *name;
        std::function<QByteArray(Error *)> inflate;
        qsizetype inputSize;
    };
    const QByteArray gzipBomb = member.repeated(16); // 1 GiB in members that gunzip joins
    const QByteArray zlibBomb = Compression::deflate(zeros, 9);
    const QByteArray rawBomb = Compression::rawDeflate(zeros, 9);
    const Case cases[] = {
        {"gzip members", [&](Error *error) { return Compression::gunzip(gzipBomb, error); }, gzipBomb.size()},
        {"zlib stream", [&](Error *error) { return Compression::inflate(zlibBomb, error); }, zlibBomb.size()},
        {"raw deflate", [&](Error *error) { return Compression::rawInflate(rawBomb, error); }, rawBomb.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Deflate shrinks by at most about 1032 to 1, so 64 MiB of zeros take some 65 KB and
        // sixteen members a little over a megabyte.
        EXPECT_LE(c.inputSize, 1100 * 1024);
        Error error;
        QByteArray out;
        // Inputs are built beforehand so that the measured call does nothing but decompress.
        // Inflating even one member in full would need 64 MiB, four times the bound below.
        const qint64 growth = moraveltest::peakMemoryGrowth([&] { out = c.inflate(&error); });
        EXPECT_TRUE(out.isNull());
        EXPECT_EQ(error.code(), Compression::TooLargeError);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The data inflates more than 100 times"));
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 16 * 1024 * 1024);
    }
}

TEST(Compression, LimitsAreSettable)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray compressed = Compression::gzip(zeros);
    Error error;
    EXPECT_TRUE(Compression::gunzip(compressed, &error).isNull()) << "the ratio is far beyond the default";
    EXPECT_EQ(Compression::gunzip(compressed, &error, {.maxRatio = DecompressionLimits::NoLimit}), zeros);
    EXPECT_TRUE(Compression::gunzip(compressed, &error, {.maxSize = 1024 * 1024, .maxRatio = DecompressionLimits::NoLimit})
                    .isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The data inflates to more than 1048576 bytes"));
    // Up to a megabyte, any ratio is fine: small files of one byte repeated are ordinary.
    const QByteArray small(DecompressionLimits::RatioFreeSize, 'a');
    // This is exactly RatioFreeSize bytes, so the bound itself still counts as free of the ratio.
    EXPECT_EQ(Compression::inflate(Compression::deflate(small), &error), small);
    QByteArray track;
    for (int i = 0; i < 100000; ++i)
        track += QStringLiteral("<trkpt lat=\"47.%1\" lon=\"8.%2\"><ele>%3</ele></trkpt>\n")
                     .arg(100000 + i * 7).arg(300000 - i * 3).arg(500 + i % 97).toLatin1();
    // About 60 bytes a line make some 6 MB, well past the ratio-free size, so here the default
    // ratio really is applied.
    EXPECT_EQ(Compression::gunzip(Compression::gzip(track), &error), track) << "a track stays well within the ratio";
}

TEST(Compression, Crc32)
{
    EXPECT_EQ(Compression::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Compression::crc32(QByteArray()), 0u);
    // The second argument is the finished checksum of the bytes before, so data can be summed in
    // pieces: 1234 and then 56789 equal the whole.
    EXPECT_EQ(Compression::crc32("56789", Compression::crc32("1234")), 0xCBF43926u);
}

} // namespace
