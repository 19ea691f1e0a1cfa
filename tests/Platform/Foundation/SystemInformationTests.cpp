/*
 * Runs the parsers for memory figures, routes and hardware addresses on fixed text, and the live
 * memory query against loose bounds that hold on different machines. The installation identifier
 * is tested twice: at a path in a temporary folder, where its file can be deleted, and as the
 * shared one, which must survive a reset of the process's copy.
 */
#include "Platform/Foundation/SystemInformation.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace platform::SystemInformation;

TEST(SystemInformation, ReadsMemoryFiguresAsSixtyFourBitBytes)
{
    const QByteArray meminfo = "MemTotal:       16318460 kB\n"
                               "MemFree:          512000 kB\n"
                               "MemAvailable:    8000000 kB\n"
                               "Active:          4000000 kB\n"
                               "Inactive:        2000000 kB\n"
                               "Unevictable:        1000 kB\n"
                               "HugePages_Total:       0\n";
    const auto statistics = parseMemoryStatistics(meminfo);
    ASSERT_TRUE(statistics.has_value());
    // 16318460 kB are 16710103040 bytes, nearly four times what 32 bits hold; the ull suffix keeps
    // the expected product in 64 bits as well.
    EXPECT_EQ(statistics->total, 16318460ull * 1024) << "beyond 4 GiB without wrapping";
    EXPECT_EQ(statistics->available, 8000000ull * 1024) << "MemAvailable, not MemFree";
    EXPECT_EQ(statistics->active + statistics->inactive + statistics->unevictable, 6001000ull * 1024);
    EXPECT_FALSE(parseMemoryStatistics("garbage").has_value());
    // Without a MemAvailable line the free memory takes its place, here 7 * 1024 = 7168 bytes.
    EXPECT_EQ(parseMemoryStatistics("MemTotal: 100 kB\nMemFree: 7 kB\n")->available, 7ull * 1024);

    const auto live = memoryStatistics();
    ASSERT_TRUE(live.has_value());
    EXPECT_GT(live->total, 0u);
    EXPECT_LE(live->available, live->total);
    EXPECT_GE(pageSize(), 4096u);
}

TEST(SystemInformation, DefaultRouteInterfaceAndHardwareAddresses)
{
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlp2s0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n";
    // Both wlp2s0 and eth1 have the all-zero destination of a default route; wlp2s0 comes first
    // and also has the lower metric, 600 against 700.
    EXPECT_EQ(defaultRouteInterface(table), QStringLiteral("wlp2s0"));
    // Cutting the table before wlp2s0 leaves the header and docker0, whose destination is not
    // zero, so there is no default route to name.
    EXPECT_TRUE(defaultRouteInterface(table.left(table.indexOf("wlp2s0"))).isEmpty());

    EXPECT_EQ(parseHardwareAddress("02:00:00:0a:0b:0c\n"), QByteArray::fromHex("0200000a0b0c"));
    // An address needs six groups of exactly two hexadecimal digits; "2:0:0:a:b:c" fails although
    // its values would fit.
    for (const char *bad : {"", "02:00:00:0a:0b", "02:00:00:0a:0b:zz", "2:0:0:a:b:c"})
        EXPECT_FALSE(parseHardwareAddress(bad).has_value()) << bad;
    EXPECT_FALSE(hardwareAddress(QStringLiteral("../../../etc/passwd")).has_value());
    EXPECT_FALSE(hardwareAddress(QString()).has_value());
}

TEST(SystemInformation, InstallationIdentifierIsKeptPrivatelyAndRenewedWhenItsFileIsGone)
{
    QTemporaryDir folder;
    // The "support" folder does not exist yet, so the identifier can only be kept if the call
    // creates the folder too.
    const QString path = folder.filePath(QStringLiteral("support/InstallationIdentifier"));
    const QUuid first = installationIdentifierAt(path);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(installationIdentifierAt(path), first);
    // Only the group and other bits are masked out for the comparison; the owner's bits are left
    // open.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_NE(installationIdentifierAt(path), first);

    // The shared identifier: the same after the process forgets it (as in the next run).
    const QUuid shared = installationIdentifier();
    resetInstallationIdentifier();
    EXPECT_EQ(installationIdentifier(), shared);
    QString text = installationAddressText();
    // Six bytes make twelve hexadecimal digits and five colons.
    EXPECT_EQ(text.size(), 17);
    EXPECT_EQ(text, text.toUpper());
    // remove() edits text in place, so the checks on its length and case have to come before this
    // line.
    EXPECT_EQ(QByteArray::fromHex(text.remove(QLatin1Char(':')).toLatin1()), shared.toRfc4122().left(6));
}

} // namespace
