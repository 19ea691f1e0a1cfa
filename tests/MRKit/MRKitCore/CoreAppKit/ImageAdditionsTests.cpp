/*
 * Exercises the image helpers of CoreAppKit and MRKitAdditions by making small images with known
 * colours, passing them through one helper and reading single pixels back. Sources come from
 * filledImage, sampleImage or the bundle's pictures, which are found by name only while the
 * fixture has set the main bundle. render turns a result into a raster, pixelUp and expectColour
 * examine it, and capturedReports collects the messages of calls that are expected to complain.
 * The file tests write to a temporary directory and mostly let a Python process decode the result,
 * so an error shared by the library's own writer and reader cannot hide. They need
 * /usr/bin/python3 with PIL installed.
 */
#include "OutputCapture.h"
#include "Image+CoreAppKit.h"
#include "Image+MRKitAdditions.h"
#include "Image+UXKit.h"

#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace ImageAdditionsTests {

// The test's images ("strip": 20 × 100, bands of 30 red, green, blue, yellow from the top;
// "chip": 20 × 10, red left half, blue right half) are the main bundle's while a test runs.
class ImageAdditions : public testing::Test
{
protected:
    // The name is set through a static function and so outlives the fixture object; TearDown
    // clears it again so that later tests do not look up images in this bundle.
    void SetUp() override { platform::Bundle::setMainBundleName(QStringLiteral("ImageAdditionsTests")); }
    void TearDown() override { platform::Bundle::setMainBundleName({}); }
};

using outputcapture::capturedReports;

// The image painted at its own size, one pixel a point, over a transparent background.
QImage render(const QIcon &image)
{
    // Goes through MRKitAdditions::CGImage, so a fault in that conversion shows up in many of the
    // tests below, not just in its own.
    return MRKitAdditions::CGImage(image).convertToFormat(QImage::Format_ARGB32);
}

// A pixel given in the image's own coordinates, y upwards.
QColor pixelUp(const QImage &raster, int x, int y)
{
    // In a raster 20 pixels high, y = 5 counted upwards is row 20 - 1 - 5 = 14 counted from the
    // top.
    return raster.pixelColor(x, raster.height() - 1 - y);
}

// The tolerance absorbs rounding when colours are blended or scaled. Each message prints the whole
// ARGB value, so a single failing channel still shows what colour was seen.
void expectColour(const QColor &seen, const QColor &wanted, int tolerance = 3)
{
    EXPECT_NEAR(seen.red(), wanted.red(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.green(), wanted.green(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.blue(), wanted.blue(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.alpha(), wanted.alpha(), tolerance) << seen.name(QColor::HexArgb).toStdString();
}

QIcon filledImage(const QSizeF &size, const QColor &colour)
{
    // The colour is captured by value because the block may run after this function has returned,
    // when the caller's reference may be gone.
    return UXKit::imageWithSize(size, [colour](UXGraphicsContext &context, const QRectF &rect) {
        context.ctx()->fillRect(rect, colour);
    });
}

// A 40 × 20 image: the left half red, the right half half-transparent blue, with a white pixel at
// (35, 5) counted from the top.
QIcon sampleImage()
{
    QImage raster(40, 20, QImage::Format_ARGB32);
    raster.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            raster.setPixelColor(x, y, QColor(0, 0, 255, 128));
    // Lies in the blue half but is opaque, so it gives file formats without partial transparency a
    // second colour that can be compared exactly.
    raster.setPixelColor(35, 5, Qt::white);
    return MRKitAdditions::imageWithCGImage(raster);
}

TEST_F(ImageAdditions, FittingAndCanvasSizes)
{
    const QIcon wide = filledImage({100, 50}, Qt::red);
    // The smaller ratio wins: min(40 / 100, 40 / 50) = 0.4 gives 40 × 20. The next call shows that
    // images are enlarged too: min(4, 2) = 2 gives 200 × 100.
    EXPECT_EQ(UXKit::imageSize(CoreAppKit::imageWithSize(wide, {40, 40})), QSizeF(40, 20));
    EXPECT_EQ(UXKit::imageSize(CoreAppKit::imageWithSize(wide, {400, 100})), QSizeF(200, 100));

    const QIcon small = filledImage({20, 10}, Qt::red);
    const QIcon padded = CoreAppKit::imageForCanvasWidth(small, 30);
    EXPECT_EQ(UXKit::imageSize(padded), QSizeF(30, 10));
    const QImage paddedPixels = render(padded);
    // The 20 points lie centred in 30, leaving (30 - 20) / 2 = 5 clear columns on each side. Red
    // covers columns 5 to 24, and both edges are tested from inside and outside.
    EXPECT_EQ(paddedPixels.pixelColor(4, 5).alpha(), 0);
    expectColour(paddedPixels.pixelColor(5, 5), Qt::red);
    expectColour(paddedPixels.pixelColor(24, 5), Qt::red);
    EXPECT_EQ(paddedPixels.pixelColor(25, 5).alpha(), 0);

    const QIcon wider = filledImage({40, 10}, Qt::red);
    // An equal cacheKey means the same icon came back: an image wider than the canvas is neither
    // cropped nor scaled.
    EXPECT_EQ(CoreAppKit::imageForCanvasWidth(wider, 30).cacheKey(), wider.cacheKey());
    const QIcon exact = filledImage({30, 10}, Qt::red);
    const QIcon copy = CoreAppKit::imageForCanvasWidth(exact, 30);
    // At exactly the canvas width a new image is made, so the unchanged answer is for strictly
    // wider images.
    EXPECT_NE(copy.cacheKey(), exact.cacheKey());
    expectColour(render(copy).pixelColor(0, 5), Qt::red);

    const QIcon named = CoreAppKit::imageWithName("chip", 30);
    EXPECT_EQ(UXKit::imageSize(named), QSizeF(30, 10));
    // The chip takes columns 5 to 24 of the canvas, red up to column 14 and blue from column 15.
    expectColour(render(named).pixelColor(5, 5), Qt::red);
    expectColour(render(named).pixelColor(24, 5), Qt::blue);
    EXPECT_TRUE(CoreAppKit::imageWithName("noSuchImage", 30).isNull());
}

TEST_F(ImageAdditions, ResizingKeepsTheAspectRatio)
{
    const QIcon image = filledImage({200, 100}, Qt::green);
    // A target with a zero side, or a null source, answers a null image instead of one without
    // area.
    EXPECT_TRUE(MRKitAdditions::resizedImageTo(image, {0, 50}).isNull());
    EXPECT_TRUE(MRKitAdditions::resizedImageTo(image, {50, 0}).isNull());
    EXPECT_TRUE(MRKitAdditions::resizedImageTo(QIcon(), {50, 50}).isNull());
    // Each expected size is the source times the smaller ratio. For {50, 10} that is min(50 / 200,
    // 10 / 100) = 0.1, so 200 × 100 becomes 20 × 10; {400, 400} enlarges by 2.
    const struct {
        QSizeF into;
        QSizeF expected;
    } cases[] = {{{50, 50}, {50, 25}}, {{50, 10}, {20, 10}}, {{400, 400}, {400, 200}}};
    for (const auto &c : cases) {
        const QIcon resized = MRKitAdditions::resizedImageTo(image, c.into);
        EXPECT_EQ(UXKit::imageSize(resized), c.expected);
        // The far corner is read because a picture scaled too small would leave it clear.
        expectColour(render(resized).pixelColor(int(c.expected.width()) - 1, int(c.expected.height()) - 1), Qt::green);
    }

    // The chip (20 × 10) on a 40 × 40 canvas with an inset of 10 × 0: scaled to 40 × 20, less the
    // inset 30 × 20, resized to 30 × 15, then fitted to the canvas again: 40 × 20, centred.
    const QIcon canvas = MRKitAdditions::imageWithName("chip", {40, 40}, {10, 0});
    EXPECT_EQ(UXKit::imageSize(canvas), QSizeF(40, 40));
    // The 20 rows are centred in 40, so they fill rows 10 to 29. Rows 8 and 31 must be clear, and
    // rows 11 and 28 are just inside the picture.
    const QImage pixels = render(canvas);
    EXPECT_EQ(pixels.pixelColor(20, 8).alpha(), 0);
    EXPECT_EQ(pixels.pixelColor(20, 31).alpha(), 0);
    expectColour(pixels.pixelColor(0, 11), Qt::red);
    expectColour(pixels.pixelColor(39, 28), Qt::blue);
    EXPECT_TRUE(MRKitAdditions::imageWithName("noSuchImage", {40, 40}, {0, 0}).isNull());
    const QString reports = capturedReports([] { MRKitAdditions::imageWithName("chip", {0, 40}, {0, 0}); });
    EXPECT_TRUE(reports.contains("canvasSize.width > 0 (0 > 0)")) << reports.toStdString();
}

TEST_F(ImageAdditions, FramesAreCutFromTheTopOfAStrip)
{
    const QList<QIcon> four = CoreAppKit::imagesFromImageNamed("strip", 30);
    // 100 rows cut every 30 give three full frames and a rest of 10, which is kept as a shorter
    // fourth frame. The assertion guards the indexing in the loop.
    ASSERT_EQ(four.size(), 4);
    const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        // The top row of each frame is the first row of its band, so a cut that starts even one
        // row early would show the band above it.
        expectColour(render(four[i]).pixelColor(10, 0), bands[i]);
        EXPECT_EQ(UXKit::imageSize(four[i]), i < 3 ? QSizeF(20, 30) : QSizeF(20, 10));
    }
    const QList<QIcon> two = CoreAppKit::imagesFromImageNamed("strip", 50);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(UXKit::imageSize(two[1]), QSizeF(20, 50));
    // The second frame holds strip rows 50 to 99, so its row 49 is the last row of the strip,
    // which is yellow.
    expectColour(render(two[1]).pixelColor(10, 49), Qt::yellow);

    QString reports = capturedReports([] { EXPECT_TRUE(CoreAppKit::imagesFromImageNamed("none", 30).isEmpty()); });
    EXPECT_TRUE(reports.contains("#ensure failed for containerImage != nil")) << reports.toStdString();
    // An empty name is reported as a missing name, while an unknown name is reported as a missing
    // container image.
    reports = capturedReports([] { EXPECT_TRUE(CoreAppKit::imagesFromImageNamed("", 30).isEmpty()); });
    EXPECT_TRUE(reports.contains("#ensure failed for name != nil")) << reports.toStdString();
    // A frame higher than the strip: reported, and the one shorter frame is cut all the same.
    QList<QIcon> tall;
    reports = capturedReports([&] { tall = CoreAppKit::imagesFromImageNamed("strip", 200); });
    // 100 / 200 is less than one frame, and the message shows the count as 0.
    EXPECT_TRUE(reports.contains("count >= 1.0 (0 >= 1)")) << reports.toStdString();
    ASSERT_EQ(tall.size(), 1);
    EXPECT_EQ(UXKit::imageSize(tall[0]), QSizeF(20, 100));
    // A frame height of 0 yields no frames at all, unlike the frame that is too high. Only the
    // condition is looked for here, not the count printed after it.
    reports = capturedReports([] { EXPECT_TRUE(CoreAppKit::imagesFromImageNamed("strip", 0).isEmpty()); });
    EXPECT_TRUE(reports.contains("count >= 1.0")) << reports.toStdString();
}

TEST_F(ImageAdditions, TintsOverlaysAndCanvases)
{
    const QImage inverted = render(CoreAppKit::imageWithInvertedTint(sampleImage()));
    // Inverting turns each colour channel c into 255 - c and leaves alpha alone: red becomes cyan,
    // and the half-transparent blue becomes yellow still at alpha 128.
    expectColour(inverted.pixelColor(5, 5), QColor(0, 255, 255));
    expectColour(inverted.pixelColor(25, 5), QColor(255, 255, 0, 128));
    expectColour(inverted.pixelColor(35, 5), QColor(0, 0, 0));
    EXPECT_TRUE(CoreAppKit::imageWithInvertedTint(QIcon()).isNull());

    // Drawn at once into (10, 5, 20, 10) of a 40 × 20 canvas, y upwards, at alpha 0.5.
    const QIcon drawn = CoreAppKit::imageWithDrawInRect(filledImage({4, 4}, Qt::red), QRectF(10, 5, 20, 10),
                                                        QRectF(100, 100, 40, 20), 2.0, 0.5);
    // The canvas takes only its size from the last rectangle. Its origin of (100, 100) does not
    // move the drawing, as the pixels below show.
    EXPECT_EQ(UXKit::imageSize(drawn), QSizeF(40, 20));
    // A bitmap is present before anything has rendered the image, which shows that the drawing was
    // done at once.
    EXPECT_TRUE(MRKitAdditions::hasBitmapRepresentation(drawn));
    const QImage drawnPixels = render(drawn);
    // The target rectangle covers x 10 to 29 and y 5 to 14. Two opposite corners are read inside
    // it, then one pixel above it and one to its left.
    expectColour(pixelUp(drawnPixels, 10, 5), QColor(255, 0, 0, 128));
    expectColour(pixelUp(drawnPixels, 29, 14), QColor(255, 0, 0, 128));
    EXPECT_EQ(pixelUp(drawnPixels, 10, 15).alpha(), 0);
    EXPECT_EQ(pixelUp(drawnPixels, 9, 5).alpha(), 0);

    // An overlay at full opacity lies over the image.
    const QImage overlaid = render(MRKitAdditions::imageWithOverlayImage(
        filledImage({20, 20}, Qt::red), UXKit::imageWithSize(QSizeF(20, 20), [](UXGraphicsContext &context, const QRectF &) {
            context.ctx()->fillRect(QRectF(0, 0, 10, 10), Qt::blue);
        }),
        1.0));
    // The block fills from (0, 0) with y upwards, so blue belongs in the lower left quarter and
    // the rest of the red image shows through the clear part of the overlay.
    expectColour(pixelUp(overlaid, 2, 2), Qt::blue);
    expectColour(pixelUp(overlaid, 15, 15), Qt::red);

    // The template (8 × 4, opaque in its left half) fitted into 16 × 16 stays 8 × 4, centred; the
    // gradient runs from green at the top to blue at the bottom inside the template's shape.
    const QIcon templateImage = UXKit::imageWithSize(QSizeF(8, 4), [](UXGraphicsContext &context, const QRectF &) {
        context.ctx()->fillRect(QRectF(0, 0, 4, 4), Qt::black);
    });
    const QImage colourised = render(CoreAppKit::colorizedImageFromTemplateImage(
        templateImage, {{0.0, Qt::green}, {1.0, Qt::blue}}, {16, 16}));
    EXPECT_EQ(colourised.size(), QSize(16, 16));
    // Centred in 16 × 16, the template covers x 4 to 11 and y 6 to 9, and its opaque half is x 4
    // to 7. So x = 3 is just outside it and x = 8 is its first transparent column.
    EXPECT_EQ(pixelUp(colourised, 3, 8).alpha(), 0);
    EXPECT_EQ(pixelUp(colourised, 8, 8).alpha(), 0); // the template's transparent half
    const QColor top = pixelUp(colourised, 5, 9);
    const QColor bottom = pixelUp(colourised, 5, 6);
    EXPECT_EQ(top.alpha(), 255);
    // A pixel's centre lies a little way into the gradient, so even the end rows are mixtures. The
    // channels are compared with each other instead of with pure green and blue.
    EXPECT_GT(top.green(), top.blue());
    EXPECT_GT(bottom.blue(), bottom.green());
    const QString reports = capturedReports([] {
        EXPECT_TRUE(CoreAppKit::colorizedImageFromTemplateImage(QIcon(), {}, {16, 16}).isNull());
    });
    EXPECT_TRUE(reports.contains("#ensure failed for templateImage != nil")) << reports.toStdString();
}

TEST_F(ImageAdditions, ImagesDrawnByBlocks)
{
    // One counter serves both blocks below, so the expected values add up: 0 after creation, 1
    // after rendering, 2 after the image drawn at once.
    int calls = 0;
    // On demand: the block's answer does not matter, and it runs only when the image draws.
    const QIcon onDemand = MRKitAdditions::be_imageWithSize({10, 10}, [&calls](const QRectF &rect) {
        ++calls;
        EXPECT_EQ(rect, QRectF(0, 0, 10, 10));
        return false;
    });
    // The image exists before its block has run, so a block that would answer false cannot turn it
    // into a null image.
    ASSERT_FALSE(onDemand.isNull());
    EXPECT_EQ(calls, 0);
    render(onDemand);
    EXPECT_EQ(calls, 1);

    // At once: called once; an answer of NO gives no image.
    const QIcon refused = MRKitAdditions::imageDrawnAtOnceWithSize({10, 10}, [&calls](const QRectF &) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(refused.isNull());

    const QIcon block = CoreAppKit::imageWithSize({10, 10}, [](QPainter *context, const QRectF &rect) {
        context->fillRect(QRectF(0, 0, rect.width(), rect.height() / 2), Qt::red); // the lower half
        return true;
    });
    const QImage pixels = render(block);
    // The canvas is 10 high and the block fills its lower 5 rows, so y = 2 is painted and y = 7
    // stays clear.
    expectColour(pixelUp(pixels, 5, 2), Qt::red);
    EXPECT_EQ(pixelUp(pixels, 5, 7).alpha(), 0);

    // Drawing at once off the main thread is reported, and drawn all the same.
    QString reports;
    QIcon offMain;
    QThread *thread = QThread::create([&] {
        // The capture runs on the worker itself, around the call that reports.
        reports = capturedReports([&] {
            offMain = MRKitAdditions::imageDrawnAtOnceWithSize({4, 4}, [](const QRectF &) { return true; });
        });
    });
    thread->start();
    // The worker writes to reports and offMain by reference, so it must have finished before they
    // are read. The thread object belongs to the caller and may be deleted only after it has
    // stopped.
    thread->wait();
    delete thread;
    EXPECT_FALSE(offMain.isNull());
    EXPECT_TRUE(reports.contains("#ensure failed for [[NSThread currentThread] isMainThread]")) << reports.toStdString();
}

TEST_F(ImageAdditions, DataBitmapsAndWorkspaceIcons)
{
    const QIcon chip = UXKit::imageNamed("chip", nullptr);
    // The same chip read as raw PNG bytes from the Qt resources, so decoding is tested apart from
    // the lookup by name.
    QFile file(":/ImageAdditionsTests/chip.png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QIcon decoded = MRKitAdditions::imageWithData(file.readAll());
    EXPECT_EQ(UXKit::imageSize(decoded), QSizeF(20, 10));
    expectColour(render(decoded).pixelColor(15, 5), Qt::blue);
    // Bytes that cannot be decoded, empty data and a null raster each answer a null image.
    EXPECT_TRUE(MRKitAdditions::imageWithData(QByteArray("not an image")).isNull());
    EXPECT_TRUE(MRKitAdditions::imageWithData({}).isNull());
    EXPECT_TRUE(MRKitAdditions::imageWithCGImage(QImage()).isNull());

    EXPECT_EQ(MRKitAdditions::CGImage(chip).size(), QSize(20, 10));
    EXPECT_TRUE(MRKitAdditions::CGImage(QIcon()).isNull());
    EXPECT_EQ(MRKitAdditions::CIImage(chip).size(), QSize(20, 10));

    // A drawn image gains a bitmap of itself; a bitmap image is left as it is.
    QIcon drawn = filledImage({6, 3}, Qt::red);
    // Set before the bitmap is added, to show that the mask flag survives the change.
    drawn.setIsMask(true);
    EXPECT_FALSE(MRKitAdditions::hasBitmapRepresentation(drawn));
    MRKitAdditions::addBitmapRepresentation(drawn);
    EXPECT_TRUE(MRKitAdditions::hasBitmapRepresentation(drawn));
    EXPECT_TRUE(drawn.isMask());
    EXPECT_EQ(UXKit::imageSize(drawn), QSizeF(6, 3));
    expectColour(render(drawn).pixelColor(5, 2), Qt::red);
    QIcon bitmap = chip;
    EXPECT_TRUE(MRKitAdditions::hasBitmapRepresentation(bitmap));
    MRKitAdditions::addBitmapRepresentation(bitmap);
    // The copy shares its cacheKey with chip until one of them is changed, so equal keys prove
    // that the call left the icon untouched.
    EXPECT_EQ(bitmap.cacheKey(), chip.cacheKey());

    for (const char *name : {"", "trash", "Delete", "folder"})
        EXPECT_TRUE(MRKitAdditions::imageWithWorkspaceName(name).isNull()) << name;
}

// An outside reader (Python's imaging library) reads a written file: format, size and the
// pixels at (5, 5) and (35, 5) from the top.
QString readWithPIL(const QString &path)
{
    // If Python cannot be started both outputs are empty, and if the script fails its error text
    // is part of the answer. Either way the caller's comparison fails, in the second case with the
    // reason in view.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                        "rgba = im.convert('RGBA')\n"
                        "print(im.format, im.size[0], im.size[1], rgba.getpixel((5, 5)), rgba.getpixel((35, 5)))",
                  path});
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

TEST_F(ImageAdditions, WrittenFilesAreReadBackByAnOutsideReader)
{
    QTemporaryDir dir;
    const QIcon image = sampleImage();
    // Both pixels compared here are opaque, because GIF has no partial transparency. One table can
    // then expect the same values from all four formats.
    const struct {
        MRKitAdditions::BitmapImageFileType type;
        const char *file;
        const char *expected;
    } cases[] = {
        {MRKitAdditions::BitmapImageFileType::PNG, "map.png", "PNG 40 20 (255, 0, 0, 255) (255, 255, 255, 255)"},
        {MRKitAdditions::BitmapImageFileType::TIFF, "map.tiff", "TIFF 40 20 (255, 0, 0, 255) (255, 255, 255, 255)"},
        {MRKitAdditions::BitmapImageFileType::BMP, "map.bmp", "BMP 40 20 (255, 0, 0, 255) (255, 255, 255, 255)"},
        {MRKitAdditions::BitmapImageFileType::GIF, "map.gif", "GIF 40 20 (255, 0, 0, 255) (255, 255, 255, 255)"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.file);
        // A new error for each case: it must still be null after a successful write.
        platform::Error error;
        EXPECT_TRUE(MRKitAdditions::writeToURL(image, QUrl::fromLocalFile(path), c.type, &error)) << c.file;
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(readWithPIL(path), c.expected);
    }
    // The half-transparent blue keeps its alpha in the formats that have one.
    QProcess python;
    // Reads (25, 5), which lies in the blue half away from the white pixel. The script prints one
    // tuple for each path, in the order of the arguments.
    python.start("/usr/bin/python3", {"-c",
                                      "import sys\nfrom PIL import Image\n"
                                      "print(*(Image.open(p).convert('RGBA').getpixel((25, 5)) for p in sys.argv[1:]))",
                                      dir.filePath("map.png"), dir.filePath("map.tiff")});
    python.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "(0, 0, 255, 128) (0, 0, 255, 128)");

    const QString jpegPath = dir.filePath("map.jpg");
    ASSERT_TRUE(MRKitAdditions::writeToURL(image, QUrl::fromLocalFile(jpegPath), MRKitAdditions::BitmapImageFileType::JPEG));
    const QString jpeg = readWithPIL(jpegPath);
    // JPEG is lossy, so red may come back as 254 rather than 255. The prefix fixes format and size
    // exactly and leaves the last digit of red open.
    EXPECT_TRUE(jpeg.startsWith("JPEG 40 20 (25")) << jpeg.toStdString();

    // A picture with more colours than a GIF palette holds comes back close to the original.
    const QIcon photo = UXKit::imageWithSize(QSizeF(64, 64), [](UXGraphicsContext &context, const QRectF &rect) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::cyan);
        context.ctx()->fillRect(rect, gradient);
    });
    const QString gifPath = dir.filePath("photo.gif");
    ASSERT_TRUE(MRKitAdditions::writeToURL(photo, QUrl::fromLocalFile(gifPath), MRKitAdditions::BitmapImageFileType::GIF));
    const QImage original = render(photo);
    QImage readBack(gifPath);
    // A file that Qt cannot read gives a null image with an empty size, which stops the test
    // before any pixel is read.
    ASSERT_EQ(readBack.size(), QSize(64, 64));
    readBack = readBack.convertToFormat(QImage::Format_ARGB32);
    for (const QPoint point : {QPoint(0, 0), QPoint(31, 40), QPoint(63, 63)}) {
        const QColor a = original.pixelColor(point);
        const QColor b = readBack.pixelColor(point);
        // Each channel may be off by 30, since the gradient's colours have to be mapped to at most
        // 256 palette entries. The points are both ends of the gradient and one near its middle.
        EXPECT_NEAR(a.red(), b.red(), 30);
        EXPECT_NEAR(a.green(), b.green(), 30);
        EXPECT_NEAR(a.blue(), b.blue(), 30);
    }
}

// Noise in up to 255 colours fills the compression table many times over; the exact palette
// brings every pixel back unchanged. Pixels less than half opaque come back transparent.
TEST_F(ImageAdditions, LargeGIFsAndTIFFsComeBackPixelForPixel)
{
    QImage noise(300, 200, QImage::Format_ARGB32);
    // A fixed start value makes the noise the same on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits, as the generator needs.
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top eight bits are used because the low bits of such a generator repeat after
            // short periods. The remainder gives levels 0 to 199.
            const int level = int(state >> 24) % 200;
            // Levels below 10 become transparent and the other 190 each give their own colour, so
            // the palette needs at most 191 entries and fits a GIF. Level 50, for example, gives
            // (50, 205, 94), as 350 % 256 = 94.
            noise.setPixel(x, y, level < 10 ? qRgba(0, 0, 0, 0) : qRgb(level, 255 - level, (level * 7) % 256));
        }
    }
    QTemporaryDir dir;
    const QIcon image = MRKitAdditions::imageWithCGImage(noise);
    for (const auto &[type, file] : {std::pair{MRKitAdditions::BitmapImageFileType::GIF, "noise.gif"},
                                     std::pair{MRKitAdditions::BitmapImageFileType::TIFF, "noise.tiff"}}) {
        const QString path = dir.filePath(file);
        ASSERT_TRUE(MRKitAdditions::writeToURL(image, QUrl::fromLocalFile(path), type));
        QProcess python;
        python.start("/usr/bin/python3", {"-c",
                                          "import sys\nfrom PIL import Image\n"
                                          "im = Image.open(sys.argv[1]).convert('RGBA')\n"
                                          "sys.stdout.buffer.write(im.tobytes())",
                                          path});
        python.waitForFinished(30000);
        const QByteArray bytes = python.readAllStandardOutput();
        // 240000 bytes are expected. A failed script or an image of another size stops here,
        // before the loop indexes into the buffer.
        ASSERT_EQ(bytes.size(), 300 * 200 * 4) << file;
        int differing = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                // The pixel at x = 2, y = 1 starts at byte (1 * 300 + 2) * 4 = 1208.
                const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + (y * 300 + x) * 4;
                const QRgb wanted = noise.pixel(x, y);
                // For a transparent pixel only alpha counts, since its colour is not visible and
                // need not survive. An opaque pixel must match in all four bytes.
                const bool same = qAlpha(wanted) == 0 ? p[3] == 0
                                                      : p[0] == qRed(wanted) && p[1] == qGreen(wanted)
                                                            && p[2] == qBlue(wanted) && p[3] == 255;
                // Differences are counted, so that a broken encoder gives one failure with a
                // number instead of up to 60000 messages.
                differing += same ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << file;
    }
}

TEST_F(ImageAdditions, WritingFailuresAreAnsweredAndLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.png");
    {
        // The inner block closes the file, which flushes the old content to disk before the
        // failing writes are tried.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // A URL that is not a local file answers 518; a null image, the JPEG2000 type and a missing
    // folder each answer 512. The null image and JPEG2000 cases aim at the existing file, so they
    // would damage it if it were opened for writing too early.
    const struct {
        QIcon image;
        QUrl url;
        MRKitAdditions::BitmapImageFileType type;
        qint64 code;
    } cases[] = {
        {sampleImage(), QUrl("http://127.0.0.1/map.png"), MRKitAdditions::BitmapImageFileType::PNG, 518},
        {QIcon(), QUrl::fromLocalFile(path), MRKitAdditions::BitmapImageFileType::PNG, 512},
        {sampleImage(), QUrl::fromLocalFile(path), MRKitAdditions::BitmapImageFileType::JPEG2000, 512},
        {sampleImage(), QUrl::fromLocalFile(dir.filePath("no/such/folder/map.png")),
         MRKitAdditions::BitmapImageFileType::PNG, 512},
    };
    for (const auto &c : cases) {
        platform::Error error;
        EXPECT_FALSE(MRKitAdditions::writeToURL(c.image, c.url, c.type, &error)) << c.url.toString().toStdString();
        EXPECT_EQ(error.domain(), platform::Error::CocoaDomain);
        EXPECT_EQ(error.code(), c.code) << c.url.toString().toStdString();
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    }
    QFile kept(path);
    // Read only after all the cases have run, so one check covers every attempt on this path.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old content"));
    // The old file must be the only one listed, so a failed write may not leave a partial or
    // temporary file beside it. QDir::Files lists files only, not folders.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.png"});
}

} // namespace ImageAdditionsTests
