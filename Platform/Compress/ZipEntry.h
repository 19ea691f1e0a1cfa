#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// What a zip archive's directory says of one of its entries.
struct ZipEntry
{
    QString name; // the path inside the archive, "/" between folders; folders end in "/"
    qint64 compressedSize = 0;
    qint64 size = 0;
    quint32 crc32 = 0;
    QDateTime modified; // local time, as zip archives keep it
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isEncrypted = false;
};

} // namespace platform
