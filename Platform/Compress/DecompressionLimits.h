#pragma once

#include <QtGlobal>

#include <algorithm>

namespace platform {

// Bounds on what one decompressing call may produce, so that a small hostile input (a few
// hundred kilobytes that inflate to gigabytes, a zip whose entries all point at the same data)
// cannot fill memory or the disk. Every decompressing call of Compression and ZipReader takes
// them, with these defaults; a caller that expects more passes bigger ones. A call that would
// go beyond them stops as soon as it sees so, with Compression::TooLargeError, and answers no
// data (ZipReader::extractAll says what stays on disk).
struct DecompressionLimits
{
    // A field set to NoLimit does not limit.
    static constexpr qint64 NoLimit = -1;
    // Output up to this size is never refused for its ratio: small files of one repeated byte
    // compress far better than any ratio worth allowing in general.
    static constexpr qint64 RatioFreeSize = 1024 * 1024;

    // Bytes the call may produce in all: the whole stream, the one entry, or every entry of an
    // extraction together.
    qint64 maxSize = 1024LL * 1024 * 1024;
    // Bytes of output per byte of compressed input, checked as the output grows past
    // RatioFreeSize: of a stream against the bytes read from it so far, of a zip entry against
    // its compressed size, and of an extraction against the size of the archive file. Text
    // and track formats compress 5 to 30 times; deflate cannot pass about 1032.
    qint64 maxRatio = 100;
    // Entries (folders included) an extraction may have.
    qint64 maxEntries = 10000;

    bool allowsSize(qint64 size) const { return maxSize == NoLimit || size <= maxSize; }
    bool allowsRatio(qint64 output, qint64 input) const
    {
        return maxRatio == NoLimit || output <= RatioFreeSize || output / std::max<qint64>(input, 1) <= maxRatio;
    }
};

} // namespace platform
