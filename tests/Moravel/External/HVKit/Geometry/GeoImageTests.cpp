// The tile image: creation from data and files, the file types and extensions of the tile cache,
// bounds that carry the centre of rotation, encoding, drawing (upright on y-up painters, turned,
// dissolved) and the black-or-white test.

#include "GeoImage.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/GraphicsContext.h"

#include "ManualClockScope.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace GeoImageTestsFile {

GeoRect tileBounds(double lon0, double lat0, double lon1, double lat1)
{
    return {HVMakeGeoPoint(0, 0, lon0, lat0), HVMakeGeoPoint(0, 0, lon1, lat1)};
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return data;
}

// Noise does not compress, so the length of the PNG follows its size.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state | 0xFF000000u);
        }
    return image;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace GeoImageTestsFile

using namespace GeoImageTestsFile;

TEST(GeoImage, DataOfLessThanHundredBytesOrNoImageGivesNothing)
{
    // A 4 × 4 noise PNG runs to somewhat more than 100 bytes; cut down it is no image.
    const QByteArray png = encoded(noise(4, 4), "png");
    ASSERT_GE(png.size(), 100);
    EXPECT_EQ(GeoImage::geoImageWithData(png.left(99), GeoImage::FileTypePNG, HVZeroGeoRect), nullptr);
    EXPECT_EQ(GeoImage::geoImageWithData(QByteArray(200, 'x'), GeoImage::FileTypePNG, HVZeroGeoRect), nullptr);

    // Exactly 100 bytes of a valid image: the PNG with its length padded by trailing bytes,
    // which the reader ignores after the end chunk.
    QByteArray exact = encoded(noise(1, 1), "png");
    ASSERT_LT(exact.size(), 100);
    exact.append(QByteArray(100 - exact.size(), '\0'));
    const GeoImagePtr image = GeoImage::geoImageWithData(exact, GeoImage::FileTypePNG, tileBounds(1, 1, 2, 2));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isValid());
    EXPECT_EQ(image->geoBounds().topRight.lon, 2);
}

TEST(GeoImage, NewTileHasTheDefaultsAndTheTypeOfItsContent)
{
    ManualClockScope clock;
    const QByteArray jpeg = encoded(noise(16, 16), "jpg");
    ASSERT_EQ(jpeg.mid(6, 4), QByteArray("JFIF"));
    const GeoImagePtr fromJpeg = GeoImage::geoImageWithData(jpeg, GeoImage::FileTypeUndetermined, HVZeroGeoRect);
    ASSERT_NE(fromJpeg, nullptr);
    EXPECT_EQ(fromJpeg->originalDataFileType(), GeoImage::FileTypeJPEG);
    EXPECT_TRUE(HVIsZeroGeoPoint(fromJpeg->origin()));
    EXPECT_EQ(fromJpeg->origin().weightCount, 1u); // the missing point's fields, not zeros
    EXPECT_EQ(fromJpeg->rotation(), 0);
    EXPECT_EQ(fromJpeg->zoomLevel(), 0u);
    EXPECT_TRUE(fromJpeg->serviceIdentifier().isNull());
    EXPECT_DOUBLE_EQ(fromJpeg->lastAccess(), platform::Date::now().timeIntervalSinceReferenceDate());
    EXPECT_EQ(fromJpeg->size(), (CGSize{16, 16}));

    // PNG passed as undetermined stays undetermined, and its extension is "png".
    const GeoImagePtr fromPng = GeoImage::geoImageWithData(encoded(noise(16, 16), "png"),
                                                           GeoImage::FileTypeUndetermined, HVZeroGeoRect);
    ASSERT_NE(fromPng, nullptr);
    EXPECT_EQ(fromPng->originalDataFileType(), GeoImage::FileTypeUndetermined);
    fromPng->setCachedData(encoded(noise(16, 16), "png"));
    EXPECT_EQ(fromPng->pathExtensionForImageFileType(), QStringLiteral("png"));
    // With its bytes kept, a JPEG tile is written and found as ".jpg".
    fromJpeg->setCachedData(jpeg);
    EXPECT_EQ(fromJpeg->resourcePath(QStringLiteral("/c/05/1,2")), QStringLiteral("/c/05/1,2.jpg"));
}

TEST(GeoImage, PlainImagesStartAtZero)
{
    const GeoImagePtr plain = GeoImage::geoImageWithData(moraveltest::flatPNG(Qt::gray, 8));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->originalDataFileType(), GeoImage::FileTypeNotAssigned);
    EXPECT_EQ(plain->lastAccess(), 0);
    EXPECT_EQ(plain->origin(), GeoPoint{});
    EXPECT_EQ(plain->geoBounds(), GeoRect{});
    EXPECT_THROW(GeoImage::geoImageWithData(QByteArray()), platform::InternalInconsistencyException);

    QImage red(3, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const GeoImagePtr fromImage = GeoImage::geoImageWithImage(red);
    ASSERT_NE(fromImage, nullptr);
    EXPECT_EQ(fromImage->image().pixelColor(2, 1), QColor(Qt::red));
    EXPECT_EQ(fromImage->size(), (CGSize{3, 2}));
    EXPECT_THROW(GeoImage::geoImageWithImage(QImage()), platform::InternalInconsistencyException);
}

TEST(GeoImage, ImagesLargerThanATileLimitAreRefused)
{
    // A PNG that announces 5000 × 10 pixels is refused before its pixels are made.
    const QByteArray wide = encoded(QImage(5000, 10, QImage::Format_RGB32), "png");
    EXPECT_EQ(GeoImage::geoImageWithData(wide, GeoImage::FileTypePNG, HVZeroGeoRect), nullptr);
    const QByteArray limit = encoded(QImage(4096, 1, QImage::Format_RGB32), "png");
    EXPECT_NE(GeoImage::geoImageWithData(limit, GeoImage::FileTypePNG, HVZeroGeoRect), nullptr);
}

TEST(GeoImage, TileFilesAreFoundAndTypedByExtensionThenByContent)
{
    QTemporaryDir dir;
    const QString tile = dir.filePath(QStringLiteral("3,4"));
    long type = -7;
    EXPECT_TRUE(GeoImage::pathForRessourcePath(tile, &type).isNull());
    EXPECT_EQ(type, -7); // untouched when nothing is found
    EXPECT_FALSE(GeoImage::fileExistsForResourcePath(tile));
    EXPECT_EQ(GeoImage::geoImageWithResourcepath(tile, HVZeroGeoRect), nullptr);

    // A download lies at the bare path, typed by its bytes.
    writeFile(tile, encoded(noise(8, 8), "jpg"));
    EXPECT_EQ(GeoImage::pathForRessourcePath(tile, &type), tile);
    EXPECT_EQ(type, GeoImage::FileTypeJPEG);

    writeFile(tile + QStringLiteral(".png"), moraveltest::flatPNG(Qt::green, 16));
    EXPECT_EQ(GeoImage::pathForRessourcePath(tile, &type), tile + QStringLiteral(".png"));
    EXPECT_EQ(type, GeoImage::FileTypePNG);

    // ".jpg" wins and reports JPEG: the type under which the tile is written back as ".jpg".
    writeFile(tile + QStringLiteral(".jpg"), encoded(noise(8, 8), "jpg"));
    EXPECT_EQ(GeoImage::pathForRessourcePath(tile, &type), tile + QStringLiteral(".jpg"));
    EXPECT_EQ(type, GeoImage::FileTypeJPEG);

    QFile::remove(tile + QStringLiteral(".jpg"));
    const GeoRect bounds = tileBounds(10, 47, 11.25, 48);
    const GeoImagePtr read = GeoImage::geoImageWithResourcepath(tile, bounds);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->geoBounds(), bounds);
    EXPECT_EQ(read->originalDataFileType(), GeoImage::FileTypePNG);
    EXPECT_EQ(read->image().pixelColor(5, 5), QColor(Qt::green));
}

TEST(GeoImage, EncodesAndWritesPngThatReadsBack)
{
    QTemporaryDir dir;
    const QString tile = dir.filePath(QStringLiteral("7,9"));
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(QColor(10, 20, 200));
    const GeoImagePtr image = GeoImage::geoImageWithImage(blue);
    ASSERT_TRUE(image->cachedData().isEmpty());
    const QByteArray data = image->imageAsData();
    EXPECT_TRUE(data.startsWith("\x89PNG"));
    EXPECT_EQ(image->cachedData(), data);
    EXPECT_EQ(image->originalDataFileType(), GeoImage::FileTypePNG);

    ASSERT_TRUE(image->writeToResourcePath(tile));
    long type = 0;
    EXPECT_EQ(GeoImage::pathForRessourcePath(tile, &type), tile + QStringLiteral(".png"));
    const GeoImagePtr back = GeoImage::geoImageWithResourcepath(tile, HVZeroGeoRect);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->image().pixelColor(3, 3), QColor(10, 20, 200));

    // The downloaded bytes are written as they came, under their own extension.
    const QByteArray jpeg = encoded(noise(16, 16), "jpg");
    const GeoImagePtr downloaded = GeoImage::geoImageWithData(jpeg, GeoImage::FileTypeUndetermined, HVZeroGeoRect);
    downloaded->setCachedData(jpeg);
    ASSERT_TRUE(downloaded->writeToResourcePath(tile));
    QFile written(tile + QStringLiteral(".jpg"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), jpeg);
}

TEST(GeoImage, WritingIntoAMissingFolderWritesNothing)
{
    QTemporaryDir dir;
    const GeoImagePtr image = GeoImage::geoImageWithData(moraveltest::flatPNG(Qt::gray, 8));
    EXPECT_FALSE(image->writeToResourcePath(dir.filePath(QStringLiteral("missing/1,1"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(GeoImage, MovedBoundsCarryASetOriginAlong)
{
    GeoImage image(moraveltest::flatPNG(Qt::gray, 8), GeoImage::FileTypePNG);
    // The first bounds of a fresh tile: nothing to move from.
    image.setGeoBounds(tileBounds(10, 40, 11, 41));
    EXPECT_TRUE(HVIsZeroGeoPoint(image.origin()));

    GeoPoint origin = HVMakeGeoPoint(100, 200, 10.5, 40.5);
    image.setOrigin(origin);
    image.setGeoBounds(tileBounds(12, 39, 13, 40));
    EXPECT_DOUBLE_EQ(image.origin().lon, 12.5);
    EXPECT_DOUBLE_EQ(image.origin().lat, 39.5);
    EXPECT_EQ(image.origin().x, 100); // view coordinates stay
    EXPECT_EQ(image.origin().y, 200);

    // Bounds without coordinates give no move.
    image.setGeoBounds(HVZeroGeoRect);
    image.setGeoBounds(tileBounds(1, 1, 2, 2));
    EXPECT_DOUBLE_EQ(image.origin().lon, 12.5);
}

TEST(GeoImage, RotationNeedsAnOrigin)
{
    GeoImage image(moraveltest::flatPNG(Qt::gray, 8), GeoImage::FileTypePNG);
    image.setRotation(0);
    EXPECT_THROW(image.setRotation(10), platform::InternalInconsistencyException);
    EXPECT_EQ(image.rotation(), 0);
    image.setOrigin(HVMakeGeoPoint(1, 1, 5, 5));
    image.setRotation(10);
    EXPECT_EQ(image.rotation(), 10);
}

TEST(GeoImage, NearlyBlackOrWhiteCountsTheSamples)
{
    // The samples of a 101 × 101 image lie on every tenth pixel: columns and rows 0, 10, … 100.
    // Painting k whole sample columns grey leaves 121 − 11·k samples of the fill; single
    // samples are painted one by one for the counts between.
    const auto withPlainSamples = [](const QColor &fill, int plain) {
        QImage image(101, 101, QImage::Format_RGB32);
        image.fill(fill);
        int painted = 0;
        for (int i = 0; i <= 10 && painted < 121 - plain; ++i)
            for (int j = 0; j <= 10 && painted < 121 - plain; ++j, ++painted)
                image.setPixelColor(i * 10, j * 10, QColor(128, 128, 128));
        return GeoImage::geoImageWithImage(image);
    };
    EXPECT_TRUE(withPlainSamples(Qt::white, 109)->isAlmostBlackOrWhite());
    EXPECT_FALSE(withPlainSamples(Qt::white, 108)->isAlmostBlackOrWhite());
    EXPECT_TRUE(withPlainSamples(Qt::black, 109)->isAlmostBlackOrWhite());
    EXPECT_FALSE(withPlainSamples(Qt::black, 108)->isAlmostBlackOrWhite());
    // Light grey (0.78) is neither.
    EXPECT_FALSE(withPlainSamples(QColor(200, 200, 200), 121)->isAlmostBlackOrWhite());
}

TEST(GeoImage, SizesCompareByGeographicArea)
{
    GeoImage small(moraveltest::flatPNG(Qt::gray, 8), GeoImage::FileTypePNG);
    small.setGeoBounds(tileBounds(0.5, 0.5, 1, 1));
    auto large = std::make_shared<GeoImage>(moraveltest::flatPNG(Qt::gray, 8), GeoImage::FileTypePNG);
    large->setGeoBounds(tileBounds(0.5, 0.5, 2.5, 1.5));
    auto unplaced = std::make_shared<GeoImage>(moraveltest::flatPNG(Qt::gray, 8), GeoImage::FileTypePNG);
    EXPECT_EQ(small.sizeCompare(large), -1);
    EXPECT_EQ(small.sizeCompare(nullptr), 1);
    EXPECT_EQ(large->sizeCompare(unplaced), 1);
    EXPECT_EQ(unplaced->sizeCompare(nullptr), 0);
}

TEST(GeoImage, BoundsAndDescriptionFollowTheViewCorners)
{
    GeoImage image(moraveltest::flatPNG(Qt::gray, 256), GeoImage::FileTypePNG);
    GeoRect bounds = tileBounds(11.25, 47.0401, 10, 47.9899);
    bounds.botLeft.x = 300;
    bounds.botLeft.y = 200;
    bounds.topRight.x = 40;
    bounds.topRight.y = 90;
    image.setGeoBounds(bounds);
    image.setServiceIdentifier(QStringLiteral("tiles.osm"));
    // The rect spans the corners; its size is the image's.
    EXPECT_EQ(image.bounds(), (CGRect{{40, 90}, {256, 256}}));
    const QString text = image.description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<GeoImage 0x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n geoBounds:10.000000,47.040100,11.250000,47.989900\n geoSize:{1.25, 0.9498}, "
                                             "screenSize:{260, 110} source:tiles.osm\n ")))
        << text.toStdString();
}

namespace GeoImageTestsFile {

// A 300 × 200 canvas painted white, with the image drawn through the current graphics context
// of a y-up painter (as the map views draw) or a y-down one.
QImage drawn(GeoImage &image, double opacity, const CGRect &rect, bool dissolve, bool yUp)
{
    QImage canvas(300, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    if (yUp) {
        painter.translate(0, canvas.height());
        painter.scale(1, -1);
    }
    const platform::GraphicsContext::Scope scope(platform::GraphicsContext::graphicsContextWithCGContext(&painter, !yUp));
    image.drawWithOpacity(opacity, rect, dissolve);
    painter.end();
    return canvas;
}

// A 16 × 16 tile of four flat quarters: red above green on the left, blue above yellow on the
// right (large enough that smoothing leaves the quarters' middles pure).
QImage quadrants()
{
    QImage tile(16, 16, QImage::Format_RGB32);
    QPainter painter(&tile);
    painter.fillRect(0, 0, 8, 8, Qt::red);
    painter.fillRect(0, 8, 8, 8, Qt::green);
    painter.fillRect(8, 0, 8, 8, Qt::blue);
    painter.fillRect(8, 8, 8, 8, Qt::yellow);
    return tile;
}

QColor colorAtTopOfY(const QImage &canvas, int x, int yUp)
{
    return canvas.pixelColor(x, canvas.height() - 1 - yUp);
}

} // namespace GeoImageTestsFile

TEST(GeoImage, DrawsUprightOnYUpAndYDownPainters)
{
    ManualClockScope clock;
    const GeoImagePtr image = GeoImage::geoImageWithImage(quadrants());
    clock.advanceSeconds(30);
    // y-up: the rect (100, 20) 100 × 100 is at the canvas's bottom; red stays at the top left.
    QImage canvas = drawn(*image, 1, {{100, 20}, {100, 100}}, false, true);
    EXPECT_EQ(colorAtTopOfY(canvas, 110, 110), QColor(Qt::red));
    EXPECT_EQ(colorAtTopOfY(canvas, 110, 30), QColor(Qt::green));
    EXPECT_EQ(colorAtTopOfY(canvas, 190, 110), QColor(Qt::blue));
    EXPECT_EQ(colorAtTopOfY(canvas, 190, 30), QColor(Qt::yellow));
    EXPECT_EQ(colorAtTopOfY(canvas, 90, 30), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(image->lastAccess(), platform::Date::now().timeIntervalSinceReferenceDate());

    canvas = drawn(*image, 1, {{100, 20}, {100, 100}}, false, false);
    EXPECT_EQ(canvas.pixelColor(110, 30), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(190, 110), QColor(Qt::yellow));
}

TEST(GeoImage, DrawsWithOpacityOverWhatIsThere)
{
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    const GeoImagePtr image = GeoImage::geoImageWithImage(black);
    const QImage canvas = drawn(*image, 0.25, {{0, 0}, {50, 50}}, false, true);
    const QColor mixed = colorAtTopOfY(canvas, 25, 25);
    EXPECT_NEAR(mixed.red(), 191, 2); // a quarter black over white
    EXPECT_EQ(mixed.red(), mixed.blue());
}

TEST(GeoImage, RotationTurnsAboutTheOriginCounterclockwiseOnAYUpMap)
{
    const GeoImagePtr image = GeoImage::geoImageWithImage(quadrants());
    // The origin at the rect's bottom-left corner (150, 50); a quarter turn swings the tile to
    // the origin's left (x 70 … 150, y 50 … 130): its top edge (red, blue) now runs down the
    // left side, its bottom edge (green, yellow) down the right side.
    image->setOrigin(HVMakeGeoPoint(150, 50, 8, 47));
    image->setRotation(90);
    const QImage canvas = drawn(*image, 1, {{150, 50}, {80, 80}}, false, true);
    EXPECT_EQ(colorAtTopOfY(canvas, 190, 90), QColor(Qt::white)); // where it lay unturned
    EXPECT_EQ(colorAtTopOfY(canvas, 90, 70), QColor(Qt::red));
    EXPECT_EQ(colorAtTopOfY(canvas, 130, 70), QColor(Qt::green));
    EXPECT_EQ(colorAtTopOfY(canvas, 90, 110), QColor(Qt::blue));
    EXPECT_EQ(colorAtTopOfY(canvas, 130, 110), QColor(Qt::yellow));
}

TEST(GeoImage, DissolveSizesTheImageToWholeTilesAndAHalfPoint)
{
    const GeoImagePtr image = GeoImage::geoImageWithImage(quadrants());
    drawn(*image, 1, {{0, 0}, {300, 300}}, true, true);
    EXPECT_EQ(image->size(), (CGSize{256.5, 256.5}));
    drawn(*image, 1, {{0, 0}, {640, 640}}, true, true);
    EXPECT_EQ(image->size(), (CGSize{768.5, 768.5})); // 2.5 rounds away from zero
}

// Whatever size the image had before, a dissolved drawing shows the whole tile in its rect: a
// small tile (under half a tile wide) and one that grows to whole tiles, each at its first
// drawing, as a map draws a tile that has just arrived.
TEST(GeoImage, DissolvedDrawingShowsTheWholeTileAtTheFirstDrawing)
{
    using GeoImageTestsFile::colorAtTopOfY;
    for (const CGRect &rect : {CGRect{{100, 20}, {100, 100}}, CGRect{{10, 10}, {180, 180}}}) {
        SCOPED_TRACE(rect.size.width);
        const GeoImagePtr image = GeoImage::geoImageWithImage(GeoImageTestsFile::quadrants());
        const QImage canvas = GeoImageTestsFile::drawn(*image, 1, rect, true, true);
        const int left = int(rect.origin.x + rect.size.width / 4);
        const int right = int(rect.origin.x + rect.size.width * 3 / 4);
        const int top = int(rect.origin.y + rect.size.height * 3 / 4);
        const int bottom = int(rect.origin.y + rect.size.height / 4);
        EXPECT_EQ(colorAtTopOfY(canvas, left, top), QColor(Qt::red));
        EXPECT_EQ(colorAtTopOfY(canvas, left, bottom), QColor(Qt::green));
        EXPECT_EQ(colorAtTopOfY(canvas, right, top), QColor(Qt::blue));
        EXPECT_EQ(colorAtTopOfY(canvas, right, bottom), QColor(Qt::yellow));
    }
}
