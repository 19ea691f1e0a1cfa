#pragma once

// Resident-set figures of the benchmark process, for the peak memory of a piece of work: reset
// the peak, read "VmRSS" before, run the work, read "VmHWM" after.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

namespace residentset {

// The figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak resident set to the current one, so that the next peak belongs to what runs
// after it; answers NO where the kernel does not allow that. Free heap memory is handed back
// first: pages the allocator still holds would otherwise hide the run's growth.
inline bool resetPeakResidentSet()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The minor page faults of the process so far: memory used for the first time, which on a
// virtual machine can cost more than the work itself.
inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace residentset
