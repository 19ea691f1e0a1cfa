/*
 * Answers questions about memory, identifiers and the network interface by asking the platform and
 * device layers, and formats bytes as text. The memory figures are read afresh on each call, while
 * the machine identifier is computed once and kept for the life of the process.
 */
#include "HVSystemInfo.h"

#include "String+MRKitAdditions.h"

#include "HVTraceLog.h"
#include "UXEnvironment.h"

#include "Platform/Foundation/SystemInformation.h"

#include <QStringList>
#include <QUuid>

#include <mutex>

namespace {

// One byte less than 50 × 1,048,576, so exactly 50 MiB available does not count as low.
constexpr quint64 lowMemoryLimit = 52428799;

} // namespace

quint64 HVSystemInfoVMPageSize()
{
    return platform::SystemInformation::pageSize();
}

quint64 HVSystemInfoUsedMemory()
{
    const auto statistics = platform::SystemInformation::memoryStatistics();
    if (!statistics) {
        TBLogn(QStringLiteral("Failed to fetch vm statistics"));
        return 0;
    }
    return statistics->active + statistics->inactive + statistics->unevictable;
}

quint64 HVSystemInfoAvailableMemory()
{
    const auto statistics = platform::SystemInformation::memoryStatistics();
    if (!statistics) {
        TBLogn(QStringLiteral("Failed to fetch vm statistics"));
        return 0;
    }
    return statistics->available;
}

bool HVSystemInfoIsLowMemory()
{
    // Unreadable statistics arrive here as 0 and are therefore reported as low memory.
    const quint64 available = HVSystemInfoAvailableMemory();
    if (available > lowMemoryLimit)
        return false;
    TBLogn(QStringLiteral("** low memory HVSystemInfoIsLowMemory, free: %1").arg(available));
    return true;
}

quint64 HVSystemInfoAvailableMemoryPurge()
{
    return HVSystemInfoAvailableMemory();
}

QString bytesToHexString(const QByteArray &data)
{
    QStringList pairs;
    pairs.reserve(data.size());
    // The step through uchar keeps bytes from 0x80 up from being sign-extended: 0xFF gives "FF",
    // not "FFFFFFFF".
    for (const char byte : data)
        pairs.append(QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(':'));
}

QString HVSystemInfoGetRandomGUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString HVSystemInfoGetMAC()
{
    // The device layer reads the same interface with the same texts on failure.
    return UXDeviceGetMAC();
}

QString HVSystemInfoGetGUID()
{
    static std::once_flag once;
    static QString identifier;
    // Threads calling at the same time wait until the first has filled the identifier; afterwards
    // it is only read.
    std::call_once(once, [] {
        identifier = MRKitAdditions::encodedBase24String(platform::SystemInformation::installationAddressText());
    });
    return identifier;
}
