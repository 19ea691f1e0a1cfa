/*
 * Translates the model's numeric types into names, localised titles and icons and back, and builds
 * the menu items that carry such a value. For network types, landmarks and zoom levels a name's
 * position in a constant list is its number; road networks, sports and colours are delegated to
 * other classes. The menu builders walk the values, fetch title and icon by number and attach the
 * value itself, so a handler can read it from the item. The ...ForString methods differ on unknown
 * names: some report them, others quietly answer 0.
 */
#include "TNValueTypesDisplay.h"

#include "HVColorValueType.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "Image+UXKit.h"
#include "SportActivityTools.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNRoadNetworkValueType.h"
#include "TNSportActivityValueType.h"
#include "TrackNetworkModelManager.h"

#include "Color+UXLabelColor.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QAction>
#include <QPainter>

#include <array>
#include <mutex>

namespace TNValueTypesDisplayFile {

const auto registration =
    platform::ClassRegistration<TNValueTypesDisplay, HVDisposableObject>(QStringLiteral("TNValueTypesDisplay"));

// A table whose size is wrong is a programming error; it is reported and used as it is.
void checkCount(const char *tableName, const char *countName, qsizetype count, int expected)
{
    if (count != expected)
        HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                         .arg(QLatin1String(tableName), QLatin1String(countName))
                         .arg(count)
                         .arg(expected));
}

// The position is the type number: "locality" is 0 and "geocache" 10. A new type therefore goes at
// the end, with TNLandmarkTypeCount raised; inserting one in between renumbers those after it. The
// names also serve as image names and as keys for the localised titles.
const QStringList &landmarkTypesToNames()
{
    static const QStringList names = [] {
        const QStringList list{QStringLiteral("locality"),    QStringLiteral("trailHead"), QStringLiteral("signpost"),
                               QStringLiteral("waterSource"), QStringLiteral("accommodation"),
                               QStringLiteral("camping"),     QStringLiteral("shelter"),   QStringLiteral("mountain"),
                               QStringLiteral("viewpoint"),   QStringLiteral("ruin"),      QStringLiteral("geocache")};
        checkCount("__landmarkTypesToNames.count", "TNLandmarkTypeCount", list.size(), TNLandmarkTypeCount);
        return list;
    }();
    return names;
}

// "street" is level 0, "overview" 1 and "country" 2. The map zoom levels and image names below are
// parallel lists and must keep this order.
const QStringList &zoomLevelTypesToNames()
{
    static const QStringList names = [] {
        const QStringList list{QStringLiteral("street"), QStringLiteral("overview"), QStringLiteral("country")};
        checkCount("__zoomLevelTypesToNames.count", "TNLandmarkDisplayZoomLevelCount", list.size(),
                   TNLandmarkDisplayZoomLevelCount);
        return list;
    }();
    return names;
}

// Indexed by display level: "street" gives 14, "overview" 12 and "country" 7.
const QList<int> &typesToZoomLevel()
{
    static const QList<int> levels = [] {
        const QList<int> list{14, 12, 7};
        checkCount("_typesToZoomLevel.count", "TNLandmarkDisplayZoomLevelCount", list.size(),
                   TNLandmarkDisplayZoomLevelCount);
        return list;
    }();
    return levels;
}

const QStringList &zoomLevelTypesToImageNames()
{
    static const QStringList names = [] {
        const QStringList list{QStringLiteral("signpost"), QStringLiteral("motorized"), QStringLiteral("globe")};
        checkCount("_typesToNames.count", "TNLandmarkDisplayZoomLevelCount", list.size(), TNLandmarkDisplayZoomLevelCount);
        return list;
    }();
    return names;
}

// Network types of via points; 4 marks a disposed via point and has no name.
const QStringList &networkTypesToNames()
{
    static const QStringList names{QStringLiteral("osm"), QStringLiteral("local"), QStringLiteral("freehand"),
                                   QStringLiteral("currentLocation")};
    return names;
}

// The menu lists the car after the motorbike.
constexpr std::array<quint64, 7> RoadNetworkMenuValues{1, 8, 16, 32, 64, 256, 128};

// The index is compared unsigned and converted only when it is in range, so even a huge number
// cannot turn into a negative position. Index 4 in the four network names gives a null string.
QString nameAt(const QStringList &names, quint64 index)
{
    return index < quint64(names.size()) ? names.at(qsizetype(index)) : QString();
}

// A null name, an unknown name and the first name all give 0, so callers that need to tell them
// apart must test the name beforehand, as the ...ValueForString methods do for null.
quint64 firstIndexOf(const QStringList &names, const QString &name)
{
    if (name.isNull())
        return 0;
    const qsizetype index = names.indexOf(name); // exact comparison: "Geocache" is no name
    return index < 0 ? 0 : quint64(index);
}

QString localized(const QString &key)
{
    return HVStringLocalizer::localize(key, static_cast<HVStringLocalizerDelegate *>(nullptr));
}

} // namespace TNValueTypesDisplayFile

using namespace TNValueTypesDisplayFile;

std::shared_ptr<TNValueTypesDisplay> TNValueTypesDisplay::sharedInstance()
{
    // Threads that arrive during the first call wait until `shared` is set; later calls only read
    // it.
    static std::once_flag once;
    static std::shared_ptr<TNValueTypesDisplay> shared;
    std::call_once(once, [] {
        // The tables are made with the instance so that a wrong one is reported at once.
        landmarkTypesToNames();
        zoomLevelTypesToNames();
        networkTypesToNames();
        shared = std::make_shared<TNValueTypesDisplay>();
    });
    return shared;
}

// ---- Menu items ----

QAction *TNValueTypesDisplay::menuItemWithIdentifier(const QString &identifier, const QString &title,
                                                     const QVariant &representedValue)
{
    QAction *item = HVKitAdditions::menuItemWithTitle(title, representedValue);
    HVKitAdditions::setIdentifier(item, identifier);
    return item;
}

QAction *TNValueTypesDisplay::menuItemWithTitle(const QString &title, const QString &imageName,
                                                const QVariant &representedValue)
{
    QAction *item = HVKitAdditions::menuItemWithTitle(title, representedValue);
    // The icon is looked up by name, and a name without an image leaves normalImage null, which is
    // reported below; the item is still returned, just without an icon.
    const QIcon image = UXKit::imageNamedInBundleWithClass<TNValueTypesDisplay>(imageName);
    QIcon normalImage;
    if (!image.isNull()) {
        // Drawn at both screen scales, so that the icon stays sharp on a high-density screen.
        for (const int scale : {1, 2}) {
            // The 12-point image sits in a 14-point canvas with a margin of one point. At scale 2
            // that is a 28 x 28 pixel canvas with the image at (2, 2), 24 pixels wide and high.
            QPixmap canvas(14 * scale, 14 * scale);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            image.paint(&painter, QRect(scale, scale, 12 * scale, 12 * scale));
            painter.end();
            // Set only after painting: a painter on a pixmap with ratio 2 scales its coordinates,
            // and the rectangle above is already in pixels. With the ratio set, both pixmaps
            // measure 14 x 14 points.
            canvas.setDevicePixelRatio(scale);
            normalImage.addPixmap(canvas);
        }
        // As a mask the icon contributes its shape, and it may be recoloured to suit the place
        // where it is shown.
        normalImage.setIsMask(true);
    }
    if (HVEnsureNotNil(normalImage))
        HVKitAdditions::setNormalImage(item, normalImage);
    return item;
}

QAction *TNValueTypesDisplay::menuItemWithTitle(const QString &title, const QIcon &image, const QIcon &hiliteImage,
                                                const QVariant &representedValue)
{
    QAction *item = HVKitAdditions::menuItemWithTitle(title, representedValue);
    HVKitAdditions::setNormalImage(item, image);
    HVKitAdditions::setHiliteImage(item, hiliteImage);
    return item;
}

// ---- Network types ----

QString TNValueTypesDisplay::mappedStringForNetworkType(quint64 type) const
{
    // Type 2 gives "freehand"; type 4 and above give null and are reported. Via points are
    // archived under these names, so renaming one affects the reading of existing archives.
    const QString resultValue = nameAt(networkTypesToNames(), type);
    HVEnsureNotNil(resultValue);
    return resultValue;
}

quint64 TNValueTypesDisplay::mappedNetworkTypeForString(const QString &name) const
{
    // Null and unknown names share the index -1.
    const qsizetype index = name.isNull() ? -1 : networkTypesToNames().indexOf(name);
    // The variant keeps "not found" apart from "osm", whose index is 0; a plain number could not.
    // A missing name is reported and then treated as "osm".
    const QVariant resultValue = index < 0 ? QVariant() : QVariant(quint64(index));
    if (!HVEnsureNotNil(resultValue))
        return 0;
    return resultValue.toULongLong();
}

// ---- Activity types ----

QList<QAction *> TNValueTypesDisplay::roadNetworkTypeMenuItems() const
{
    QList<QAction *> items;
    for (const quint64 value : RoadNetworkMenuValues)
        items << menuItemWithTitle(localizedNameForActivityType(value), imageNameForActivityType(value, 0),
                                   QVariant(value));
    return items;
}

QString TNValueTypesDisplay::localizedNameForActivityType(quint64 value) const
{
    // The name doubles as the key of the localised text.
    return localized(nameForRoadNetworkType(value));
}

QString TNValueTypesDisplay::imageNameForActivityType(quint64 value, unsigned style) const
{
    Q_UNUSED(style) // every style shows the same icon
    return TNRoadNetworkValueType::valueType()->imageNameForValue(QVariant(value));
}

QString TNValueTypesDisplay::nameForRoadNetworkType(quint64 value) const
{
    // Names come from TrackNetworkModelManager while icon names come from TNRoadNetworkValueType,
    // so a new road network type has to be known to both, and listed in RoadNetworkMenuValues to
    // appear in the menu.
    return TrackNetworkModelManager::roadNetworkTypeForActivityType(QVariant(value));
}

quint64 TNValueTypesDisplay::roadNetworkTypeForString(const QString &name) const
{
    const QVariant value = TrackNetworkModelManager::activityTypeForRoadNetworkType(name);
    // A name without a value is reported and answered with 0.
    if (!HVEnsureNotNil(value))
        return 0;
    return value.toULongLong();
}

QString TNValueTypesDisplay::stringForRoadNetworkTypeValue(const QVariant &number) const
{
    // Only a nil number returns early; the number 0 is looked up like any other.
    if (!number.isValid())
        return {};
    return nameForRoadNetworkType(number.toULongLong());
}

QVariant TNValueTypesDisplay::roadNetworkTypeValueForString(const QString &name) const
{
    // Null gives nil here, whereas an unknown name comes back as a valid 0 from
    // roadNetworkTypeForString.
    if (name.isNull())
        return {};
    return QVariant(roadNetworkTypeForString(name));
}

// ---- Sport activity types ----

QVariantList TNValueTypesDisplay::sportActivityTypes() const
{
    // Collected once and then shared: 15 values beginning with 12 (hiking) and ending with 0
    // (other).
    static const QVariantList types = [] {
        QVariantList list;
        TNSportActivityValueType::valueType()->enumerateValues([&list](const QVariant &value) { list << value; });
        return list;
    }();
    return types;
}

QList<QAction *> TNValueTypesDisplay::sportActivityTypeMenuItems() const
{
    QList<QAction *> items;
    for (const QVariant &value : sportActivityTypes()) {
        const unsigned kind = value.toUInt();
        // 0 is "other" and gets no menu item, so the menu has 14 entries, from hiking to driving.
        if (kind == 0)
            continue;
        items << menuItemWithTitle(SportActivityTools::localizedNameForSportKind(kind),
                                   SportActivityTools::nameForSportKind(kind), value);
    }
    return items;
}

QString TNValueTypesDisplay::stringForSportActivityTypeValue(const QVariant &number) const
{
    if (!number.isValid())
        return {};
    // Names are taken from SportActivityTools here, not from the table behind
    // TNSportActivityValueType, although the menu's values come from that table.
    return SportActivityTools::nameForSportKind(number.toUInt());
}

QVariant TNValueTypesDisplay::sportActivityTypeValueForString(const QString &name) const
{
    if (name.isNull())
        return {};
    // Stored as quint64, whereas the values listed by sportActivityTypes hold an int; read them by
    // conversion instead of relying on the stored type.
    return QVariant(quint64(SportActivityTools::sportTypeForName(name)));
}

// ---- Colours ----

QColor TNValueTypesDisplay::mappedLabelColorForColor(const QColor &color) const
{
    const auto valueType = HVColorValueType::valueType();
    const unsigned labelColor = valueType->labelColorForColor(color);
    // Label colour 0 means that no label fits, and the answer is an invalid colour. Otherwise the
    // result is the label's own colour, which can differ from the one passed in.
    if (labelColor == 0)
        return {};
    return valueType->colorForLabelColor(labelColor);
}

QList<QAction *> TNValueTypesDisplay::colorMenuItems() const
{
    QList<QAction *> items;
    const auto valueType = HVColorValueType::valueType();
    valueType->enumerateValues([&](const QVariant &value) {
        // Each value goes from its colour to the label colour number, which picks the overload
        // that draws the swatches.
        const QColor color = valueType->colorForValue(value).value<QColor>();
        items << menuItemWithTitle(valueType->localizedStringForValue(value), valueType->labelColorForColor(color));
    });
    return items;
}

QAction *TNValueTypesDisplay::menuItemWithTitle(const QString &title, unsigned labelColor) const
{
    const QColor color = HVColorValueType::valueType()->colorForLabelColor(labelColor);
    // The item carries the colour, not the label number. An invalid colour becomes a nil variant,
    // because a QVariant made from an invalid QColor would itself count as valid.
    return menuItemWithTitle(title, QIcon(QPixmap::fromImage(imageForMenuItemWithLabelColor(labelColor, false))),
                             QIcon(QPixmap::fromImage(imageForMenuItemWithLabelColor(labelColor, true))),
                             color.isValid() ? QVariant(color) : QVariant());
}

QImage TNValueTypesDisplay::imageForMenuItemWithLabelColor(unsigned labelColor, bool hilite)
{
    // Makes the 24 x 11 swatch of a colour item. Both states have the same fill and differ only in
    // the outline, white when highlighted and otherwise dark grey.
    QImage image(24, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The fill covers the whole image, so it has to come before the outline, which would be
    // painted over otherwise.
    painter.fillRect(QRectF(0, 0, 24, 11), UXLabelColor::labelColorNormalWithIndex(labelColor));
    // A line of width 1 on the pixel centres of the border: the outline covers exactly the
    // outermost pixels, as a stroke of the whole rectangle does at the screen's own scale.
    QPen pen(hilite ? QColor(Qt::white) : QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0));
    pen.setWidthF(1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, 23, 10));
    // Painting is ended explicitly so that no painter is active on the image when it is returned.
    painter.end();
    return image;
}

// ---- Landmark types ----

QList<QAction *> TNValueTypesDisplay::landmarkTypeMenuItems() const
{
    QList<QAction *> items;
    // One item for each type from 0 up to the count, in the order of the name list; each carries
    // its number as quint64.
    for (quint64 type = 0; type < quint64(TNLandmarkTypeCount); ++type)
        items << menuItemWithTitle(localizedNameForLandmarkType(type), imageNameForLandmarkType(type, 0), QVariant(type));
    return items;
}

QString TNValueTypesDisplay::nameForLandmarkType(quint64 type) const
{
    return nameAt(landmarkTypesToNames(), type);
}

QString TNValueTypesDisplay::localizedNameForLandmarkType(quint64 type) const
{
    return localized(nameForLandmarkType(type));
}

QString TNValueTypesDisplay::imageNameForLandmarkType(quint64 type, unsigned style) const
{
    Q_UNUSED(style) // every style shows the same image
    return nameForLandmarkType(type);
}

quint64 TNValueTypesDisplay::landmarkTypeForString(const QString &name) const
{
    // An unknown name gives 0, that is "locality", without a report; the comparison is
    // case-sensitive.
    return firstIndexOf(landmarkTypesToNames(), name);
}

QString TNValueTypesDisplay::stringForLandmarkTypeValue(const QVariant &number) const
{
    if (!number.isValid())
        return {};
    return nameForLandmarkType(number.toULongLong());
}

QVariant TNValueTypesDisplay::landmarkTypeValueForString(const QString &name) const
{
    // Null stays nil instead of becoming "locality", so a value that was not given remains
    // recognisable.
    if (name.isNull())
        return {};
    return QVariant(landmarkTypeForString(name));
}

int TNValueTypesDisplay::zoomLevelForLandmark(const TNLandmark &landmark) const
{
    // A landmark without a display level gives 0 by the conversion, which is "street" and so map
    // zoom 14.
    return zoomLevelForLandmarkDisplayZoomLevel(landmark.displayZoomLevel().toULongLong());
}

int TNValueTypesDisplay::zoomLevelForLandmarkDisplayZoomLevel(quint64 level) const
{
    const QList<int> &levels = typesToZoomLevel();
    // 0 is in no entry of the table and so marks an unknown level; level 3, for instance, gives 0.
    return level < quint64(levels.size()) ? levels.at(qsizetype(level)) : 0;
}

QList<QAction *> TNValueTypesDisplay::landmarkDisplayZoomLevelMenuItems() const
{
    QList<QAction *> items;
    for (quint64 level = 0; level < quint64(TNLandmarkDisplayZoomLevelCount); ++level)
        items << menuItemWithTitle(localizedNameForLandmarkDisplayZoomLevelType(level),
                                   imageNameForLandmarkDisplayZoomLevelType(level, 0), QVariant(level));
    return items;
}

QString TNValueTypesDisplay::nameForLandmarkDisplayZoomLevelType(quint64 level) const
{
    return nameAt(zoomLevelTypesToNames(), level);
}

QString TNValueTypesDisplay::localizedNameForLandmarkDisplayZoomLevelType(quint64 level) const
{
    const QString name = nameForLandmarkDisplayZoomLevelType(level);
    // Builds the text key from the name: "street" becomes "Street" and then "zoomStreetLevel". A
    // level without a name leaves the word empty and gives the key "zoomLevel".
    const QString word = name.left(1).toUpper() + name.mid(1).toLower();
    return localized(QStringLiteral("zoom%1Level").arg(word));
}

QString TNValueTypesDisplay::imageNameForLandmarkDisplayZoomLevelType(quint64 level, unsigned style) const
{
    Q_UNUSED(style) // every style shows the same image
    return nameAt(zoomLevelTypesToImageNames(), level);
}

quint64 TNValueTypesDisplay::landmarkZoomLevelTypeForString(const QString &name) const
{
    const QString &string = name;
    // A null name is reported and then still answered with 0, "street". An unknown name gives the
    // same 0 without a report.
    HVEnsureNotNil(string);
    return firstIndexOf(zoomLevelTypesToNames(), name);
}

QString TNValueTypesDisplay::stringForLandmarkDisplayZoomLevelTypeValue(const QVariant &number) const
{
    if (!number.isValid())
        return {};
    return nameForLandmarkDisplayZoomLevelType(number.toULongLong());
}

QVariant TNValueTypesDisplay::landmarkZoomLevelTypeValueForString(const QString &name) const
{
    // Returning here also keeps a null name away from the report in
    // landmarkZoomLevelTypeForString.
    if (name.isNull())
        return {};
    return QVariant(landmarkZoomLevelTypeForString(name));
}

// ---- Collections ----

QList<QAction *> TNValueTypesDisplay::menuItemsForCollections(const QList<std::shared_ptr<TNCollection>> &collections,
                                                              const HVMenuItemActionBlock &block) const
{
    // The empty list disables nothing, so each item gets the action block.
    return menuItemsForCollections(collections, {}, block);
}

QList<QAction *> TNValueTypesDisplay::menuItemsForCollections(
    const QList<std::shared_ptr<TNCollection>> &collections,
    const QList<std::shared_ptr<TNCollection>> &disabledCollections, const HVMenuItemActionBlock &block) const
{
    QList<QAction *> items;
    for (const auto &collection : collections) {
        QString title = collection->title();
        // Covers null and empty titles alike; a title of blanks is shown as it is.
        if (title.isEmpty())
            title = localized(QStringLiteral("untitled"));
        // The collection itself is the represented value, so the action can take it from the item
        // without searching by identifier or title. The list must hold no null entries, since each
        // one is dereferenced.
        QAction *item = menuItemWithIdentifier(collection->identifier(), title, platform::toVariant(collection));
        // Shared pointers are compared, so a collection is disabled only if the very same object
        // is listed, not another one with the same identifier. A disabled item gets no action
        // block either; enabling it later would not be enough to make it act.
        if (disabledCollections.contains(collection))
            item->setEnabled(false);
        else
            HVKitAdditions::setActionBlock(item, block);
        items << item;
    }
    return items;
}
