#include "Converter/MRFileTextScanner.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace MRFileTextScannerTestsFile {

const QStringList GPXMarkers = {QStringLiteral("<trk"), QStringLiteral("<rte"), QStringLiteral("<wpt")};

class MRFileTextScannerTest : public ::testing::Test
{
protected:
    QString writeFile(const QByteArray &content)
    {
        const QString path = folder.filePath(QStringLiteral("file%1.gpx").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir folder;
    int count = 0;
};

TEST_F(MRFileTextScannerTest, FindsMarkersWhereverChunksEnd)
{
    const qint64 chunk = MRFileTextScanner::ChunkSize;
    struct Case
    {
        const char *name;
        QByteArray content;
        QStringList found;
    };
    const Case cases[] = {
        {"marker cut by the first chunk's end", QByteArray(chunk - 2, ' ') + "<trk>", {QStringLiteral("<trk")}},
        {"marker right after the boundary", QByteArray(chunk, ' ') + "<rte>", {QStringLiteral("<rte")}},
        {"several markers, asked order", "<wpt/> <rte/>", {QStringLiteral("<rte"), QStringLiteral("<wpt")}},
        // A two-byte character split by the boundary is still text.
        {"character cut by the boundary", QByteArray(chunk - 1, ' ') + "\xc3\xa4 <wpt/>", {QStringLiteral("<wpt")}},
        {"empty file", QByteArray(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = MRFileTextScanner::scanFile(writeFile(c.content), GPXMarkers);
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(result.found, c.found);
    }
}

TEST_F(MRFileTextScannerTest, ReadsTheEncodingTheFileDeclares)
{
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QStringLiteral("<?xml version=\"1.0\"?><gpx><rte/></gpx>"));
    auto result = MRFileTextScanner::scanFile(writeFile(wide), GPXMarkers);
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(result.found, QStringList{QStringLiteral("<rte")});

    // Latin-1 declared: its umlaut bytes are text, though they are no UTF-8.
    result = MRFileTextScanner::scanFile(
        writeFile("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt><name>M\xfchle</name></wpt></gpx>"),
        GPXMarkers);
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(result.found, QStringList{QStringLiteral("<wpt")});
}

TEST_F(MRFileTextScannerTest, BytesThatAreNoTextAndMissingFilesAreNotReadable)
{
    EXPECT_FALSE(MRFileTextScanner::scanFile(writeFile("<gpx>\xff\xfe\xfd<trk"), GPXMarkers).readable);
    EXPECT_FALSE(MRFileTextScanner::scanFile(writeFile("<gpx>" + QByteArray(MRFileTextScanner::ChunkSize, 'a')
                                                       + "\xc3\x28<trk"),
                                             GPXMarkers)
                     .readable);
    EXPECT_FALSE(MRFileTextScanner::scanFile(folder.filePath(QStringLiteral("gone.gpx")), GPXMarkers).readable);
    EXPECT_FALSE(MRFileTextScanner::scanFile(QString(), GPXMarkers).readable);
}

TEST_F(MRFileTextScannerTest, StopsOnceTheAnswerIsKnown)
{
    // Bad bytes after the deciding marker are never read.
    const QString path = writeFile("<gpx><trk>" + QByteArray(MRFileTextScanner::ChunkSize * 2, ' ') + "\xff\xfe");
    const auto result = MRFileTextScanner::scanFile(path, GPXMarkers, [](const QStringList &found) {
        return found.contains(QStringLiteral("<trk"));
    });
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(result.found, QStringList{QStringLiteral("<trk")});
}

} // namespace MRFileTextScannerTestsFile
