/*
 * Draws small icons from known colours or test resources, runs them through the image functions,
 * paints the results into a QImage and reads single pixels back. Geometry is checked on plain
 * sizes first and then on drawn pixels. Icons are drawn with y growing upwards while QImage rows
 * count downwards, so a lower-left area is found at high row numbers. Drawing into a caller's
 * painter needs a current graphics context, which a scope sets up and which must end before the
 * painter does. Encoded data is judged by a separate Python process, so that test needs python3
 * with PIL installed.
 */
#include "HVAnimation.h"
#include "Image+HVKitAdditions.h"
#include "Image+UXKit.h"
#include "Color+UXLabelColor.h"

#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace {

// Holds the images the tests load by name: flag, mark, markTemplate, shape and vector. It returns
// a reference, so callers take its address where a bundle pointer is wanted.
const platform::Bundle &testBundle()
{
    return platform::Bundle::named(QStringLiteral("UXImageTests"));
}

// A drawn image of the size whose lower-left quarter (y upwards) is the colour; the rest is
// transparent.
QIcon quarterImage(const QSizeF &size, const QColor &colour)
{
    // The colour is captured by value, so the drawing code does not depend on this function's
    // parameter after it returns. For a 20 x 20 image it fills x 0 to 10 and y 0 to 10, which are
    // rows 10 to 19 of a QImage; hence the samples at (4, 15).
    return UXKit::imageWithSize(size, [colour](UXGraphicsContext &context, const QRectF &rect) {
        context.ctx()->fillRect(QRectF(0, 0, rect.width() / 2, rect.height() / 2), colour);
    });
}

QIcon filledImage(const QSizeF &size, const QColor &colour)
{
    return UXKit::imageWithSize(size, [colour](UXGraphicsContext &context, const QRectF &rect) {
        context.ctx()->fillRect(rect, colour);
    });
}

// The image painted at its own size (times the scale) over a background.
QImage render(const QIcon &image, const QColor &background = Qt::transparent, double scale = 1.0)
{
    // The target has size times scale pixels but keeps the logical size through its device pixel
    // ratio, so the icon is painted in unscaled coordinates. A 20 x 10 icon at scale 2 gives 40 x
    // 20 pixels, and since pixelColor counts real pixels, callers must scale their sample
    // positions themselves.
    const QSizeF size = UXKit::imageSize(image);
    QImage target((size * scale).toSize(), QImage::Format_ARGB32);
    target.setDevicePixelRatio(scale);
    target.fill(background);
    QPainter painter(&target);
    image.paint(&painter, QRect(QPoint(0, 0), size.toSize()));
    return target;
}

// The tolerance is in 8-bit steps and applies to each channel, alpha included, so blending may
// round differently without failing the test.
void expectColour(const QColor &seen, const QColor &wanted, int tolerance = 3)
{
    EXPECT_NEAR(seen.red(), wanted.red(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.green(), wanted.green(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.blue(), wanted.blue(), tolerance) << seen.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(seen.alpha(), wanted.alpha(), tolerance) << seen.name(QColor::HexArgb).toStdString();
}

TEST(ImageUXKit, FitTable)
{
    struct Case
    {
        QSizeF image, asked, result;
    };
    // The smaller of the two ratios wins and is capped at 1. For 10 x 30 into 20 x 20 the ratios
    // are 2 and 2/3, so the result is 6.67 x 20.
    const std::vector<Case> cases = {
        {{10, 10}, {20, 20}, {10, 10}}, // never enlarged
        {{40, 20}, {20, 20}, {20, 10}}, {{20, 40}, {20, 20}, {10, 20}},
        {{40, 20}, {0, 0}, {40, 20}},   // the zero size keeps the image's
        {{10, 30}, {20, 20}, {20.0 / 3.0, 20}}, {{30, 10}, {10, 100}, {10, 10.0 / 3.0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UXKit::sizeFittingImageOfSize(c.image, c.asked), c.result) << c.image.width() << "x" << c.image.height();
        // Only whole sizes are also tried on a real image; a result such as 20/3 wide is checked
        // as a calculation alone.
        if (c.result.toSize() == c.result) {
            EXPECT_EQ(UXKit::imageSize(UXKit::imageScaledToFitSize(filledImage(c.image, Qt::red), c.asked)), c.result);
        }
    }

    struct MaxCase
    {
        QSizeF image, limit, result;
    };
    // Here too the tighter side decides: 40 x 20 limited to 100 x 5 has ratios 2.5 and 0.25, which
    // gives 10 x 5.
    for (const MaxCase &c : std::vector<MaxCase>{{{40, 20}, {20, 20}, {20, 10}}, {{40, 20}, {100, 5}, {10, 5}},
                                                 {{40, 20}, {40, 20}, {40, 20}}})
        EXPECT_EQ(UXKit::sizeLimitingImageOfSize(c.image, c.limit), c.result);

    struct CanvasCase
    {
        QSizeF image, canvas, inset;
        QRectF drawn;
    };
    // Unlike the fit above, this one enlarges. The inset is the total for both sides: with (0, 10)
    // the 40 x 20 canvas leaves 40 x 10, the image stays 10 x 10 and is centred at (15, 5). In the
    // last row 20 x 10 halves to 10 x 5, centred at y = (40 - 5) / 2 = 17.5.
    for (const CanvasCase &c : std::vector<CanvasCase>{
             {{10, 10}, {40, 20}, {0, 0}, {10, 0, 20, 20}},  // enlarged and centred
             {{10, 10}, {40, 20}, {10, 0}, {10, 0, 20, 20}}, // the inset is taken once
             {{10, 10}, {40, 20}, {0, 10}, {15, 5, 10, 10}},
             {{20, 10}, {10, 40}, {0, 0}, {0, 17.5, 10, 5}}})
        EXPECT_EQ(UXKit::rectFittingImageOfSizeOnCanvas(c.image, c.canvas, c.inset), c.drawn);
}

TEST(ImageUXKit, CopiesThatChangeNothingAreTheImageItself)
{
    // Copies of a QIcon share their cache key, so equal keys show that the same image came back
    // without being drawn again. The reduced image must have another key.
    const QIcon image = filledImage({40, 20}, Qt::red);
    EXPECT_EQ(UXKit::imageWithAlpha(image, 1.0).cacheKey(), image.cacheKey());
    EXPECT_EQ(UXKit::imageWithMaxSize(image, {40, 40}).cacheKey(), image.cacheKey());
    const QIcon reduced = UXKit::imageWithMaxSize(image, {20, 20});
    EXPECT_NE(reduced.cacheKey(), image.cacheKey());
    EXPECT_EQ(UXKit::imageSize(reduced), QSizeF(20, 10));
    expectColour(render(reduced).pixelColor(10, 5), Qt::red);
}

TEST(ImageUXKit, BlendModesAndRenderingModes)
{
    // Modes 0, 3 and 5 blend over what is there; the other values tried, including the negative
    // one, fall back to plain replacement.
    for (int mode : {0, 3, 5})
        EXPECT_EQ(UXKit::blendModeToCompositingOperation(mode), QPainter::CompositionMode_SourceOver) << mode;
    for (int mode : {1, 2, 4, 6, 17, -1})
        EXPECT_EQ(UXKit::blendModeToCompositingOperation(mode), QPainter::CompositionMode_Source) << mode;

    const QIcon image = filledImage({4, 4}, Qt::red);
    // The mode shows in the icon's mask flag: 0 and 2 set it and 1 clears it. An unlisted mode
    // such as 7 must not clear the flag of an image that already has it.
    EXPECT_TRUE(UXKit::imageWithRenderingMode(image, 0).isMask());
    EXPECT_TRUE(UXKit::imageWithRenderingMode(image, 2).isMask());
    EXPECT_FALSE(UXKit::imageWithRenderingMode(UXKit::imageWithRenderingMode(image, 2), 1).isMask());
    EXPECT_TRUE(UXKit::imageWithRenderingMode(UXKit::imageWithRenderingMode(image, 2), 7).isMask());
    // Copies keep the template flag.
    EXPECT_TRUE(UXKit::imageScaledToFitSize(UXKit::imageWithRenderingMode(image, 2), {2, 2}).isMask());
}

// The tint colours the image's pixels only: what lies beneath it stays, at scale 1 and 2.
TEST(ImageUXKit, TintTable)
{
    struct Case
    {
        QColor tint;
        double alpha;
        QColor inside;
    };
    // The last row in numbers: red half tinted with blue is about (127, 0, 127), and that at half
    // strength over white gives (191, 127, 191). Tint and opacity thus both use the same alpha,
    // one after the other.
    const std::vector<Case> cases = {
        {Qt::blue, 1.0, Qt::blue},
        {QColor(), 1.0, Qt::red},                    // no colour: the image as it is
        {QColor(), 0.5, QColor(255, 127, 127)},      // half the image over white
        {Qt::blue, 0.5, QColor(191, 127, 191)},      // half tinted, at half over white
    };
    for (double scale : {1.0, 2.0}) {
        for (const Case &c : cases) {
            // The zero size keeps the image's own 20 x 20, so the sample positions hold for every
            // row and only need multiplying by the scale.
            const QIcon tinted = UXKit::imageWithSize(quarterImage({20, 20}, Qt::red), {0, 0}, c.tint, c.alpha);
            const QImage result = render(tinted, Qt::white, scale);
            expectColour(result.pixelColor(int(4 * scale), int(15 * scale)), c.inside, 4); // lower left
            expectColour(result.pixelColor(int(15 * scale), int(4 * scale)), Qt::white);    // beneath stays
            expectColour(result.pixelColor(int(15 * scale), int(15 * scale)), Qt::white);
        }
    }
}

TEST(ImageUXKit, SelectedDisabledAndGreyTints)
{
    const QIcon mark = UXKit::imageNamed("mark", &testBundle());
    const QIcon markTemplate = UXKit::imageNamed("markTemplate", &testBundle());
    ASSERT_FALSE(mark.isNull());
    ASSERT_TRUE(markTemplate.isMask());
    // The mask flag decides the result: a template takes label colour 1, while the same call on
    // the unflagged mark gives a dark green.
    expectColour(render(UXKit::imageWithSelectedTint(markTemplate)).pixelColor(4, 4),
                 UXLabelColor::labelColorNormalWithIndex(1));
    expectColour(render(UXKit::imageWithSelectedTint(mark)).pixelColor(4, 4), QColor(0, 100, 0));
    // The colour over the black mark, at the colour's own alpha.
    const QColor disabled = UXLabelColor::labelColorNormalWithIndex(0);
    const double a = disabled.alphaF();
    // Black adds nothing to the mix, so each channel is just the label colour times its alpha;
    // adding 0.5 before the cast rounds to the nearest step instead of cutting off.
    expectColour(render(UXKit::imageWithDisabledTint(markTemplate)).pixelColor(4, 4),
                 QColor(int(disabled.red() * a + 0.5), int(disabled.green() * a + 0.5), int(disabled.blue() * a + 0.5)));

    struct Case
    {
        double desaturation;
        int grey;
    };
    // Red weighs about 0.3 in a grey, so full desaturation gives 77. Lower values move that grey
    // towards white and not back to red: halfway is (77 + 255) / 2 = 166, and 0 gives 255.
    for (const Case &c : std::vector<Case>{{1.0, 77}, {0.5, 166}, {0.0, 255}}) {
        const QImage grey = render(UXKit::imageWithGrayscaleTint(quarterImage({20, 20}, Qt::red), c.desaturation));
        expectColour(grey.pixelColor(4, 15), QColor(c.grey, c.grey, c.grey), 2);
        EXPECT_EQ(grey.pixelColor(15, 4).alpha(), 0) << c.desaturation; // cut to the image's shape
    }
}

TEST(ImageUXKit, CanvasesCentreTheImage)
{
    // The 10 x 10 image is enlarged to 20 x 20 and covers x 10 to 30, so the red samples sit just
    // inside two opposite corners and the clear ones well outside on either side.
    const QImage canvas = render(UXKit::imageWithCanvasSize(filledImage({10, 10}, Qt::red), {40, 20}));
    EXPECT_EQ(canvas.size(), QSize(40, 20));
    expectColour(canvas.pixelColor(11, 1), Qt::red);
    expectColour(canvas.pixelColor(28, 18), Qt::red);
    EXPECT_LE(canvas.pixelColor(5, 10).alpha(), 1);
    EXPECT_LE(canvas.pixelColor(35, 10).alpha(), 1);

    // With this inset the image covers (15, 5) to (25, 15). The samples lie one pixel inside that
    // corner and one pixel outside it on each axis, so a shift of two pixels would be noticed.
    const QImage inset = render(UXKit::imageWithCanvasSize(filledImage({10, 10}, Qt::red), {40, 20}, {0, 10}));
    expectColour(inset.pixelColor(16, 6), Qt::red);
    EXPECT_EQ(inset.pixelColor(14, 6).alpha(), 0);
    EXPECT_EQ(inset.pixelColor(16, 4).alpha(), 0);
}

TEST(ImageUXKit, NamedImagesFromABundle)
{
    const platform::Bundle *bundle = &testBundle();
    // The extension may be given or left out. An unknown name gives a null icon, and so does a
    // null bundle, without a crash.
    const QIcon flag = UXKit::imageNamed("flag", bundle);
    EXPECT_EQ(UXKit::imageSize(flag), QSizeF(40, 20));
    EXPECT_FALSE(flag.isMask());
    EXPECT_EQ(UXKit::imageSize(UXKit::imageNamed("flag.png", bundle)), QSizeF(40, 20));
    EXPECT_TRUE(UXKit::imageNamed("missing", bundle).isNull());
    EXPECT_TRUE(UXKit::imageNamed("missing", nullptr).isNull());
    EXPECT_EQ(UXKit::imageSize(HVKitAdditions::imageNamedFromBundle("flag", bundle)), QSizeF(40, 20));

    // Vector images draw upright at their declared size.
    const QIcon shape = UXKit::imageNamed("shape", bundle);
    EXPECT_EQ(UXKit::imageSize(shape), QSizeF(20, 10));
    // At scale 2 the 20 x 10 shape covers 40 x 20 pixels: row 2 lies in its red upper half and row
    // 16 in its clear lower half, so an upside-down drawing would fail both checks.
    const QImage drawn = render(shape, Qt::transparent, 2.0);
    expectColour(drawn.pixelColor(10, 2), Qt::red);
    EXPECT_EQ(drawn.pixelColor(10, 16).alpha(), 0);

    // At a size: fitted, centred on a canvas of the fitted size; a zero size keeps the image.
    EXPECT_EQ(UXKit::imageSize(UXKit::imageNamed("flag", bundle, {20, 20})), QSizeF(20, 10));
    EXPECT_EQ(UXKit::imageSize(UXKit::imageNamed("flag", bundle, {0, 0})), QSizeF(40, 20));
    const QImage small = render(UXKit::imageNamed("flag", bundle, {20, 20}));
    expectColour(small.pixelColor(2, 5), Qt::red);
    expectColour(small.pixelColor(17, 5), Qt::blue);
    EXPECT_TRUE(UXKit::imageNamed("missing", bundle, {0, 0}).isNull());
    // A missing image behaves differently once a real size is asked for: the result is not null
    // but has size zero. Callers that ask for a size therefore can't rely on isNull to notice a
    // missing image.
    const QIcon empty = UXKit::imageNamed("missing", bundle, {10, 10});
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(UXKit::imageSize(empty), QSizeF(0, 0));
}

// A class of the test program itself, so looking up its bundle must end at the main bundle and not
// at a library's.
class TestOwnClass
{
public:
    virtual ~TestOwnClass() = default;
};

TEST(ImageUXKit, TheBundleOfAClassIsItsLibrarys)
{
    // The ASSERT has to come first because the name is read through this pointer. The second
    // lookup compares addresses, so it asks for the main bundle object itself and not an equal
    // one.
    const platform::Bundle *kit = UXKit::bundleForClass(typeid(HVAnimation));
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->name(), "HVKitCore");
    EXPECT_EQ(UXKit::bundleForClass(typeid(TestOwnClass)), &platform::Bundle::main());
    EXPECT_TRUE(UXKit::imageNamedInBundleWithClass<HVAnimation>("noSuchImage").isNull());
    EXPECT_TRUE(HVKitAdditions::imageNamedFromBundleWithClass("noSuchImage", typeid(HVAnimation)).isNull());
}

TEST(ImageUXKit, VectorResourcePaths)
{
    const platform::Bundle *bundle = &testBundle();
    // A name works with or without its extension, and an SVG is found where the name has no PDF. A
    // bitmap such as flag is not a vector resource, so it gives an empty path even when its
    // extension is spelled out.
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("vector", bundle), ":/UXImageTests/vector.pdf");
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("vector.pdf", bundle), ":/UXImageTests/vector.pdf");
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("shape", bundle), ":/UXImageTests/shape.svg");
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("flag.png", bundle), "");
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("flag", bundle), "");
    EXPECT_EQ(UXKit::pathForPDFResourceNamed("vector", nullptr), "");
}

// Drawn upright at its own size whether the context's y grows downwards or upwards.
TEST(ImageUXKit, DrawsCentredAndUprightInFlippedAndUnflippedContexts)
{
    // The shape is 20 x 10, so centred in 100 x 100 it covers x 40 to 60 and rows 45 to 55. Row 47
    // is in the red half, row 53 in the clear half, and columns 38 and 41 lie on either side of
    // the left edge.
    const QIcon shape = UXKit::imageNamed("shape", &testBundle()); // red upper half
    for (bool flipped : {true, false}) {
        QImage target(100, 100, QImage::Format_ARGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        if (!flipped) {
            painter.translate(0, 100);
            painter.scale(1, -1);
        }
        {
            // The flag must agree with the painter's transform, which is turned over only in the
            // unflipped case. The inner braces end the scope while the painter is still active,
            // before end() is called on it.
            const platform::GraphicsContext::Scope current({&painter, flipped, false});
            UXKit::drawCenteredInRect(shape, QRectF(0, 0, 100, 100));
        }
        painter.end();
        expectColour(target.pixelColor(50, 47), Qt::red);  // upper half of the image, on screen
        expectColour(target.pixelColor(50, 53), Qt::white); // lower half: transparent
        expectColour(target.pixelColor(38, 47), Qt::white); // outside, left
        expectColour(target.pixelColor(41, 47), Qt::red);
    }
}

TEST(ImageUXKit, DrawsTheWholeImageIntoTheRectangle)
{
    // A 10 x 10 bitmap, red with a blue upper right pixel, drawn into a wider and larger
    // rectangle: it is stretched to fill it, not kept at its own size or shape.
    QImage bitmap(10, 10, QImage::Format_ARGB32);
    bitmap.fill(Qt::red);
    // One blue pixel in a corner is enough to reveal mirroring in either direction. Stretched
    // eight times across and four times down, it covers x 82 to 90 and rows 10 to 14, so (86, 12)
    // is its middle; smoothing at its edges explains the wide tolerance there.
    bitmap.setPixelColor(9, 0, Qt::blue);
    const QIcon image(QPixmap::fromImage(bitmap));
    for (bool flipped : {true, false}) {
        QImage target(100, 60, QImage::Format_ARGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        if (!flipped) {
            painter.translate(0, 60);
            painter.scale(1, -1);
        }
        {
            const platform::GraphicsContext::Scope current({&painter, flipped, false});
            // The rectangle spans 10 to 50 of a height of 60, so it covers the same rows whichever
            // way y grows, and one set of samples serves both passes.
            UXKit::drawInRect(image, QRectF(10, 10, 80, 40), 0, 1.0);
        }
        painter.end();
        expectColour(target.pixelColor(11, 11), Qt::red, 10);
        expectColour(target.pixelColor(20, 48), Qt::red, 10);
        expectColour(target.pixelColor(86, 12), Qt::blue, 40); // upper right, upright
        expectColour(target.pixelColor(88, 47), Qt::red, 10);
        expectColour(target.pixelColor(9, 30), Qt::white);
        expectColour(target.pixelColor(91, 30), Qt::white);
    }
}

// An outside reader (Python's imaging library) reads what we write.
QString readWithPIL(const QByteArray &data, const QString &suffix)
{
    // The directory and the file in it are removed when this object goes out of scope, so Python
    // has to finish before the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("image." + suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(data);
    // Closing flushes the data to disk; without it Python could open a file that is still
    // incomplete.
    file.close();
    QProcess python;
    // Prints format, mode, size, resolution and two pixels on one line. The second pixel is at
    // (35, 5), so an image must be at least 36 wide and 6 high. The resolution is rounded because
    // PNG stores whole pixels per metre, so 72 dpi reads back as slightly more.
    python.start("/usr/bin/python3",
                 {"-c", "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                        "dpi = im.info.get('dpi', (0, 0))\n"
                        "print(im.format, im.mode, im.size[0], im.size[1], round(dpi[0]),\n"
                        "      im.convert('RGBA').getpixel((5, 5)), im.convert('RGBA').getpixel((35, 5)))",
                  path});
    // Waits at most 30 seconds. Standard error is added to the result, so a missing module or a
    // Python error makes the comparison fail and shows its cause in the message.
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

TEST(ImageUXKit, PNGAndJPEGDataAreReadBackByAnOutsideReader)
{
    const QIcon flag = UXKit::imageNamed("flag", &testBundle());
    EXPECT_EQ(readWithPIL(UXKit::dataWithPNGRepresentation(flag), "png"),
              "PNG RGBA 40 20 72 (255, 0, 0, 255) (0, 0, 255, 255)");

    // Transparency becomes white in JPEG; red on the left of the lower-left quarter image.
    const QIcon quarter = quarterImage({40, 20}, Qt::red);
    // JPEG changes colours slightly, so only the header values and the white pixel far from any
    // edge are compared, not the whole line as for PNG.
    const QString jpeg = readWithPIL(UXKit::dataWithJPEGRepresentationAndCompression(quarter, 0.9), "jpg");
    EXPECT_TRUE(jpeg.startsWith("JPEG RGB 40 20 72 ")) << jpeg.toStdString();
    EXPECT_TRUE(jpeg.endsWith("(255, 255, 255, 255)")) << jpeg.toStdString(); // upper right: white
    // A gradient gives the encoder detail to throw away, so that quality 0.1 yields clearly less
    // data than 1.0.
    const QIcon photo = UXKit::imageWithSize(QSizeF(64, 64), [](UXGraphicsContext &context, const QRectF &rect) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::darkGreen);
        context.ctx()->fillRect(rect, gradient);
    });
    EXPECT_LT(UXKit::dataWithJPEGRepresentationAndCompression(photo, 0.1).size(),
              UXKit::dataWithJPEGRepresentationAndCompression(photo, 1.0).size());
    // A null icon has nothing to encode and must give empty data.
    EXPECT_TRUE(UXKit::dataWithPNGRepresentation(QIcon()).isEmpty());
}

} // namespace
