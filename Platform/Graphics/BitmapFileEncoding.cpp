/*
 * Turns a QImage into the bytes of a complete TIFF or GIF file held in memory. The TIFF path hands
 * a converted copy to a QImageWriter over a QBuffer. The GIF path goes over the pixels twice, once
 * to settle a palette and once to turn each pixel into an index, then feeds giflib, whose output
 * callback appends to the result. A failed write ends in an empty QByteArray, so a caller gets no
 * partial file.
 */
#include "BitmapFileEncoding.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>

#include <gif_lib.h>

#include <vector>

namespace platform::BitmapFileEncoding {

QByteArray tiffData(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    QImage rgba = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // 72 dots an inch: one pixel a point.
    rgba.setDotsPerMeterX(2835);
    rgba.setDotsPerMeterY(2835);
    if (!writer.write(rgba))
        return {};
    return data;
}

namespace BitmapFileEncodingGif {

// giflib's output function: appends to the QByteArray the file was opened with.
int appendToByteArray(GifFileType *file, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(file->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    // giflib takes a count below the requested length as a write error, so the full length reports
    // success.
    return length;
}

} // namespace BitmapFileEncodingGif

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
            // Alpha is forced to 255 so that pixels of one colour with differing alphas share one
            // palette entry.
            const QRgb colour = line[x] | 0xff000000u;
            if (!exact.contains(colour)) {
                // Index 255 is kept for transparency, so 255 colours take 0 to 254 and a 256th
                // distinct one ends both loops.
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
            // In the cube each channel rounds to its nearest level: (200, 100, 50) gives levels 4,
            // 2 and 1, so index (4 * 7 + 2) * 6 + 1 = 181, which the palette holds as (204, 85,
            // 51). The highest cube index is 251, clear of the transparent one.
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

    QByteArray data;
    int error = 0;
    GifFileType *file = EGifOpen(&data, BitmapFileEncodingGif::appendToByteArray, &error);
    if (!file)
        return {};
    // Must precede the screen descriptor, which writes the version header; the transparent colour
    // needs GIF89.
    EGifSetGifVersion(file, true);
    ColorMapObject *colourMap = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i)
        colourMap->Colors[i] = {GifByteType(qRed(palette[size_t(i)])), GifByteType(qGreen(palette[size_t(i)])),
                                GifByteType(qBlue(palette[size_t(i)]))};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    bool written = EGifPutScreenDesc(file, width, height, 8, 0, colourMap) == GIF_OK
                   && EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension) == GIF_OK
                   && EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; written && y < height; ++y)
        written = EGifPutLine(file, indexes.data() + size_t(y) * size_t(width), width) == GIF_OK;
    GifFreeMapObject(colourMap);
    // Closing writes the trailer through the callback, so data is complete only after it, and a
    // failure here voids the file. It runs after a failed write too, as it also releases the
    // handle.
    if (EGifCloseFile(file, &error) != GIF_OK)
        written = false;
    return written ? data : QByteArray();
}

} // namespace platform::BitmapFileEncoding
