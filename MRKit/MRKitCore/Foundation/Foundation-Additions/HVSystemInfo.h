#pragma once

#include <QByteArray>
#include <QString>

// Questions about the machine. Memory figures are 64-bit byte counts from /proc/meminfo.

// The memory page size in bytes.
quint64 HVSystemInfoVMPageSize();
// Active, inactive and unevictable memory.
quint64 HVSystemInfoUsedMemory();
// What can be had without swapping (MemAvailable).
quint64 HVSystemInfoAvailableMemory();
// Below 50 MiB available; logged.
bool HVSystemInfoIsLowMemory();
// The available memory. The kernel releases its caches by itself when memory is asked for, so
// nothing is allocated to force it: filling memory only drives the machine into swap.
quint64 HVSystemInfoAvailableMemoryPurge();
// "0A:FF:00": each byte as two upper-case hexadecimal digits, joined by ":".
QString bytesToHexString(const QByteArray &data);
// A new random identifier, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
QString HVSystemInfoGetRandomGUID();
// The hardware address of the primary network interface (the interface of the default route,
// which stands for "en0"), or nil. It identifies the machine to anyone who sees it: it is for
// display on this machine only, never logged, stored or sent.
QString HVSystemInfoGetMAC();
// The machine identifier: the base-24 text of the installation's identifier, the same in every
// run of this installation. Never derived from the hardware address.
QString HVSystemInfoGetGUID();
