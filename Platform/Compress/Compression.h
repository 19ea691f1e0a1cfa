#pragma once

#include "Platform/Compress/DecompressionLimits.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Compression of byte arrays with zlib: gzip files, zlib streams and raw deflate, and the
// CRC-32 checksum. Decompression answers a null QByteArray and sets the error when the input
// is damaged or would grow beyond the limits (TooLargeError; see DecompressionLimits for the
// defaults); an empty result is non-null.
class Compression
{
public:
    static inline const QString ErrorDomain = QStringLiteral("PlatformCompressionErrorDomain");
    enum ErrorCode {
        CorruptDataError = 1,
        TooLargeError = 2,
        UnsafeEntryPathError = 3,
        FileError = 4,
        EntryNotFoundError = 5,
    };

    // Levels are zlib's: 0 (stored) to 9 (smallest), -1 for its default.
    static constexpr int DefaultLevel = -1;

    // A gzip file (RFC 1952) of the data, with no name and no time stamp in its header.
    static QByteArray gzip(const QByteArray &data, int level = DefaultLevel);
    // The content of a gzip file; members written one after another are joined.
    static QByteArray gunzip(const QByteArray &data, Error *error = nullptr, const DecompressionLimits &limits = {});

    // A zlib stream (RFC 1950) and its content.
    static QByteArray deflate(const QByteArray &data, int level = DefaultLevel);
    static QByteArray inflate(const QByteArray &data, Error *error = nullptr, const DecompressionLimits &limits = {});

    // Raw deflate (RFC 1951) without header or checksum, as zip entries hold it.
    static QByteArray rawDeflate(const QByteArray &data, int level = DefaultLevel);
    static QByteArray rawInflate(const QByteArray &data, Error *error = nullptr,
                                 const DecompressionLimits &limits = {});

    // Whether the data begins with the gzip signature.
    static bool isGzip(const QByteArray &data);

    // zlib's CRC-32, continuing from a previous value.
    static quint32 crc32(const QByteArray &data, quint32 previous = 0);
};

} // namespace platform
