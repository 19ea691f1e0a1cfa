#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform {

// What the system tells about the machine, read from Linux's /proc and /sys files, and the
// identifier of this installation.
namespace SystemInformation {

// Byte counts of /proc/meminfo. "Available" is MemAvailable: what can be had without swapping,
// caches the kernel would drop included.
struct MemoryStatistics
{
    quint64 total = 0;
    quint64 available = 0;
    quint64 active = 0;
    quint64 inactive = 0;
    quint64 unevictable = 0;
};

quint64 pageSize();
// Nothing when /proc/meminfo cannot be read.
std::optional<MemoryStatistics> memoryStatistics();
// The figures of a /proc/meminfo text (values in kB); nothing when MemTotal is missing.
std::optional<MemoryStatistics> parseMemoryStatistics(const QByteArray &text);

// The interface of the default route, the machine's primary network interface; empty when the
// machine has no default route.
QString primaryInterfaceName();
// The interface named in the first default-route line (destination 00000000) of a
// /proc/net/route text; empty when there is none.
QString defaultRouteInterface(const QByteArray &routeTable);
// The six bytes of the interface's hardware address, or nothing.
std::optional<QByteArray> hardwareAddress(const QString &interfaceName);
// "aa:bb:cc:dd:ee:ff" as six bytes, or nothing.
std::optional<QByteArray> parseHardwareAddress(const QByteArray &text);

// The hardware model: vendor and product name of the DMI tables; empty when unknown.
QString hardwareModel();

// A random identifier made once per installation and kept, readable by the user only, in the
// file "InstallationIdentifier" of the application's support folder; a new one is made when the
// file is gone. Never derived from hardware.
QUuid installationIdentifier();
// The identifier kept in the file, made and stored when the file holds none.
QUuid installationIdentifierAt(const QString &path);
// Six bytes of the installation identifier written as a hardware address is ("0A:1B:2C:3D:4E:5F"),
// for the machine identifiers that were once formed from a network card's address.
QString installationAddressText();
// Forgets the identifier read by this process, so that the next call reads the file again.
void resetInstallationIdentifier();

} // namespace SystemInformation

} // namespace platform
