/*
 * Reads facts about the machine from small /proc and /sys files and keeps a random identifier of
 * the installation. Reading is kept apart from parsing: functions such as memoryStatistics pass
 * the bytes from readSmallFile to a parser that works on any text. A file that cannot be opened
 * reads as empty, which the parsers answer with an empty result. The identifier is cached for the
 * process under identifierLock, and the address text is formed from it.
 */
#include "Platform/Foundation/SystemInformation.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSaveFile>

#include <mutex>

#include <unistd.h>

namespace platform::SystemInformation {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc and /sys files report no size: read to the end, but never more than a page or two.
    return file.read(64 * 1024);
}

std::mutex identifierLock;
std::optional<QUuid> cachedIdentifier;

// Without a support folder the file goes to the temporary folder, and without a bundle identifier
// the bundle's name serves as the folder name.
QString identifierPath()
{
    QString base = Folders::userApplicationSupport();
    if (base.isEmpty())
        base = Folders::temporary();
    QString identifier = Bundle::main().bundleIdentifier();
    if (identifier.isEmpty())
        identifier = Bundle::main().name();
    return QDir(base).filePath(identifier + QStringLiteral("/InstallationIdentifier"));
}

} // namespace

quint64 pageSize()
{
    // sysconf answers -1 when it fails, hence the check before the conversion to an unsigned
    // number.
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? quint64(size) : 4096;
}

std::optional<MemoryStatistics> parseMemoryStatistics(const QByteArray &text)
{
    QHash<QByteArray, quint64> values;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Collapsing the padding puts the number in field 0 and the unit in field 1. "MemTotal:
        // 16384 kB" gives 16384 and "kB", stored as 16384 * 1024 = 16777216 bytes; a line without
        // the unit keeps its plain number.
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = fields.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const bool kilobytes = fields.value(1) == "kB";
        values.insert(line.left(colon), kilobytes ? value * 1024 : value);
    }
    if (!values.contains("MemTotal"))
        return std::nullopt;
    MemoryStatistics statistics;
    statistics.total = values.value("MemTotal");
    // Kernels before 3.14 have no MemAvailable: free memory is the closest they tell.
    statistics.available = values.contains("MemAvailable") ? values.value("MemAvailable") : values.value("MemFree");
    // A figure that the text does not have becomes 0; only a missing MemTotal fails the whole
    // result.
    statistics.active = values.value("Active");
    statistics.inactive = values.value("Inactive");
    statistics.unevictable = values.value("Unevictable");
    return statistics;
}

std::optional<MemoryStatistics> memoryStatistics()
{
    return parseMemoryStatistics(readSmallFile(QStringLiteral("/proc/meminfo")));
}

QString defaultRouteInterface(const QByteArray &routeTable)
{
    const QList<QByteArray> lines = routeTable.split('\n');
    // The first line names the columns.
    for (qsizetype index = 1; index < lines.size(); ++index) {
        // Field 0 is the interface and field 1 the destination in hex. A blank last line splits
        // into one empty field, which the size check rejects before field 1 is read.
        const QList<QByteArray> fields = lines[index].simplified().split(' ');
        if (fields.size() >= 2 && fields[1] == "00000000" && !fields[0].isEmpty())
            return QString::fromLatin1(fields[0]);
    }
    return {};
}

QString primaryInterfaceName()
{
    return defaultRouteInterface(readSmallFile(QStringLiteral("/proc/net/route")));
}

std::optional<QByteArray> parseHardwareAddress(const QByteArray &text)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() != 6)
        return std::nullopt;
    QByteArray bytes;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // "a" and "00a" are valid hex numbers too, so the length of the part is checked as well as
        // the conversion.
        if (!ok || part.size() != 2)
            return std::nullopt;
        bytes.append(char(value));
    }
    return bytes;
}

std::optional<QByteArray> hardwareAddress(const QString &interfaceName)
{
    // A name with a slash would leave the folder of the interfaces.
    if (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/')) || interfaceName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    return parseHardwareAddress(readSmallFile(QStringLiteral("/sys/class/net/%1/address").arg(interfaceName)));
}

QString hardwareModel()
{
    const QString vendor = QString::fromUtf8(readSmallFile(QStringLiteral("/sys/class/dmi/id/sys_vendor"))).trimmed();
    const QString product = QString::fromUtf8(readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name"))).trimmed();
    // Trimming after the join removes the space left over when only one of the two names is known.
    return QStringList({vendor, product}).join(QLatin1Char(' ')).trimmed();
}

QUuid installationIdentifierAt(const QString &path)
{
    // Text that is no UUID gives a null one, so a missing, empty or damaged file leads to a new
    // identifier.
    const QUuid stored = QUuid::fromString(QString::fromLatin1(readSmallFile(path).trimmed()));
    if (!stored.isNull())
        return stored;
    const QUuid made = QUuid::createUuid();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write does not
    // leave half an identifier at the path.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(made.toString(QUuid::WithoutBraces).toLatin1() + '\n');
        if (!file.commit())
            systemLog(QStringLiteral("The installation identifier could not be stored: %1").arg(file.errorString()));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        systemLog(QStringLiteral("The installation identifier could not be stored: %1").arg(file.errorString()));
    }
    // Returned even when storing failed: the caller still gets a usable identifier, but it is not
    // kept in the file.
    return made;
}

QUuid installationIdentifier()
{
    // Held during the file access too, so that two threads asking first cannot each make an
    // identifier.
    std::lock_guard lock(identifierLock);
    if (!cachedIdentifier)
        cachedIdentifier = installationIdentifierAt(identifierPath());
    return *cachedIdentifier;
}

QString installationAddressText()
{
    // The first 6 of the 16 bytes: a UUID beginning 0a1b2c3d-4e5f gives 0A:1B:2C:3D:4E:5F.
    const QByteArray bytes = installationIdentifier().toRfc4122().left(6);
    QStringList pairs;
    // The cast to uchar keeps bytes from 0x80 up from being sign-extended into eight hex digits
    // where char is signed.
    for (const char byte : bytes)
        pairs.append(QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(':'));
}

void resetInstallationIdentifier()
{
    std::lock_guard lock(identifierLock);
    cachedIdentifier.reset();
}

} // namespace platform::SystemInformation
