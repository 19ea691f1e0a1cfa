/*
 * Keeps one process-wide list of icon items, built from a fixed table, and turns icon numbers or
 * names into images. A name is first resolved to a number, the number to an item, and the item to
 * a cached or newly loaded image that carries its rendering mode. Lookups go through
 * imageCatalog(), which fills the list before handing it out. Failed lookups travel on as null
 * items or null images.
 */
#include "Image+MRImageTemplateNamedIcon.h"

#include "HVDebug.h"
#include "Image+UXKit.h"
#include "KOVImageTemplateItem.h"

#include "Platform/Foundation/Bundle.h"

#include <mutex>

namespace MRImageTemplateNamedIcon {

namespace {

// One row of the table below. A row's position becomes the icon's number, so rows must stay in
// step with MRImageTemplateIcon; a row inserted in the middle would renumber those after it.
struct CatalogEntry
{
    const char *identifier;
    const char *resourceName;
};

// In the order of the icons' numbers. The walking and bike icons are bitmaps found by name.
constexpr CatalogEntry catalogEntries[] = {
    {"MRImageTemplateCloudIcon", "Cloud.svg"},
    {"MRImageTemplateMapIcon", "Map.svg"},
    {"MRImageTemplateSortAscendingIcon", "SortAsc.svg"},
    {"MRImageTemplateSortDescendingIcon", "SortDesc.svg"},
    {"MRImageTemplateBookmarkIcon", "Bookmark.svg"},
    {"MRImageTemplateShareIcon", "Share.svg"},
    {"MRImageTemplateImportIcon", "Import.svg"},
    {"MRImageTemplateInfoIcon", "Info.svg"},
    {"MRImageTemplateHelpIcon", "Help.svg"},
    {"MRImageTemplateActionIcon", "Action.svg"},
    {"MRImageTemplateSyncIcon", "Sync.svg"},
    {"MRImageTemplateMessageIcon", "Message.svg"},
    {"MRImageTemplateNotesIcon", "Notes.svg"},
    {"MRImageTemplateMoreDotsIcon", "MoreDots.svg"},
    {"MRImageTemplateFlagIcon", "Flag.svg"},
    {"MRImageTemplateCircleIcon", "Circle.svg"},
    {"MRImageTemplateCirclePlusIcon", "CirclePlus.svg"},
    {"MRImageTemplateCircleRightIcon", "CircleRight.svg"},
    {"MRImageTemplateRoutesIcon", "RouteSign.svg"},
    {"MRImageTemplateTrailHeadIcon", "TrailHead.svg"},
    {"MRImageTemplateLocalityIcon", "LocalityIcon.svg"},
    {"MRImageTemplateAddIcon", "Add.svg"},
    {"MRImageTemplateRemoveIcon", "Remove.svg"},
    {"MRImageTemplateArrowsOutIcon", "ArrowsOut.svg"},
    {"MRImageTemplateWalkingIcon", "WalkingIcon"},
    {"MRImageTemplateHikingIcon", "HikingIcon.svg"},
    {"MRImageTemplateCarIcon", "CarIcon.svg"},
    {"MRImageTemplateBikeIcon", "BikeIcon"},
    {"MRImageTemplateGlobeIcon", "Globe.svg"},
    {"MRImageTemplateLocationIcon", "LocationIcon.svg"},
};

// imageIconNamed() chooses its route by this prefix alone. An identifier added to the table
// without it would be looked for among the application's images.
const QString templatePrefix = QStringLiteral("MRImageTemplate");

// Images are values, never null pointers: a null image is reported as a missing one.
#define MREnsureImage(image) (!(image).isNull() || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " #image " != nil"))

// The list is created on first use, which avoids depending on the order of static initialisation.
// It stays empty until ensureImageCatalog() has run, so readers should use imageCatalog().
QList<std::shared_ptr<KOVImageTemplateItem>> &catalog()
{
    static QList<std::shared_ptr<KOVImageTemplateItem>> items;
    return items;
}

// The icons are the kit's own resources.
const platform::Bundle *kitBundle()
{
    return &platform::Bundle::named(QStringLiteral("MRKit"));
}

} // namespace

void ensureImageCatalog()
{
    static std::once_flag once;
    // A second thread waits here until the list is full; later calls pass straight through, and
    // nothing in these functions changes the list again.
    std::call_once(once, [] {
        QList<std::shared_ptr<KOVImageTemplateItem>> &items = catalog();
        // Counts the rows from 0: "SortAsc.svg" in the third row gets 2, the value of
        // MRImageTemplateSortAscendingIcon.
        long index = 0;
        for (const CatalogEntry &entry : catalogEntries)
            items.append(std::make_shared<KOVImageTemplateItem>(index++, QString::fromLatin1(entry.identifier),
                                                                QString::fromLatin1(entry.resourceName)));
    });
}

const QList<std::shared_ptr<KOVImageTemplateItem>> &imageCatalog()
{
    ensureImageCatalog();
    return catalog();
}

std::shared_ptr<KOVImageTemplateItem> imageItemForTemplateName(long icon)
{
    // Compares the items' own numbers instead of indexing the list, so a number out of range,
    // MRImageTemplateNotFound included, simply matches nothing and gives null.
    for (const std::shared_ptr<KOVImageTemplateItem> &item : imageCatalog()) {
        if (item->index() == icon)
            return item;
    }
    return nullptr;
}

long iconForIconAsString(const QString &identifier)
{
    for (const std::shared_ptr<KOVImageTemplateItem> &item : imageCatalog()) {
        // The whole identifier must match, including upper and lower case.
        if (item->identifier() == identifier)
            return item->index();
    }
    return MRImageTemplateNotFound;
}

QString imageNameForTemplateName(long icon)
{
    const std::shared_ptr<KOVImageTemplateItem> item = imageItemForTemplateName(icon);
    if (!HVEnsureNotNil(item))
        return {};
    return item->resourceName();
}

long renderingModeForIcon(long icon)
{
    const std::shared_ptr<KOVImageTemplateItem> item = imageItemForTemplateName(icon);
    // Unlike imageNameForTemplateName(), a missing item is not reported here.
    return item ? item->renderingMode() : 0;
}

QIcon imageIcon(long icon, const QSizeF &canvasSize)
{
    const std::shared_ptr<KOVImageTemplateItem> item = imageItemForTemplateName(icon);
    if (!HVEnsureNotNil(item))
        return {};
    // The cache is asked with the caller's canvas size, before the correction scale is applied.
    // The store further down must use the same key, or the image would not be found again.
    QIcon image = item->cachedImageForCanvasSize(canvasSize);
    if (!image.isNull())
        return image;
    // Evens out the icon's drawn size: with a scale of 0.5, a canvas of 64×64 would load the image
    // for 32×32.
    const double scale = item->correctionScale();
    image = UXKit::imageNamed(item->resourceName(), kitBundle(),
                              QSizeF(canvasSize.width() * scale, canvasSize.height() * scale));
    // A missing resource comes back null, or as an empty image for a canvas that is not zero.
    if (UXKit::imageSize(image).isEmpty())
        image = QIcon();
    // A failed load leaves before the cache is written, so the next request tries the resource
    // again.
    if (!MREnsureImage(image))
        return {};
    // The mode is set before the image is cached, because a cache hit above is returned as it is.
    image = UXKit::imageWithRenderingMode(image, item->renderingMode());
    item->cacheImage(image, canvasSize);
    return image;
}

QIcon imageIcon(long icon)
{
    const std::shared_ptr<KOVImageTemplateItem> item = imageItemForTemplateName(icon);
    if (!HVEnsureNotNil(item))
        return {};
    // A vector icon takes the route through the per-size cache; a bitmap icon is asked for by name
    // on each call and does not touch the item's cache.
    QIcon image = item->isVectorImage() ? imageIcon(icon, QSizeF(64, 64))
                                        : UXKit::imageNamed(item->resourceName(), kitBundle());
    if (!MREnsureImage(image))
        return {};
    return UXKit::imageWithRenderingMode(image, item->renderingMode());
}

QIcon imageIconNamed(const QString &name, const QSizeF &canvasSize)
{
    // An unknown name with the prefix, such as "MRImageTemplateFoo", becomes
    // MRImageTemplateNotFound, which imageIcon() reports and answers with a null image; the
    // application's images are not tried.
    if (name.startsWith(templatePrefix))
        return imageIcon(iconForIconAsString(name), canvasSize);
    return UXKit::imageNamed(name, nullptr);
}

QIcon imageIconNamed(const QString &name)
{
    // "MRImageTemplateMapIcon" resolves to number 1 and so to "Map.svg".
    if (name.startsWith(templatePrefix))
        return imageIcon(iconForIconAsString(name));
    return UXKit::imageNamed(name, nullptr);
}

QIcon templateImageIcon(long icon)
{
    const QIcon image = imageIcon(icon);
    // The template mode replaces whatever mode the item gave the image.
    return image.isNull() ? QIcon() : UXKit::imageWithRenderingMode(image, 2);
}

QIcon templateImageIcon(long icon, const QSizeF &size)
{
    const QIcon image = imageIcon(icon);
    // The scaling starts from the image without a canvas size, so a vector icon is shrunk from its
    // 64×64 form and not drawn anew. The mode is set last, on the scaled image that is handed out.
    return image.isNull() ? QIcon() : UXKit::imageWithRenderingMode(UXKit::imageScaledToFitSize(image, size), 2);
}

} // namespace MRImageTemplateNamedIcon

#undef MREnsureImage
