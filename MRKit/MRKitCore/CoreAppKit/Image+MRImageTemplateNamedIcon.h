#pragma once

#include <QIcon>
#include <QList>
#include <QSizeF>
#include <QString>

#include <limits>
#include <memory>

class KOVImageTemplateItem;

// The kit's catalogue of 30 small monochrome icons for buttons, numbered as below and named by
// identifiers that begin with "MRImageTemplate" where a name is stored as text. Their images are
// made for a canvas size and cached per icon and size. Any other image name falls through to the
// named images of the application, so callers can mix catalogue icons and ordinary image names.
namespace MRImageTemplateNamedIcon {

enum MRImageTemplateIcon : long {
    MRImageTemplateCloudIcon = 0,
    MRImageTemplateMapIcon = 1,
    MRImageTemplateSortAscendingIcon = 2,
    MRImageTemplateSortDescendingIcon = 3,
    MRImageTemplateBookmarkIcon = 4,
    MRImageTemplateShareIcon = 5,
    MRImageTemplateImportIcon = 6,
    MRImageTemplateInfoIcon = 7,
    MRImageTemplateHelpIcon = 8,
    MRImageTemplateActionIcon = 9,
    MRImageTemplateSyncIcon = 10,
    MRImageTemplateMessageIcon = 11,
    MRImageTemplateNotesIcon = 12,
    MRImageTemplateMoreDotsIcon = 13,
    MRImageTemplateFlagIcon = 14,
    MRImageTemplateCircleIcon = 15,
    MRImageTemplateCirclePlusIcon = 16,
    MRImageTemplateCircleRightIcon = 17,
    MRImageTemplateRoutesIcon = 18,
    MRImageTemplateTrailHeadIcon = 19,
    MRImageTemplateLocalityIcon = 20,
    MRImageTemplateAddIcon = 21,
    MRImageTemplateRemoveIcon = 22,
    MRImageTemplateArrowsOutIcon = 23,
    MRImageTemplateWalkingIcon = 24,
    MRImageTemplateHikingIcon = 25,
    MRImageTemplateCarIcon = 26,
    MRImageTemplateBikeIcon = 27,
    MRImageTemplateGlobeIcon = 28,
    MRImageTemplateLocationIcon = 29,
};

// The answer of iconForIconAsString for a name the catalogue does not hold.
constexpr long MRImageTemplateNotFound = std::numeric_limits<long>::max();

// Builds the catalogue once per process; safe when two threads ask at once.
void ensureImageCatalog();
// Every item of the catalogue, in the order of their numbers.
const QList<std::shared_ptr<KOVImageTemplateItem>> &imageCatalog();
// The item of the number, or null.
std::shared_ptr<KOVImageTemplateItem> imageItemForTemplateName(long icon);
// The number of the icon of the identifier, or MRImageTemplateNotFound.
long iconForIconAsString(const QString &identifier);
// The icon's resource file name; a missing item is reported and answers a null string.
QString imageNameForTemplateName(long icon);
// The icon's rendering mode; 0 for a missing item.
long renderingModeForIcon(long icon);

// The icon scaled to fit the canvas (never enlarged beyond its own size), centred on a canvas of
// the fitted size, with the icon's rendering mode. The same image object is answered again for
// the same size while the icon's cache keeps it. A missing item or resource is reported and
// answers a null image.
QIcon imageIcon(long icon, const QSizeF &canvasSize);
// A vector icon at 64 × 64; a bitmap icon as its file is, found by name.
QIcon imageIcon(long icon);
// A name beginning with "MRImageTemplate" is a catalogue icon; any other name is the
// application's named image (the canvas size is then not used), or a null image.
QIcon imageIconNamed(const QString &name, const QSizeF &canvasSize);
QIcon imageIconNamed(const QString &name);
// imageIcon as a template image.
QIcon templateImageIcon(long icon);
// imageIcon scaled down to fit the size, as a template image.
QIcon templateImageIcon(long icon, const QSizeF &size);

} // namespace MRImageTemplateNamedIcon
