/*
 * Checks that zip archives survive the way through ZipWriter, ZipReader and Python's zipfile, and
 * that extraction refuses harmful input without leaving traces. Many tests follow one path: build
 * an archive in a temporary folder, with the writer, with Python or byte by byte, open it, extract
 * it, then compare the error code and a listing of the folder with what was there before. Opening
 * and judging are separate steps: an archive with bad names or enormous entries opens, and
 * extractAll() or readEntry() turns it down. Extraction is all or nothing, so the target must look
 * untouched after a failure.
 */
#include "Platform/Compress/ZipReader.h"
#include "Platform/Compress/ZipWriter.h"
#include "TestSupport.h"
#include "PythonProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using platform::Compression;
using platform::DecompressionLimits;
using platform::Error;
using platform::ZipEntry;
using platform::ZipReader;
using platform::ZipWriter;

namespace {

using moraveltest::Python;

using moraveltest::python;

// Gives a marker instead of an empty array when the file cannot be opened, so that a file that is
// absent cannot pass for one that is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces what the file held before. ASSERT_TRUE needs a function returning void, and it leaves
// only this function: the calling test goes on. The data reaches the disk at the latest when the
// QFile is destroyed at the end.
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
    // Hidden and System make stray temporary files and broken links show up as well. Links are
    // listed but not entered, since FollowSymlinks is not given, so a link to a folder counts as a
    // single path.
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
    // Two bytes times 1201 * 120 make 288240, the length that Python prints at the end of this
    // test.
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
    // close() is what makes the archive appear under its name, so it must come before the reader
    // opens it.
    ASSERT_TRUE(writer.close(&error)) << error.description().toStdString();

    ZipReader reader;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    QStringList names;
    for (const ZipEntry &entry : reader.entries())
        names.append(entry.name);
    // Entries keep the order in which they were added, and addDirectory() has put a slash after
    // N47, which is how a zip marks a folder.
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
    // The folder Zürich had no entry of its own; extraction makes it for the file inside. Capitals
    // sort before small letters, hence readme.txt after it.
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
    // The content alpha is five bytes, over the limit of three. Going over is an error, not a cut:
    // no partial content is returned.
    EXPECT_TRUE(reader.readEntry(QStringLiteral("a.txt"), &error, {.maxSize = 3}).isNull());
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
    // The target lies two levels down, so that both ../x and a/../../x would land in box, still
    // within the temporary folder, where the listings before and after show it.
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
    // An absolute name would escape the temporary folder altogether and the listing could not show
    // it, so it is looked for by itself.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/x-from-zip")));
}

// Where good.txt comes first, it shows that the names are checked before anything is written:
// writing entry by entry would leave it behind. A backslash counts as a separator, so it can form
// a step up too. For the link entry MakeZip sets the Unix file type of a symbolic link, and the
// text after the arrow becomes the content.
INSTANTIATE_TEST_SUITE_P(ZipArchive, ZipUnsafeExtraction, ::testing::Values(
    UnsafeCase{"ParentFolder", {QStringLiteral("good.txt=fine"), QStringLiteral("../x=escaped")}},
    UnsafeCase{"ParentFolderDeeper", {QStringLiteral("a/../../x=escaped")}},
    UnsafeCase{"AbsolutePath", {QStringLiteral("good.txt=fine"), QStringLiteral("/x-from-zip=escaped")}},
    UnsafeCase{"BackslashParent", {QStringLiteral("..\\x=escaped")}},
    UnsafeCase{"SymbolicLinkEntry", {QStringLiteral("link->/etc"), QStringLiteral("good.txt=fine")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The name link/x has nothing wrong in it as text. The trouble lies in the folder on disk, where
// link already points outside, so checking names alone would let this through.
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
    // MakeZip splits at the equals sign, so the last one is the folder entry link/sub/ with no
    // content. It covers the case where a folder is made without a file.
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
        // The listing does not enter links, so the link alone is expected; good.txt, first in the
        // archive, would show here if writing began before the later entry was checked.
        EXPECT_EQ(listing(target).join(QLatin1Char(' ')).toStdString(), "link") << "nothing is written before the check";
    }
}

// A link that stays inside the target leads nowhere unsafe: entries below it are written.
TEST(ZipArchive, ALinkThatStaysInsideTheTargetIsFollowed)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/real")));
    // What counts is where the link ends up, not that there is one: alias resolves to real, still
    // below the target.
    ASSERT_TRUE(QFile::link(target + QStringLiteral("/real"), target + QStringLiteral("/alias")));
    const QString archive = folder.filePath(QStringLiteral("a.zip"));
    ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("alias/sub/file=kept")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    ASSERT_TRUE(reader.extractAll(target, &error)) << error.description().toStdString();
    // Read by way of the real folder, which proves that the write went through the link instead of
    // replacing it with a folder.
    EXPECT_EQ(readFile(target + QStringLiteral("/real/sub/file")), QByteArray("kept"));
}

// Entry names go into messages as they stand, placeholders included.
TEST(ZipArchive, MessagesQuoteEntryNamesAsTheyAre)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("percent.zip"));
    // Chained QString::arg() calls would fill these in: putting the name into the text and then
    // the limit 3 would turn the %1 inside the name into 3, giving 100%2 of 3.txt.
    const QString name = QStringLiteral("100%2 of %1.txt");
    ASSERT_EQ(python(MakeZip, {archive, name + QStringLiteral("=twelve bytes")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
    EXPECT_TRUE(reader.readEntry(name, &error, {.maxSize = 3}).isNull());
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_EQ(error.localizedDescription().toStdString(), "The entry \u201c100%2 of %1.txt\u201d holds more than 3 bytes");
}

TEST(ZipArchive, DamagedArchivesAreErrors)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("stored.zip"));
    // Stored without compression, so the content can be found as plain bytes in the file and
    // altered without upsetting a deflate stream.
    ASSERT_EQ(python("import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                     "    z.writestr('data.txt', 'A' * 1000)\n",
                     {archive}),
              QByteArray());
    QByteArray bytes = readFile(archive);
    const qsizetype content = bytes.indexOf(QByteArray(1000, 'A'));
    ASSERT_GT(content, 0);
    // One byte in the middle changes while the lengths and offsets stay right, so the archive
    // opens and just the CRC-32 gives the damage away.
    bytes[content + 500] = 'B';
    writeFile(archive, bytes);

    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    EXPECT_TRUE(reader.readEntry(QStringLiteral("data.txt"), &error).isNull()) << "the checksum does not match";
    EXPECT_EQ(error.code(), Compression::CorruptDataError);
    EXPECT_FALSE(reader.extractAll(folder.filePath(QStringLiteral("out")), &error));

    // The record that ends a zip is 22 bytes here, as there is no comment, so cutting 30 removes
    // all of it and eight bytes of the directory before it.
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
        // The inner block ends the writer's life before the checks below, so that whatever its
        // destructor does to the file has happened by then.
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

// A zip whose directory lists every name with the same deflated content: all entries point at
// one local header, so the archive is hardly larger than the content compressed once. Names
// must be as long as the first, which the local header carries.
QByteArray sharedDataZip(const QStringList &names, const QByteArray &content)
{
    // Zip fields are little-endian; converting first makes the bytes the same on a big-endian
    // machine.
    auto put16 = [](QByteArray &out, quint16 value) {
        const quint16 little = qToLittleEndian(value);
        out.append(reinterpret_cast<const char *>(&little), 2);
    };
    auto put32 = [](QByteArray &out, quint32 value) {
        const quint32 little = qToLittleEndian(value);
        out.append(reinterpret_cast<const char *>(&little), 4);
    };
    // Zip keeps a bare deflate stream without a zlib or gzip wrapping; checksum and sizes go into
    // the headers instead.
    const QByteArray deflated = Compression::rawDeflate(content, 9);
    const quint32 crc = Compression::crc32(content);
    const QByteArray first = names.first().toUtf8();
    QByteArray zip;
    put32(zip, 0x04034b50);
    // The list type is spelled out so that each number is written as exactly two bytes. The date
    // 0x21 is 1 * 32 + 1, month 1 and day 1 of the first year the format knows, 1980.
    for (quint16 field : std::initializer_list<quint16>{20, 0, 8, 0, 0x21})
        put16(zip, field); // version, flags, deflate, time, date
    for (quint32 field : std::initializer_list<quint32>{crc, quint32(deflated.size()), quint32(content.size())})
        put32(zip, field);
    put16(zip, quint16(first.size()));
    put16(zip, 0);
    zip += first + deflated;
    const qsizetype directory = zip.size();
    for (const QString &name : names) {
        put32(zip, 0x02014b50);
        for (quint16 field : std::initializer_list<quint16>{20, 20, 0, 8, 0, 0x21})
            put16(zip, field); // made by, needed, flags, deflate, time, date
        for (quint32 field : std::initializer_list<quint32>{crc, quint32(deflated.size()), quint32(content.size())})
            put32(zip, field);
        // The length is that of the first name for each entry, counted in UTF-8 bytes. A longer or
        // shorter name would shift all that follows it.
        for (quint16 field : std::initializer_list<quint16>{quint16(first.size()), 0, 0, 0, 0})
            put16(zip, field); // name, extra, comment, disk, internal attributes
        put32(zip, 0); // external attributes
        // Offset of the local header from the start of the file. As it is zero for each entry, an
        // extra entry costs 46 bytes plus its name and no data.
        put32(zip, 0); // the one local header
        zip += name.toUtf8();
    }
    const qsizetype directorySize = zip.size() - directory;
    put32(zip, 0x06054b50);
    for (quint16 field : std::initializer_list<quint16>{0, 0, quint16(names.size()), quint16(names.size())})
        put16(zip, field);
    put32(zip, quint32(directorySize));
    put32(zip, quint32(directory));
    put16(zip, 0);
    return zip;
}

// 20 entries sharing 256 MiB of zeros (about 256 KB compressed) would write 5 GiB; the one entry
// alone would read 256 MiB into memory. Both are refused before they inflate much.
TEST(ZipArchive, BombsAreRefusedInBoundedMemoryAndWriteNothing)
{
    QTemporaryDir folder;
    const QByteArray zeros(256 * 1024 * 1024, '\0');
    QStringList names;
    // Two digits with a leading zero keep the names at ten characters, part00.bin to part19.bin,
    // as sharedDataZip() requires.
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
    const QString shared = folder.filePath(QStringLiteral("shared.zip"));
    writeFile(shared, sharedDataZip(names, zeros));
    // The overhead is small: 40 bytes of local header, 20 times 56 of directory and 22 at the end,
    // 1182 in all.
    EXPECT_LT(QFileInfo(shared).size(), 300 * 1024);
    const QString single = folder.filePath(QStringLiteral("single.zip"));
    writeFile(single, sharedDataZip({QStringLiteral("huge.bin")}, zeros));

    const QString target = folder.filePath(QStringLiteral("target"));
    for (const QString &archive : {shared, single}) {
        SCOPED_TRACE(archive.toStdString());
        ZipReader reader;
        Error error;
        ASSERT_TRUE(reader.open(archive, &error)) << error.description().toStdString();
        const qint64 growth = moraveltest::peakMemoryGrowth([&] {
            EXPECT_FALSE(reader.extractAll(target, &error));
            EXPECT_EQ(error.code(), Compression::TooLargeError) << error.description().toStdString();
            EXPECT_TRUE(reader.readEntry(reader.entries().first().name, &error).isNull());
            EXPECT_EQ(error.code(), Compression::TooLargeError) << error.description().toStdString();
            // Without the ratio, the size stops it.
            EXPECT_FALSE(reader.extractAll(target, &error,
                                           {.maxSize = 64 * 1024 * 1024, .maxRatio = DecompressionLimits::NoLimit}));
            EXPECT_EQ(error.code(), Compression::TooLargeError) << error.description().toStdString();
        });
        EXPECT_GE(growth, 0);
        // A sixteenth of one entry, so holding the content whole even once would fail. The zeros
        // of this test are allocated before the measurement.
        EXPECT_LT(growth, 16 * 1024 * 1024);
        EXPECT_FALSE(QFileInfo::exists(target)) << "refused before the folder is made";
    }
}

// An extraction that fails part of the way (a damaged entry, an entry beyond the limits)
// leaves the folder as it was: entries before it are not left behind, files it would have
// replaced keep their content, and no half-written file or working folder remains.
TEST(ZipArchive, AFailedExtractionLeavesTheFolderAsItWas)
{
    QTemporaryDir folder;
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    // Noise hardly compresses: with it the archive is a little over a megabyte for 65 MiB of
    // content, about 61 to 1 and below the limit of 100, while zeros.bin by itself is near 1000 to
    // 1.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QString archive = folder.filePath(QStringLiteral("mixed.zip"));
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.open(archive));
        ASSERT_TRUE(writer.addEntry(QStringLiteral("notes.txt"), "new notes"));
        ASSERT_TRUE(writer.addEntry(QStringLiteral("sub/deeper/noise.bin"), noise));
        // 64 MiB of zeros: within the size, far beyond the ratio for one entry, while the
        // archive as a whole (a megabyte of noise in it) stays within it.
        ASSERT_TRUE(writer.addEntry(QStringLiteral("zeros.bin"), QByteArray(64 * 1024 * 1024, '\0'), nullptr, 9));
        ASSERT_TRUE(writer.close());
    }
    const QString target = folder.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    writeFile(target + QStringLiteral("/notes.txt"), "old notes");
    const QStringList before = listing(target);

    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    // The entry zeros.bin stands last, behind two with nothing wrong in them, which is where a
    // half-done extraction would show.
    EXPECT_FALSE(reader.extractAll(target, &error));
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The entry \u201czeros.bin\u201d inflates more than 100 times"));
    EXPECT_EQ(listing(target), before);
    EXPECT_EQ(readFile(target + QStringLiteral("/notes.txt")), QByteArray("old notes"));

    // Within bigger limits all of it comes out, replacing the old file.
    ASSERT_TRUE(reader.extractAll(target, &error, {.maxRatio = 2000})) << error.description().toStdString();
    EXPECT_EQ(readFile(target + QStringLiteral("/notes.txt")), QByteArray("new notes"));
    EXPECT_EQ(readFile(target + QStringLiteral("/sub/deeper/noise.bin")), noise);
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/zeros.bin")).size(), 64 * 1024 * 1024);
    // Five paths: the three files and the folders sub and sub/deeper. A leftover working folder
    // would raise the number.
    EXPECT_EQ(listing(target).size(), 5) << listing(target).join(QLatin1Char(' ')).toStdString();

    // A damaged last entry, in a new folder: nothing at all is made.
    QByteArray bytes = readFile(archive);
    // The name occurs in the local header and again in the directory at the end; indexOf() finds
    // the first, which has the data after it.
    const qsizetype zerosHeader = bytes.indexOf("zeros.bin");
    ASSERT_GT(zerosHeader, 0);
    // The name is 9 bytes long, so this goes 100 bytes past it, into the compressed zeros, which
    // run to some 65 KB. The directory is untouched and the archive still opens.
    bytes[zerosHeader + 9 + 100] = char(bytes[zerosHeader + 9 + 100] ^ 0x5A);
    writeFile(archive, bytes);
    ASSERT_TRUE(reader.open(archive, &error));
    const QString fresh = folder.filePath(QStringLiteral("fresh/inside"));
    // The wide ratio keeps the limit from refusing the entry before the damage is met.
    EXPECT_FALSE(reader.extractAll(fresh, &error, {.maxRatio = 2000}));
    EXPECT_EQ(error.code(), Compression::CorruptDataError) << error.description().toStdString();
    // Neither folder existed, so the outer one is looked for: leaving even an empty parent would
    // count as a trace.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("fresh"))));
}

TEST(ZipArchive, TheNumberOfEntriesIsLimited)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("many.zip"));
    // The folder entry c/ counts as well, so the archive has three: too many for a limit of 2 and
    // just right for 3, as the limit is inclusive.
    ASSERT_EQ(python(MakeZip, {archive, QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c/=")}), QByteArray());
    ZipReader reader;
    Error error;
    ASSERT_TRUE(reader.open(archive, &error));
    const QString target = folder.filePath(QStringLiteral("target"));
    EXPECT_FALSE(reader.extractAll(target, &error, {.maxEntries = 2}));
    EXPECT_EQ(error.code(), Compression::TooLargeError);
    EXPECT_TRUE(error.localizedDescription().endsWith(QStringLiteral("has more than 2 entries")));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(reader.extractAll(target, &error, {.maxEntries = 3})) << error.description().toStdString();
    EXPECT_EQ(listing(target), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

} // namespace
