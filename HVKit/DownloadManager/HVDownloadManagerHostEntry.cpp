/*
 * Divides a host's byte total by its seconds, guarding against zero time.
 */
#include "HVDownloadManagerHostEntry.h"

double HVDownloadManagerHostEntry::bytesPerSecond() const
{
    return _processing == 0 ? double(_bytes) : double(_bytes) / _processing;
}
