/*
 * Compresses and inflates byte arrays with zlib and computes CRC-32. The public functions choose
 * the format by the window bits they hand to two shared loops, compress and decompress: 16 +
 * MAX_WBITS means gzip, MAX_WBITS a zlib stream, a negative value raw deflate. Both loops build
 * the whole result in memory and keep their z_stream local, so calls share no state. A failed
 * decompression explains itself through the error; a failed compression shows only as a null
 * array.
 */
#include "Platform/Compress/Compression.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

namespace {

// zlib counts in 32-bit units; larger inputs are fed in pieces.
constexpr qsizetype MaxChunk = 1 << 30;

Error compressionError(int code, const QString &message)
{
    return Error::withDescription(Compression::ErrorDomain, code, message);
}

QByteArray compress(const QByteArray &data, int level, int windowBits)
{
    z_stream stream{};
    // An out-of-range level is clamped (12 becomes 9), since zlib would refuse it and the result
    // would be null.
    if (deflateInit2(&stream, std::clamp(level, -1, 9), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // The bound covers the first chunk at most, so inputs up to MaxChunk normally fit at once and
    // larger ones rely on the doubling below.
    out.resize(qsizetype(deflateBound(&stream, uLong(std::min<qsizetype>(data.size(), MaxChunk)))) + 64);
    qsizetype consumed = 0;
    qsizetype produced = 0;
    int status = Z_OK;
    do {
        if (stream.avail_in == 0) {
            const qsizetype chunk = std::min(data.size() - consumed, MaxChunk);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            stream.avail_in = uInt(chunk);
            consumed += chunk;
        }
        if (produced == out.size())
            out.resize(out.size() * 2);
        const qsizetype room = std::min(out.size() - produced, MaxChunk);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = uInt(room);
        // Z_FINISH starts once the last chunk is loaded and stays on, because consumed never goes
        // back; zlib requires that. Empty data finishes at once and still gives a valid stream.
        status = ::deflate(&stream, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        produced += room - qsizetype(stream.avail_out);
    } while (status == Z_OK || status == Z_BUF_ERROR);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    out.truncate(produced);
    return out;
}

QByteArray decompress(const QByteArray &data, int windowBits, bool joinGzipMembers, const DecompressionLimits &limits,
                      Error *error)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        setError(error, compressionError(Compression::CorruptDataError, QStringLiteral("zlib could not start")));
        return {};
    }
    QByteArray out("", 0);
    qsizetype consumed = 0;
    int status = Z_OK;
    char buffer[64 * 1024];
    for (;;) {
        if (stream.avail_in == 0 && consumed < data.size()) {
            const qsizetype chunk = std::min(data.size() - consumed, MaxChunk);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            stream.avail_in = uInt(chunk);
            consumed += chunk;
        }
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = ::inflate(&stream, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof buffer - stream.avail_out);
        const qint64 size = out.size() + got;
        // Checked before the output is kept, so a bomb stops within one buffer of the limit.
        const bool sizeAllowed = limits.allowsSize(size);
        // Both counts run across joined gzip members, so splitting the data into members does not
        // evade the limits. The input count leaves out bytes loaded but not yet read: with the
        // default ratio of 100, 2 MiB produced from 10,000 bytes read is 209 times and is refused.
        if (!sizeAllowed || !limits.allowsRatio(size, qint64(consumed) - qint64(stream.avail_in))) {
            inflateEnd(&stream);
            const QString message = sizeAllowed
                                        ? QStringLiteral("The data inflates more than %1 times").arg(limits.maxRatio)
                                        : QStringLiteral("The data inflates to more than %1 bytes").arg(limits.maxSize);
            setError(error, compressionError(Compression::TooLargeError, message));
            return {};
        }
        out.append(buffer, got);
        if (status == Z_STREAM_END) {
            // Bytes zlib was given but did not use, plus those not yet loaded. With 100 bytes
            // loaded and 30 unused, the next member would start at position 70.
            const qsizetype remaining = qsizetype(stream.avail_in) + (data.size() - consumed);
            const qsizetype position = data.size() - remaining;
            // Another gzip member may follow; anything else after the end is ignored.
            if (joinGzipMembers && remaining >= 2 && quint8(data.at(position)) == 0x1F
                && quint8(data.at(position + 1)) == 0x8B) {
                // The reset keeps next_in and avail_in, so reading goes on right at the new
                // member. If that member is damaged, the whole call fails and the output of
                // earlier members is dropped.
                inflateReset(&stream);
                continue;
            }
            break;
        }
        // Z_BUF_ERROR without output means that no input is left before the stream's end, so
        // truncated and empty input both fail here. A stream that asks for a preset dictionary
        // fails here too.
        if (status != Z_OK && !(status == Z_BUF_ERROR && got > 0)) {
            inflateEnd(&stream);
            const QString reason = stream.msg ? QString::fromUtf8(stream.msg)
                                  : status == Z_BUF_ERROR ? QStringLiteral("the data ends too early")
                                                          : QStringLiteral("zlib error %1").arg(status);
            setError(error, compressionError(Compression::CorruptDataError,
                                             QStringLiteral("The compressed data is damaged: %1").arg(reason)));
            return {};
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace

QByteArray Compression::gzip(const QByteArray &data, int level)
{
    return compress(data, level, 16 + MAX_WBITS);
}

QByteArray Compression::gunzip(const QByteArray &data, Error *error, const DecompressionLimits &limits)
{
    // Refuses input without the signature, empty input included, before zlib is started.
    if (!isGzip(data)) {
        setError(error, compressionError(CorruptDataError, QStringLiteral("The data is not in gzip format")));
        return {};
    }
    return decompress(data, 16 + MAX_WBITS, true, limits, error);
}

QByteArray Compression::deflate(const QByteArray &data, int level)
{
    return compress(data, level, MAX_WBITS);
}

QByteArray Compression::inflate(const QByteArray &data, Error *error, const DecompressionLimits &limits)
{
    return decompress(data, MAX_WBITS, false, limits, error);
}

QByteArray Compression::rawDeflate(const QByteArray &data, int level)
{
    return compress(data, level, -MAX_WBITS);
}

QByteArray Compression::rawInflate(const QByteArray &data, Error *error, const DecompressionLimits &limits)
{
    return decompress(data, -MAX_WBITS, false, limits, error);
}

bool Compression::isGzip(const QByteArray &data)
{
    return data.size() >= 2 && quint8(data.at(0)) == 0x1F && quint8(data.at(1)) == 0x8B;
}

// Passing the result for one piece as previous for the next gives the checksum of both joined;
// empty data returns previous unchanged.
quint32 Compression::crc32(const QByteArray &data, quint32 previous)
{
    uLong crc = previous;
    for (qsizetype offset = 0; offset < data.size(); offset += MaxChunk) {
        const qsizetype chunk = std::min(data.size() - offset, MaxChunk);
        // The leading :: reaches zlib's function, which the member of the same name hides here.
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data.constData() + offset), uInt(chunk));
    }
    return quint32(crc);
}

} // namespace platform
