#include "Platform/Compress/ZipReader.h"
#include "Platform/Compress/ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Compression;
using platform::Error;
using platform::ZipEntry;
using platform::ZipReader;
using platform::ZipWriter;

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

QByteArray python(const char *program, const QStringList &arguments)
{
    QProcess process;
    process.start(Python, QStringList{QStringLiteral("-c"), QString::fromUtf8(program)} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every path below a folder, links included, relative to it.
QStringList listing(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

// Writes a zip with Python's zipfile: each argument after the path is "name=content", or
// "name->target" for a symbolic-link entry.
const char *const MakeZip =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    for entry in sys.argv[2:]:\n"
    "        if '->' in entry:\n"
    "            name, target = entry.split('->')\n"
    "            info = zipfile.ZipInfo(name)\n"
    "            info.create_system = 3\n"
    "            info.external_attr = 0o120777 << 16\n"
    "            z.writestr(info, target)\n"
    "        else:\n"
    "            name, content = entry.split('=', 1)\n"
    "            z.writestr(name, content)\n";

TEST(ZipArchive, RoundTripThroughOurWriterReaderAndPython)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.hgt"));
    const QByteArray elevation = QByteArray("\x01\x02", 2).repeated(1201 * 120);
    writeFile(source, elevation);
    const QString archive = folder.filePath(QStringLiteral("round.zip"));

    ZipWriter writer;
    Error error;
    ASSERT_TRUE(writer.open(archive, &error)) << error.description().toStdString();
    ASSERT_TRUE(writer.addEntry(QStringLiteral("readme.txt"), "Moravel tiles\n", &error));
    ASSERT_TRUE(writer.addDirectory(QStringLiteral("N47"), &error));
    ASSERT_TRUE(writer.addFile(QStringLiteral("N47/N47E008.hgt"), source, &error));
    ASSERT_TRUE(writer.addEntry(QStringLiteral("Z\u00fcrich/leer.txt"), QByteArray(), &error));
    ASSERT_TRUE(writer.addEntry(QStringLiteral("stored.bin"), "kept as it is", &error, 0));
    EXPECT_FALSE(QFile::exists(archive)) << "nothing appears before close";
    ASSERT_TRUE(writer.close(&error)) << error.description().toStdString();

    ZipReader reader;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    QStringList names;
    for (const ZipEntry &entry : reader.entries())
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("readme.txt"), QStringLiteral("N47/"), QStringLiteral("N47/N47E008.hgt"),
                                  QStringLiteral("Z\u00fcrich/leer.txt"), QStringLiteral("stored.bin")}));
    EXPECT_TRUE(reader.entries().at(1).isDirectory);
    EXPECT_EQ(reader.entries().at(2).size, elevation.size());
    EXPECT_LT(reader.entries().at(2).compressedSize, elevation.size());
    EXPECT_EQ(reader.entries().at(2).crc32, Compression::crc32(elevation));
    EXPECT_EQ(reader.readEntry(QStringLiteral("N47/N47E008.hgt"), &error), elevation);
    EXPECT_EQ(reader.readEntry(QStringLiteral("stored.bin"), &error), QByteArray("kept as it is"));
    const QByteArray empty = reader.readEntry(QStringLiteral("Z\u00fcrich/leer.txt"), &error);
    EXPECT_TRUE(empty.isEmpty() && !empty.isNull());

    const QString target = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(reader.extractAll(target, &error)) << error.description().toStdString();
    EXPECT_EQ(listing(target), (QStringList{QStringLiteral("N47"), QStringLiteral("N47/N47E008.hgt"), QStringLiteral("Z\u00fcrich"),
                                            QStringLiteral("Z\u00fcrich/leer.txt"), QStringLiteral("readme.txt"),
                                            QStringLiteral("stored.bin")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/N47/N47E008.hgt")), elevation);

    // Python reads our archive: checksums, names and contents.
    EXPECT_EQ(python("import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "assert z.testzip() is None\n"
                     "print(sorted(z.namelist()))\n"
                     "print(z.read('Z\\u00fcrich/leer.txt'), z.read('readme.txt'), len(z.read('N47/N47E008.hgt')))\n",
                     {archive}),
              QByteArray("['N47/', 'N47/N47E008.hgt', 'Z\xC3\xBCrich/leer.txt', 'readme.txt', 'stored.bin']\n"
                         "b'' b'Moravel tiles\\n' 288240\n"));
}

TEST(ZipArchive, ReadsArchivesWrittenByPython)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("theirs.zip"));
    ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("a.txt=alpha"), QStringLiteral("sub/b.txt=beta"),
                               QStringLiteral("\u00e9t\u00e9.txt=summer")}),
              QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    EXPECT_EQ(reader.entries().size(), 3);
    EXPECT_EQ(reader.readEntry(QStringLiteral("sub/b.txt"), &error), QByteArray("beta"));
    EXPECT_EQ(reader.readEntry(QStringLiteral("\u00e9t\u00e9.txt"), &error), QByteArray("summer"));
    EXPECT_TRUE(reader.readEntry(QStringLiteral("missing.txt"), &error).isNull());
    EXPECT_EQ(error.code(), Compression::EntryNotFoundError);
    EXPECT_TRUE(reader.readEntry(QStringLiteral("a.txt"), &error, 3).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
}

struct UnsafeCase
{
    const char *name;
    QStringList entries; // arguments of MakeZip
};

class ZipUnsafeExtraction : public ::testing::TestWithParam<UnsafeCase>
{
};

TEST_P(ZipUnsafeExtraction, IsRefusedAndWritesNothing)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("evil.zip"));
    ASSERT_EQ(python(MakeZip, QStringList{archive} + GetParam().entries), QByteArray());
    const QString box = folder.filePath(QStringLiteral("box"));
    const QString target = box + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const QStringList before = listing(folder.path());

    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    EXPECT_FALSE(reader.extractAll(target, &error));
    EXPECT_EQ(error.code(), Compression::UnsafeEntryPathError) << error.description().toStdString();
    EXPECT_EQ(listing(folder.path()), before) << "nothing may be written, inside the target or outside";
    EXPECT_FALSE(QFile::exists(QStringLiteral("/x-from-zip")));
}

INSTANTIATE_TEST_SUITE_P(ZipArchive, ZipUnsafeExtraction, ::testing::Values(
    UnsafeCase{"ParentFolder", {QStringLiteral("good.txt=fine"), QStringLiteral("../x=escaped")}},
    UnsafeCase{"ParentFolderDeeper", {QStringLiteral("a/../../x=escaped")}},
    UnsafeCase{"AbsolutePath", {QStringLiteral("good.txt=fine"), QStringLiteral("/x-from-zip=escaped")}},
    UnsafeCase{"BackslashParent", {QStringLiteral("..\\x=escaped")}},
    UnsafeCase{"SymbolicLinkEntry", {QStringLiteral("link->/etc"), QStringLiteral("good.txt=fine")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZipArchive, ExtractionDoesNotFollowALinkInTheTarget)
{
    QTemporaryDir folder;
    const QString outside = folder.filePath(QStringLiteral("outside"));
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/link")));
    const QString archive = folder.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("link/x=escaped")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    EXPECT_FALSE(reader.extractAll(target, &error));
    EXPECT_EQ(error.code(), Compression::UnsafeEntryPathError);
    EXPECT_TRUE(listing(outside).isEmpty());
}

// A link in the target that leads out of it: the archive is refused before any folder is made,
// outside the target or inside it, however deep below the link the entry lies.
TEST(ZipArchive, ALinkInTheTargetMakesNoFolderOutside)
{
    for (const QString &entry :
         {QStringLiteral("link/sub/file=escaped"), QStringLiteral("link/sub/deeper/file=escaped"), QStringLiteral("link/sub/=")}) {
        SCOPED_TRACE(entry.toStdString());
        QTemporaryDir folder;
        const QString outside = folder.filePath(QStringLiteral("outside"));
        const QString target = folder.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/link")));
        const QString archive = folder.filePath(QStringLiteral("a.zip"));
        ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("good.txt=fine"), entry}), QByteArray());
        ZipReader reader;
        Error error;
        ASSERT_TRUE(reader.open(archive, &error));
        EXPECT_FALSE(reader.extractAll(target, &error));
        EXPECT_EQ(error.code(), Compression::UnsafeEntryPathError) << error.description().toStdString();
        EXPECT_EQ(listing(outside).join(QLatin1Char(' ')).toStdString(), "") << "nothing may be made through the link";
        EXPECT_EQ(listing(target).join(QLatin1Char(' ')).toStdString(), "link") << "nothing is written before the check";
    }
}

// A link that stays inside the target leads nowhere unsafe: entries below it are written.
TEST(ZipArchive, ALinkThatStaysInsideTheTargetIsFollowed)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/real")));
    ASSERT_TRUE(QFile::link(target + QStringLiteral("/real"), target + QStringLiteral("/alias")));
    const QString archive = folder.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("alias/sub/file=kept")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    ASSERT_TRUE(reader.extractAll(target, &error)) << error.description().toStdString();
    EXPECT_EQ(readFile(target + QStringLiteral("/real/sub/file")), QByteArray("kept"));
}

// Entry names go into messages as they stand, placeholders included.
TEST(ZipArchive, MessagesQuoteEntryNamesAsTheyAre)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("percent.zip"));
    const QString name = QStringLiteral("100%2 of %1.txt");
    ASSERT_EQ(python(MakeZip, {archive, name + QStringLiteral("=twelve bytes")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    EXPECT_TRUE(reader.readEntry(name, &error, 3).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_EQ(error.localizedDescription().toStdString(), "The entry \u201c100%2 of %1.txt\u201d holds more than 3 bytes");
}

TEST(ZipArchive, DamagedArchivesAreErrors)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("stored.zip"));
    ASSERT_EQ(python("import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                     "    z.writestr('data.txt', 'A' * 1000)\n",
                     {archive}),
              QByteArray());
    QByteArray bytes = readFile(archive);
    const qsizetype content = bytes.indexOf(QByteArray(1000, 'A'));
    ASSERT_GT(content, 0);
    bytes[content + 500] = 'B';
    writeFile(archive, bytes);

    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    EXPECT_TRUE(reader.readEntry(QStringLiteral("data.txt"), &error).isNull()) << "the checksum does not match";
    EXPECT_EQ(error.code(), Compression::CorruptDataError);
    EXPECT_FALSE(reader.extractAll(folder.filePath(QStringLiteral("out")), &error));

    writeFile(archive, bytes.left(bytes.size() - 30));
    EXPECT_FALSE(reader.open(archive, &error));
    writeFile(archive, "not a zip at all");
    EXPECT_FALSE(reader.open(archive, &error));
    EXPECT_FALSE(reader.open(folder.filePath(QStringLiteral("missing.zip")), &error));
    EXPECT_EQ(error.code(), Compression::FileError);
}

TEST(ZipArchive, WriterRefusesUnsafeNamesAndKeepsTheOldArchiveWhenAbandoned)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("keep.zip"));
    writeFile(archive, "the previous archive");
    {
        ZipWriter writer;
        Error error;
        ASSERT_TRUE(writer.open(archive, &error));
        EXPECT_FALSE(writer.addEntry(QStringLiteral("../x"), "no", &error));
        EXPECT_EQ(error.code(), Compression::UnsafeEntryPathError);
        EXPECT_FALSE(writer.addEntry(QStringLiteral("/abs"), "no", &error));
        EXPECT_TRUE(writer.addEntry(QStringLiteral("fine.txt"), "yes", &error));
        // Destroyed without close.
    }
    EXPECT_EQ(readFile(archive), QByteArray("the previous archive"));
    EXPECT_EQ(listing(folder.path()), QStringList{QStringLiteral("keep.zip")});
}

} // namespace
