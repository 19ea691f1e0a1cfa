/*
 * Checks the texts and figures reported about the machine: hex pairs, identifiers and memory.
 * Values that differ between machines are tested by their form, by repeating the call or against a
 * bound, not against fixed results.
 */
#include "HVSystemInfo.h"
#include "String+MRKitAdditions.h"

#include "Platform/Foundation/SystemInformation.h"

#include <QRegularExpression>

namespace {

TEST(HVSystemInfo, HexPairsAndRandomIdentifiers)
{
    // Pairs are upper case with a colon between them but none at the ends; a single byte has no
    // colon.
    EXPECT_EQ(bytesToHexString(QByteArray::fromHex("0aff00")), QStringLiteral("0A:FF:00"));
    EXPECT_EQ(bytesToHexString(QByteArray::fromHex("7f")), QStringLiteral("7F"));
    EXPECT_EQ(bytesToHexString({}), QStringLiteral(""));
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = HVSystemInfoGetRandomGUID();
    EXPECT_TRUE(guid.match(a).hasMatch()) << qPrintable(a);
    EXPECT_NE(a, HVSystemInfoGetRandomGUID());
}

TEST(HVSystemInfo, MachineIdentifierComesFromTheInstallationNotTheHardware)
{
    const QString identifier = HVSystemInfoGetGUID();
    EXPECT_FALSE(identifier.isEmpty());
    EXPECT_EQ(identifier, HVSystemInfoGetGUID());
    // The identifier is the installation's address text in base 24, which keeps it the same from
    // call to call.
    EXPECT_EQ(identifier, MRKitAdditions::encodedBase24String(platform::SystemInformation::installationAddressText()));
    const QString address = HVSystemInfoGetMAC();
    // A machine may report no hardware address; the comparison is then left out.
    if (!address.isNull()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(address).hasMatch());
        EXPECT_NE(identifier, MRKitAdditions::encodedBase24String(address));
    }
}

TEST(HVSystemInfo, MemoryFiguresAndAPurgeThatAllocatesNothing)
{
    EXPECT_GE(HVSystemInfoVMPageSize(), 4096u);
    EXPECT_GT(HVSystemInfoUsedMemory(), 0u);
    const quint64 available = HVSystemInfoAvailableMemory();
    EXPECT_GT(available, 0u);
    quint64 purged = 0;
    // The purge runs inside the measurement, and its peak growth must stay under 8 << 20 = 8388608
    // bytes.
    const qint64 growth = moraveltest::peakMemoryGrowth([&] { purged = HVSystemInfoAvailableMemoryPurge(); });
    EXPECT_LT(growth, 8 << 20) << "the purge must not fill memory";
    EXPECT_GT(purged, 0u);
    // The bound is inclusive: 52428799 is low, 52428800 is not.
    EXPECT_EQ(HVSystemInfoIsLowMemory(), HVSystemInfoAvailableMemory() <= 52428799u);
}

} // namespace
