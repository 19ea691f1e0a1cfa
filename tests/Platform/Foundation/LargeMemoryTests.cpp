#include "Platform/Foundation/LargeMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

using platform::LargeMemory;
using platform::LargeMemoryAllocator;

namespace {

constexpr std::size_t Huge = LargeMemory::HugePageSize;

// Blocks on both sides of the size from which memory is mapped on its own: each is aligned,
// can be written from its first byte to its last, keeps what was written while its
// neighbours are written and released, and releases without harm to the others.
TEST(LargeMemory, BlocksOfEverySizeHoldTheirBytes)
{
    const std::vector<std::size_t> sizes{0, 1, 4096, Huge - 1, Huge, Huge + 1, 3 * Huge + 4097};
    std::vector<unsigned char *> blocks;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto *block = static_cast<unsigned char *>(LargeMemory::allocate(sizes[i]));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << sizes[i];
        if (sizes[i] >= Huge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Huge, 0u) << sizes[i];
        }
        std::memset(block, int(i + 1), sizes[i]);
        blocks.push_back(block);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        EXPECT_EQ(blocks[i][0], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] / 2], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
    }
    // Every other one first, then the rest: a release must give back only its own block.
    for (std::size_t i = 0; i < sizes.size(); i += 2)
        LargeMemory::release(blocks[i], sizes[i]);
    for (std::size_t i = 1; i < sizes.size(); i += 2) {
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
        LargeMemory::release(blocks[i], sizes[i]);
    }
}

TEST(LargeMemory, VectorGrowingPastHugePagesKeepsItsElements)
{
    std::vector<quint32, LargeMemoryAllocator<quint32>> numbers;
    const std::size_t count = 3 * Huge / sizeof(quint32) + 17;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(quint32(i * 2654435761u));
    ASSERT_EQ(numbers.size(), count);
    for (std::size_t i = 0; i < count; i += 4093)
        ASSERT_EQ(numbers[i], quint32(i * 2654435761u)) << i;
    EXPECT_EQ(numbers.back(), quint32((count - 1) * 2654435761u));
}

TEST(LargeMemory, UninitializedByteArrayHasItsSize)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(5 * Huge + 3)}) {
        QByteArray bytes = LargeMemory::uninitializedByteArray(size);
        ASSERT_EQ(bytes.size(), size);
        if (size > 0) {
            bytes[0] = 'a';
            bytes[size - 1] = 'z';
            EXPECT_EQ(bytes.at(0), 'a');
            EXPECT_EQ(bytes.at(size - 1), 'z');
        }
    }
}

namespace heapchoice {

constexpr const char *ReportVariable = "MORAVEL_HEAP_CHOICE_REPORT";

std::vector<std::string> ownArguments()
{
    std::vector<std::string> arguments;
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &argument : file.readAll().split('\0'))
            if (!argument.isEmpty())
                arguments.push_back(argument.toStdString());
    return arguments;
}

// Runs only inside the child that the next test starts: makes the heap choice, and once started
// again writes down what it found.
TEST(LargeMemoryHeapChoiceChild, MakesTheChoiceAndReports)
{
    const char *report = std::getenv(ReportVariable);
    if (!report)
        GTEST_SKIP() << "only run by LargeMemory.HeapChoiceStartsTheProgramAgainOnce";
    std::vector<std::string> arguments = ownArguments();
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    LargeMemory::useHugePagesForHeap(argv.data());
    // Only the program started again, or one that could not be, gets here.
    QFile out(QString::fromLocal8Bit(report));
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write(QByteArray::number(qint64(getpid())) + ' ' + qgetenv("GLIBC_TUNABLES") + '\n');
}

} // namespace heapchoice

// The choice keeps the variables the user set, is made in the same process and only once.
TEST(LargeMemory, HeapChoiceStartsTheProgramAgainOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers bring their own heap";
#endif
    if (qEnvironmentVariableIsSet("LD_PRELOAD"))
        GTEST_SKIP() << "a preloaded heap";
    QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("report"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(heapchoice::ReportVariable), report);
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.check=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LargeMemoryHeapChoiceChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    QFile in(report);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QByteArray::number(pid) + " glibc.malloc.check=0:glibc.malloc.hugetlb=1");
}

} // namespace
