#include "Platform/Compress/Compression.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Compression;
using platform::Error;

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

QByteArray pseudoRandom(qsizetype size)
{
    QRandomGenerator generator(42);
    QByteArray out(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

// Runs a small Python program with the arguments; answers its standard output, or a text
// starting with "failed" when it did not succeed.
QByteArray python(const char *program, const QStringList &arguments = {})
{
    QProcess process;
    process.start(Python, QStringList{QStringLiteral("-c"), QString::fromUtf8(program)} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

struct RoundTripCase
{
    const char *name;
    QByteArray data;
};

class CompressionRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(CompressionRoundTrip, EveryFormAndLevelGivesTheDataBack)
{
    const QByteArray &data = GetParam().data;
    for (int level : {Compression::DefaultLevel, 0, 1, 9}) {
        Error error;
        const QByteArray gz = Compression::gzip(data, level);
        ASSERT_TRUE(Compression::isGzip(gz));
        EXPECT_EQ(Compression::gunzip(gz, &error), data) << level << error.description().toStdString();
        EXPECT_FALSE(Compression::gunzip(gz).isNull()) << "an empty result is not a failure";
        EXPECT_EQ(Compression::inflate(Compression::deflate(data, level), &error), data) << level;
        EXPECT_EQ(Compression::rawInflate(Compression::rawDeflate(data, level), &error), data) << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Compression, CompressionRoundTrip, ::testing::Values(
    RoundTripCase{"Empty", QByteArray()},
    RoundTripCase{"Short", QByteArray("hello, gzip")},
    RoundTripCase{"Incompressible", pseudoRandom(300000)},
    RoundTripCase{"Repetitive", QByteArray(3 * 1024 * 1024, 'z')}),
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
    EXPECT_EQ(Compression::gunzip(file.readAll(), &error), QByteArray("first member\n").repeated(1000) + "second member")
        << error.description().toStdString();

    const QString ours = folder.filePath(QStringLiteral("ours.gz"));
    QFile out(ours);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Compression::gzip(QByteArray("Z\xC3\xBCrich ").repeated(500)));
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
    flipped[gz.size() / 2] = char(flipped[gz.size() / 2] ^ 0x55);
    QByteArray badChecksum = gz;
    badChecksum[gz.size() - 6] = char(badChecksum[gz.size() - 6] ^ 0x01); // inside the CRC-32 of the trailer
    struct Case
    {
        const char *name;
        QByteArray data;
        int code;
    };
    const Case cases[] = {
        {"not gzip", QByteArray("plain text"), Compression::CorruptDataError},
        {"empty", QByteArray(), Compression::CorruptDataError},
        {"truncated", gz.left(gz.size() - 10), Compression::CorruptDataError},
        {"header only", gz.left(10), Compression::CorruptDataError},
        {"damaged stream", flipped, Compression::CorruptDataError},
        {"wrong checksum", badChecksum, Compression::CorruptDataError},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_TRUE(Compression::gunzip(c.data, &error).isNull()) << c.name;
        EXPECT_EQ(error.domain(), Compression::ErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    Error error;
    EXPECT_TRUE(Compression::inflate(Compression::deflate(text).left(20), &error).isNull());
    EXPECT_TRUE(Compression::rawInflate("\xFF\xFF\xFF", &error).isNull());

    EXPECT_TRUE(Compression::gunzip(gz, &error, text.size() - 1).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_EQ(Compression::gunzip(gz, nullptr, text.size()), text);
    // A small input that would grow to gigabytes stops at the limit.
    const QByteArray bomb = Compression::deflate(QByteArray(64 * 1024 * 1024, '\0'));
    EXPECT_TRUE(Compression::inflate(bomb, &error, 1024 * 1024).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
}

TEST(Compression, Crc32)
{
    EXPECT_EQ(Compression::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Compression::crc32(QByteArray()), 0u);
    EXPECT_EQ(Compression::crc32("56789", Compression::crc32("1234")), 0xCBF43926u);
}

} // namespace
