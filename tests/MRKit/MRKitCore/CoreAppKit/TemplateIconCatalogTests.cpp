/*
 * Tests the catalogue of template icons from number and name through to drawn pixels. A number or
 * name leads to a shared catalogue item, the item names a resource, and the resource is drawn to
 * fit a canvas and cached in the item under the canvas size. Because the items live as long as the
 * catalogue, tests that change one put it back, and canvas sizes are chosen so that an earlier
 * cached image cannot answer. Other tests check the drawing by sampling alpha, the reports for
 * unknown icons, and the vector files in the source tree.
 */
#include "OutputCapture.h"
#include "Image+MRImageTemplateNamedIcon.h"
#include "Image+MRKitAdditions.h"
#include "Image+UXKit.h"
#include "KOVImageTemplateItem.h"

#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QImageReader>

namespace TemplateIconCatalogTests {

using namespace MRImageTemplateNamedIcon;

using outputcapture::capturedReports;

// The image at its own size, one pixel a point; rows from the top.
QImage render(const QIcon &image)
{
    // Converted to one fixed format, so that pixel reads do not depend on the format the image was
    // drawn in.
    return MRKitAdditions::CGImage(image).convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage &raster)
{
    int count = 0;
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            count += raster.pixelColor(x, y).alpha() > 128;
    return count;
}

QStringList kitVectorFiles()
{
    QStringList paths;
    // Searches the source folders, not the built resources, so a file is checked even if no icon
    // refers to it.
    for (const char *folder : {"MRKit/Resources", "MRKit/Artwork"}) {
        QDirIterator it(moraveltest::sourcePath(QString::fromLatin1(folder)), {QStringLiteral("*.svg")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
    }
    return paths;
}


TEST(TemplateIconCatalog, NamesAndNumbersOfTheThirtyIcons)
{
    // Asked before anything else touches the catalogue in this test.
    EXPECT_EQ(iconForIconAsString(QStringLiteral("MRImageTemplateInfoIcon")), 7);
    const auto &catalog = imageCatalog();
    ASSERT_EQ(catalog.size(), 30);
    for (int i = 0; i < catalog.size(); ++i) {
        // The number of an icon is also its position in the list, so inserting an item in the
        // middle would shift the numbers of those after it.
        EXPECT_EQ(catalog[i]->index(), i);
        EXPECT_TRUE(catalog[i]->identifier().startsWith(QLatin1String("MRImageTemplate")));
        EXPECT_EQ(iconForIconAsString(catalog[i]->identifier()), i);
        EXPECT_EQ(catalog[i]->correctionScale(), 1.0);
        EXPECT_EQ(catalog[i]->baselineOffset(), QPointF(0, 0));
        EXPECT_EQ(catalog[i]->renderingMode(), 0);
        // Only the walking and bike icons are bitmaps.
        EXPECT_EQ(catalog[i]->isVectorImage(), i != 24 && i != 27) << i;
    }
    // A sample from the list that ties constant, identifier and resource together. The names
    // differ in places, as with SortAscending and SortAsc.svg, so one cannot be derived from
    // another. The two bitmaps are named without an extension.
    const struct
    {
        long icon;
        const char *identifier;
        const char *resource;
    } samples[] = {
        {MRImageTemplateCloudIcon, "MRImageTemplateCloudIcon", "Cloud.svg"},
        {MRImageTemplateSortAscendingIcon, "MRImageTemplateSortAscendingIcon", "SortAsc.svg"},
        {MRImageTemplateRoutesIcon, "MRImageTemplateRoutesIcon", "RouteSign.svg"},
        {MRImageTemplateWalkingIcon, "MRImageTemplateWalkingIcon", "WalkingIcon"},
        {MRImageTemplateBikeIcon, "MRImageTemplateBikeIcon", "BikeIcon"},
        {MRImageTemplateLocationIcon, "MRImageTemplateLocationIcon", "LocationIcon.svg"},
    };
    for (const auto &sample : samples) {
        EXPECT_EQ(imageItemForTemplateName(sample.icon)->identifier(), QString::fromLatin1(sample.identifier));
        EXPECT_EQ(imageNameForTemplateName(sample.icon), QString::fromLatin1(sample.resource));
    }
}

TEST(TemplateIconCatalog, EveryIconDrawsATemplateShapeAtButtonSizes)
{
    for (long icon = 0; icon < 30; ++icon) {
        // None of these canvases is higher than it is wide, so the height limits the square
        // artwork: 22 × 16 gives 16 × 16. A tall canvas would need its width in the size check
        // below.
        for (const QSizeF canvas : {QSizeF(16, 16), QSizeF(22, 16), QSizeF(32, 32)}) {
            const QIcon image = imageIcon(icon, canvas);
            ASSERT_FALSE(image.isNull()) << icon;
            EXPECT_TRUE(image.isMask()) << icon;
            const QSizeF size = UXKit::imageSize(image);
            // Square artwork fitted into the canvas.
            EXPECT_EQ(size, QSizeF(canvas.height(), canvas.height())) << icon;
            const QImage raster = render(image);
            const int opaque = opaquePixels(raster);
            // A glyph: some ink, never a filled square.
            EXPECT_GT(opaque, raster.width() * raster.height() / 20) << icon << " at " << canvas.width();
            EXPECT_LT(opaque, raster.width() * raster.height() * 9 / 10) << icon;
        }
    }
}

TEST(TemplateIconCatalog, IconsAreDrawnUpright)
{
    // The bookmark ribbon is notched at its bottom, the flag's cloth hangs at the top of its pole.
    QImage bookmark = render(imageIcon(MRImageTemplateBookmarkIcon, {32, 32}));
    // Rows count from the top. A drawing turned upside down would put the notch at row 4 and the
    // ribbon at row 28, and both checks would fail.
    EXPECT_GT(bookmark.pixelColor(16, 4).alpha(), 200);
    EXPECT_LT(bookmark.pixelColor(16, 28).alpha(), 60);
    QImage flag = render(imageIcon(MRImageTemplateFlagIcon, {32, 32}));
    // The two points share a column to the right of the pole, so just the height of the cloth
    // decides.
    EXPECT_GT(flag.pixelColor(20, 8).alpha(), 200);
    EXPECT_LT(flag.pixelColor(20, 26).alpha(), 60);
    // A ring is hollow.
    QImage circle = render(imageIcon(MRImageTemplateCircleIcon, {32, 32}));
    EXPECT_EQ(circle.pixelColor(16, 16).alpha(), 0);
    EXPECT_GT(circle.pixelColor(16, 3).alpha(), 200);
}

TEST(TemplateIconCatalog, ImagesAreCachedPerCanvasWidthAndHeight)
{
    // Copies of a QIcon share their cache key and a newly made icon gets another, so equal keys
    // show that the stored image was returned and not an equal one drawn again.
    const QIcon first = imageIcon(MRImageTemplateInfoIcon, {16, 16});
    const QIcon second = imageIcon(MRImageTemplateInfoIcon, {16, 16});
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    // The artwork comes out as 16 × 16 on both canvases, yet the entries are separate because the
    // key is the canvas and not the drawn size.
    const QIcon taller = imageIcon(MRImageTemplateInfoIcon, {16, 17});
    EXPECT_NE(taller.cacheKey(), first.cacheKey());
    EXPECT_EQ(imageIcon(MRImageTemplateInfoIcon, {16, 17}).cacheKey(), taller.cacheKey());
    // 16 × 16 and 15 × 1016 once made one number of key; each size now gets its own image.
    const QIcon narrow = imageIcon(MRImageTemplateInfoIcon, {15, 1016});
    EXPECT_NE(narrow.cacheKey(), first.cacheKey());
    EXPECT_EQ(UXKit::imageSize(narrow), QSizeF(15, 15));
    EXPECT_EQ(UXKit::imageSize(imageIcon(MRImageTemplateInfoIcon, {16, 16})), QSizeF(16, 16));
    // Each icon keeps its own cache.
    EXPECT_NE(imageIcon(MRImageTemplateHelpIcon, {16, 16}).cacheKey(), first.cacheKey());

    // An item outside the catalogue, so its cache is certain to be empty at the start.
    KOVImageTemplateItem item;
    EXPECT_TRUE(item.cachedImageForCanvasSize({16, 16}).isNull());
    // The size and the empty drawing do not matter: the image serves as a recognisable key, and
    // the cache does not compare it with the canvas.
    const QIcon stored = UXKit::imageWithSize(QSizeF(4, 4), UXKit::ImageDrawingHandler());
    item.cacheImage(stored, {16, 16});
    EXPECT_EQ(item.cachedImageForCanvasSize({16, 16}).cacheKey(), stored.cacheKey());
    EXPECT_TRUE(item.cachedImageForCanvasSize({15, 1016}).isNull());
    // Sizes beyond 10000 are capped; their images are the same, the artwork is never enlarged.
    item.cacheImage(stored, {20000, 30000});
    EXPECT_EQ(item.cachedImageForCanvasSize({10000, 10000}).cacheKey(), stored.cacheKey());
}

TEST(TemplateIconCatalog, VectorIconsComeAt64PointsBitmapsAsTheirFilesAre)
{
    // Without a canvas the vector artwork keeps its own 64 points, while the bitmaps below keep
    // the 32 points of their files.
    const QIcon info = imageIcon(MRImageTemplateInfoIcon);
    EXPECT_EQ(UXKit::imageSize(info), QSizeF(64, 64));
    EXPECT_TRUE(info.isMask());
    const QIcon bike = imageIcon(MRImageTemplateBikeIcon);
    ASSERT_FALSE(bike.isNull());
    EXPECT_EQ(UXKit::imageSize(bike), QSizeF(32, 32));
    EXPECT_TRUE(bike.isMask());
    EXPECT_GT(opaquePixels(render(bike)), 50);
    EXPECT_EQ(UXKit::imageSize(imageIcon(MRImageTemplateWalkingIcon)), QSizeF(32, 32));

    // The smaller side decides again: 20 × 10 gives 10 × 10.
    const QIcon small = templateImageIcon(MRImageTemplateInfoIcon, {20, 10});
    EXPECT_EQ(UXKit::imageSize(small), QSizeF(10, 10));
    EXPECT_TRUE(small.isMask());
    EXPECT_TRUE(templateImageIcon(MRImageTemplateBikeIcon).isMask());
}

TEST(TemplateIconCatalog, NamesOfTheCatalogueAndOtherImageNames)
{
    const QIcon named = imageIconNamed(QStringLiteral("MRImageTemplateInfoIcon"), {16, 16});
    // Equal keys show that the name leads to the same item and the same cache as the number.
    EXPECT_EQ(named.cacheKey(), imageIcon(MRImageTemplateInfoIcon, {16, 16}).cacheKey());
    EXPECT_EQ(UXKit::imageSize(imageIconNamed(QStringLiteral("MRImageTemplateMapIcon"))), QSizeF(64, 64));

    // Other names are the application's images, whatever the canvas.
    platform::Bundle::setMainBundleName(QStringLiteral("ImageAdditionsTests"));
    // The canvas of 4 × 4 is ignored for such an image, which keeps its 20 × 10 points.
    const QIcon chip = imageIconNamed(QStringLiteral("chip"), {4, 4});
    EXPECT_EQ(UXKit::imageSize(chip), QSizeF(20, 10));
    EXPECT_EQ(UXKit::imageSize(imageIconNamed(QStringLiteral("chip"))), QSizeF(20, 10));
    EXPECT_TRUE(imageIconNamed(QStringLiteral("noSuchImage")).isNull());
    platform::Bundle::setMainBundleName({});
}

TEST(TemplateIconCatalog, UnknownIconsAreReportedAndGiveNoImage)
{
    // The not-found value is the largest long and not -1 or 0. Zero is a valid icon number, so
    // callers must compare with the constant.
    EXPECT_EQ(iconForIconAsString(QStringLiteral("MRImageTemplateNoSuchIcon")), std::numeric_limits<long>::max());
    EXPECT_EQ(iconForIconAsString(QString()), MRImageTemplateNotFound);
    // One past the last number, one below the first, and the not-found value itself, which a
    // caller may pass on unchecked.
    for (const long icon : {30L, -1L, MRImageTemplateNotFound}) {
        // Looking up the item and its rendering mode gives null and 0 for these numbers. The
        // functions that need the item report the failure as well.
        EXPECT_EQ(imageItemForTemplateName(icon), nullptr);
        EXPECT_EQ(renderingModeForIcon(icon), 0);
        QString reports = capturedReports([&] { EXPECT_TRUE(imageNameForTemplateName(icon).isNull()); });
        EXPECT_TRUE(reports.contains(QLatin1String("#ensure failed for item != nil"))) << qPrintable(reports);
        reports = capturedReports([&] {
            EXPECT_TRUE(imageIcon(icon).isNull());
            EXPECT_TRUE(imageIcon(icon, {16, 16}).isNull());
            EXPECT_TRUE(templateImageIcon(icon, {16, 16}).isNull());
        });
        // One report for each of the three calls, so a failure is neither swallowed nor reported
        // twice on its way through the helpers.
        EXPECT_EQ(reports.count(QLatin1String("#ensure failed for item != nil")), 3) << qPrintable(reports);
    }
    const QString reports = capturedReports(
        [] { EXPECT_TRUE(imageIconNamed(QStringLiteral("MRImageTemplateNoSuchIcon"), {16, 16}).isNull()); });
    EXPECT_TRUE(reports.contains(QLatin1String("#ensure failed for item != nil")));

    // An item whose resource is missing reports the image.
    const auto item = imageItemForTemplateName(MRImageTemplateCarIcon);
    const QString resource = item->resourceName();
    // The item is shared with the other tests, so the true resource name is kept and put back
    // straight after the call.
    item->setResourceName(QStringLiteral("NoSuchIcon.svg"));
    // No other test here asks for 21 × 21. With a size already in the cache, the image could be
    // returned without the resource being read.
    const QString missing = capturedReports([] { EXPECT_TRUE(imageIcon(MRImageTemplateCarIcon, {21, 21}).isNull()); });
    item->setResourceName(resource);
    EXPECT_TRUE(missing.contains(QLatin1String("#ensure failed for image != nil"))) << qPrintable(missing);
}

TEST(TemplateIconCatalog, CorrectionScaleSizesTheArtworkNotTheCacheKey)
{
    const auto item = imageItemForTemplateName(MRImageTemplateGlobeIcon);
    // Must be set before the first request for this canvas, because the scale takes effect when
    // the image is drawn and not when it is read from the cache.
    item->setCorrectionScale(0.5);
    const QIcon half = imageIcon(MRImageTemplateGlobeIcon, {30, 30});
    item->setCorrectionScale(1.0);
    EXPECT_EQ(UXKit::imageSize(half), QSizeF(15, 15));
    // Stored under the full canvas of 30 × 30, not under the drawn 15 × 15. The half-size image
    // stays there after the scale is back at 1, so another test should not ask for the globe at
    // this size.
    EXPECT_EQ(item->cachedImageForCanvasSize({30, 30}).cacheKey(), half.cacheKey());
}

TEST(TemplateIconCatalog, IconFilesAreWellFormedVectorFiles)
{
    const QStringList files = kitVectorFiles();
    // 28 icons, the menu arrow and the sources of the two bitmaps.
    ASSERT_GE(files.size(), 31);
    for (const QString &path : files) {
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), QSize(64, 64)) << qPrintable(path);
        EXPECT_FALSE(reader.read().isNull()) << qPrintable(path);
    }
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // The tool is optional. Skipping ends the test here, but the size and reading checks above
    // have already counted.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QProcess lint;
    // With --noout the tool prints no documents, just its complaints. All files go into one run,
    // so a single exit code covers them.
    lint.start(xmllint, QStringList{QStringLiteral("--noout")} + files);
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // Catches complaints that leave the exit code at 0. The message above is read just when its
    // check fails, so on success the error output is still unread here.
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}

TEST(TemplateIconCatalog, ActionMenuArrowIsAKitImage)
{
    const platform::Bundle &kit = platform::Bundle::named(QStringLiteral("MRKit"));
    // The kit's bundle is passed explicitly because the arrow is not a catalogue icon. The canvas
    // is wider than high, so the square artwork becomes 16 × 16.
    const QIcon arrow = UXKit::imageNamed(QStringLiteral("actionToolsMenuArrow"), &kit, {18, 16});
    ASSERT_FALSE(arrow.isNull());
    EXPECT_EQ(UXKit::imageSize(arrow), QSizeF(16, 16));
    // A small triangle in the bottom right corner, pointing down.
    const QImage raster = render(arrow);
    // Three points fix the place of the triangle: ink near the bottom right corner, none at the
    // top left, and none higher up in the same column.
    EXPECT_GT(raster.pixelColor(13, 13).alpha(), 150);
    EXPECT_EQ(raster.pixelColor(4, 4).alpha(), 0);
    EXPECT_EQ(raster.pixelColor(13, 6).alpha(), 0);
}

} // namespace TemplateIconCatalogTests
