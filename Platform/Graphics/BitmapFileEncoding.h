#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// Encoders for the bitmap file types that Qt's own image writers leave out or write only
// through a plugin: TIFF through the plugin of Debian's Qt image formats, GIF through giflib.
// Each answers the file's bytes, or empty data for a null image.
namespace BitmapFileEncoding {

// TIFF of 8-bit RGB, with alpha when the image has it, 72 dots an inch.
QByteArray tiffData(const QImage &image);

// GIF89a with one frame (at most 65535 pixels each way, else empty data): the image's own colours when it has at most 255 opaque ones, else the
// nearest colours of a 6 × 7 × 6 cube; pixels less than half opaque become the transparent
// colour.
QByteArray gifData(const QImage &image);

} // namespace BitmapFileEncoding

} // namespace platform
