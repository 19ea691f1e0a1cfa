#include "BitmapFileEncoding.h"

#include <QHash>

#include <unordered_map>
#include <vector>

namespace BitmapFileEncoding {

void appendUInt16(QByteArray &data, quint16 value)
{
    data.append(char(value & 0xff));
    data.append(char(value >> 8));
}

void appendUInt32(QByteArray &data, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        data.append(char((value >> shift) & 0xff));
}

// One IFD entry: tag, type (3 SHORT, 4 LONG, 5 RATIONAL), count and the value or its offset.
void appendTiffEntry(QByteArray &data, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    appendUInt16(data, tag);
    appendUInt16(data, type);
    appendUInt32(data, count);
    if (type == 3 && count == 1) {
        appendUInt16(data, quint16(value));
        appendUInt16(data, 0);
    } else {
        appendUInt32(data, value);
    }
}

// Writes LZW codes of growing width, least significant bit first, as GIF packs them.
class GifCodeWriter
{
public:
    void write(int code, int width)
    {
        _bits |= quint32(code) << _bitCount;
        _bitCount += width;
        while (_bitCount >= 8) {
            _bytes.append(char(_bits & 0xff));
            _bits >>= 8;
            _bitCount -= 8;
        }
    }

    QByteArray finish()
    {
        if (_bitCount > 0)
            _bytes.append(char(_bits & 0xff));
        _bits = 0;
        _bitCount = 0;
        return _bytes;
    }

private:
    QByteArray _bytes;
    quint32 _bits = 0;
    int _bitCount = 0;
};

QByteArray lzwCompress(const std::vector<quint8> &indexes)
{
    constexpr int minimumCodeSize = 8;
    constexpr int clearCode = 1 << minimumCodeSize;
    constexpr int endCode = clearCode + 1;
    constexpr int maximumCodes = 4096;

    GifCodeWriter writer;
    std::unordered_map<quint32, int> table;
    int codeSize = minimumCodeSize + 1;
    int nextCode = endCode + 1;
    writer.write(clearCode, codeSize);
    if (indexes.empty()) {
        writer.write(endCode, codeSize);
        return writer.finish();
    }
    int prefix = indexes.front();
    for (size_t i = 1; i < indexes.size(); ++i) {
        const quint32 key = (quint32(prefix) << 8) | indexes[i];
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.write(prefix, codeSize);
        if (nextCode < maximumCodes) {
            table.emplace(key, nextCode++);
            // The reader learns each code one step later than we do: widen once the next code
            // no longer fits the current width.
            if (nextCode > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            writer.write(clearCode, codeSize);
            table.clear();
            codeSize = minimumCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = indexes[i];
    }
    writer.write(prefix, codeSize);
    writer.write(endCode, codeSize);
    return writer.finish();
}

} // namespace BitmapFileEncoding

namespace platform::BitmapFileEncoding {

using namespace ::BitmapFileEncoding;

QByteArray tiffData(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const quint32 width = quint32(rgba.width());
    const quint32 height = quint32(rgba.height());
    const quint32 stripBytes = width * height * 4;

    constexpr quint16 entryCount = 14;
    constexpr quint32 ifdOffset = 8;
    constexpr quint32 bitsOffset = ifdOffset + 2 + entryCount * 12 + 4;
    constexpr quint32 xResolutionOffset = bitsOffset + 8;
    constexpr quint32 yResolutionOffset = xResolutionOffset + 8;
    constexpr quint32 pixelOffset = yResolutionOffset + 8;

    QByteArray data("II*\0", 4);
    appendUInt32(data, ifdOffset);
    appendUInt16(data, entryCount);
    appendTiffEntry(data, 256, 4, 1, width);
    appendTiffEntry(data, 257, 4, 1, height);
    appendTiffEntry(data, 258, 3, 4, bitsOffset);
    appendTiffEntry(data, 259, 3, 1, 1); // no compression
    appendTiffEntry(data, 262, 3, 1, 2); // RGB
    appendTiffEntry(data, 273, 4, 1, pixelOffset);
    appendTiffEntry(data, 277, 3, 1, 4);
    appendTiffEntry(data, 278, 4, 1, height);
    appendTiffEntry(data, 279, 4, 1, stripBytes);
    appendTiffEntry(data, 282, 5, 1, xResolutionOffset);
    appendTiffEntry(data, 283, 5, 1, yResolutionOffset);
    appendTiffEntry(data, 284, 3, 1, 1); // interleaved samples
    appendTiffEntry(data, 296, 3, 1, 2); // dots per inch
    appendTiffEntry(data, 338, 3, 1, 2); // the fourth sample is unassociated alpha
    appendUInt32(data, 0);
    for (int i = 0; i < 4; ++i)
        appendUInt16(data, 8);
    for (int i = 0; i < 2; ++i) {
        appendUInt32(data, 72);
        appendUInt32(data, 1);
    }
    data.reserve(int(pixelOffset + stripBytes));
    for (int y = 0; y < rgba.height(); ++y)
        data.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), int(width * 4));
    return data;
}

QByteArray gifData(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    // The format counts pixels in 16 bits.
    if (width > 0xffff || height > 0xffff)
        return {};
    constexpr quint8 transparentIndex = 255;

    // The palette: the image's own opaque colours while they fit, else the colour cube.
    QHash<QRgb, quint8> exact;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            const QRgb colour = line[x] | 0xff000000u;
            if (!exact.contains(colour)) {
                if (exact.size() == transparentIndex) {
                    fits = false;
                    break;
                }
                exact.insert(colour, quint8(exact.size()));
            }
        }
    }
    std::vector<QRgb> palette(256, qRgb(0, 0, 0));
    if (fits) {
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            palette[it.value()] = it.key();
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette[size_t((r * 7 + g) * 6 + b)] = qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5);
    }

    std::vector<quint8> indexes;
    indexes.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128)
                indexes.push_back(transparentIndex);
            else if (fits)
                indexes.push_back(exact.value(pixel | 0xff000000u));
            else
                indexes.push_back(quint8(((qRed(pixel) * 5 + 127) / 255 * 7 + (qGreen(pixel) * 6 + 127) / 255) * 6
                                         + (qBlue(pixel) * 5 + 127) / 255));
        }
    }

    QByteArray data("GIF89a");
    appendUInt16(data, quint16(width));
    appendUInt16(data, quint16(height));
    data.append(char(0xf7)); // a global colour table of 256 entries, 8 bits a primary
    data.append(char(0));    // background colour index
    data.append(char(0));    // square pixels
    for (const QRgb colour : palette) {
        data.append(char(qRed(colour)));
        data.append(char(qGreen(colour)));
        data.append(char(qBlue(colour)));
    }
    // Graphic control extension: the transparent colour index.
    data.append("\x21\xf9\x04\x01\x00\x00", 6);
    data.append(char(transparentIndex));
    data.append(char(0));
    // Image descriptor: the whole logical screen, no local table, not interlaced.
    data.append(char(0x2c));
    appendUInt16(data, 0);
    appendUInt16(data, 0);
    appendUInt16(data, quint16(width));
    appendUInt16(data, quint16(height));
    data.append(char(0));
    data.append(char(8));
    const QByteArray compressed = lzwCompress(indexes);
    for (qsizetype offset = 0; offset < compressed.size(); offset += 255) {
        const qsizetype length = std::min<qsizetype>(255, compressed.size() - offset);
        data.append(char(length));
        data.append(compressed.constData() + offset, length);
    }
    data.append(char(0));
    data.append(char(0x3b));
    return data;
}

} // namespace platform::BitmapFileEncoding
