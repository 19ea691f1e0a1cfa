#pragma once

#include "HVDisposableObject.h"
#include "MenuItem+HVKitAdditions.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QAction;
class TNCollection;
class TNLandmark;

inline constexpr int TNLandmarkTypeCount = 11;
inline constexpr int TNLandmarkDisplayZoomLevelCount = 3;

// Turns the coded values of the track network into names, localized titles, image names,
// colours and menu items: landmark types and display zoom levels, activity (road-network) types,
// sport activity types, label colours, via-point network types and route collections. The names
// are also the exchange form of these values: via points, import items and the GPX dialect
// write and read them as given here.
//
// The tables are built once and never change, so look-ups may run on any thread; menu items and
// images are for the main thread and belong to the caller.
class TNValueTypesDisplay : public HVDisposableObject
{
public:
    static std::shared_ptr<TNValueTypesDisplay> sharedInstance();

    // ---- Menu items ----
    static QAction *menuItemWithIdentifier(const QString &identifier, const QString &title, const QVariant &representedValue);
    // The framework's image of the name, drawn inset by 1 on a 14 x 14 template canvas; a
    // missing image is reported and the item goes without.
    static QAction *menuItemWithTitle(const QString &title, const QString &imageName, const QVariant &representedValue);
    static QAction *menuItemWithTitle(const QString &title, const QIcon &image, const QIcon &hiliteImage,
                                      const QVariant &representedValue);

    // ---- Network types of via points ----
    // nil (reported) for a type without a name, such as the disposed marker 4.
    QString mappedStringForNetworkType(quint64 type) const;
    // 0 (reported) for a missing or unknown name.
    quint64 mappedNetworkTypeForString(const QString &name) const;

    // ---- Activity (road-network) types ----
    QList<QAction *> roadNetworkTypeMenuItems() const;
    QString localizedNameForActivityType(quint64 value) const;
    QString imageNameForActivityType(quint64 value, unsigned style) const;
    QString nameForRoadNetworkType(quint64 value) const;
    // 0 for an unknown name.
    quint64 roadNetworkTypeForString(const QString &name) const;
    QString stringForRoadNetworkTypeValue(const QVariant &number) const;
    QVariant roadNetworkTypeValueForString(const QString &name) const;

    // ---- Sport activity types ----
    QVariantList sportActivityTypes() const;
    // Every sport activity but 0 (other).
    QList<QAction *> sportActivityTypeMenuItems() const;
    QString stringForSportActivityTypeValue(const QVariant &number) const;
    QVariant sportActivityTypeValueForString(const QString &name) const;

    // ---- Label colours ----
    // The label colour the colour snaps to; invalid when that is none.
    QColor mappedLabelColorForColor(const QColor &color) const;
    QList<QAction *> colorMenuItems() const;
    QAction *menuItemWithTitle(const QString &title, unsigned labelColor) const;
    // A 24 x 11 swatch of the label colour outlined in white (highlighted) or dark grey.
    static QImage imageForMenuItemWithLabelColor(unsigned labelColor, bool hilite);

    // ---- Landmark types and display zoom levels ----
    QList<QAction *> landmarkTypeMenuItems() const;
    QString nameForLandmarkType(quint64 type) const;
    QString localizedNameForLandmarkType(quint64 type) const;
    QString imageNameForLandmarkType(quint64 type, unsigned style) const;
    // The first type of that exact name; 0 when none (or nil).
    quint64 landmarkTypeForString(const QString &name) const;
    QString stringForLandmarkTypeValue(const QVariant &number) const;
    QVariant landmarkTypeValueForString(const QString &name) const;
    // The map zoom level the landmark is shown from (a landmark without a level counts as street).
    int zoomLevelForLandmark(const TNLandmark &landmark) const;
    int zoomLevelForLandmarkDisplayZoomLevel(quint64 level) const;
    QList<QAction *> landmarkDisplayZoomLevelMenuItems() const;
    QString nameForLandmarkDisplayZoomLevelType(quint64 level) const;
    // The localisation of "zoom<Name>Level" (zoomStreetLevel for "street").
    QString localizedNameForLandmarkDisplayZoomLevelType(quint64 level) const;
    QString imageNameForLandmarkDisplayZoomLevelType(quint64 level, unsigned style) const;
    quint64 landmarkZoomLevelTypeForString(const QString &name) const;
    QString stringForLandmarkDisplayZoomLevelTypeValue(const QVariant &number) const;
    QVariant landmarkZoomLevelTypeValueForString(const QString &name) const;

    // ---- Collections ----
    // One item per collection, titled (or "untitled"), representing the collection and running the
    // block; nil for no collections.
    QList<QAction *> menuItemsForCollections(const QList<std::shared_ptr<TNCollection>> &collections,
                                             const HVMenuItemActionBlock &block) const;
    // The same; the items of the disabled collections are disabled and run nothing.
    QList<QAction *> menuItemsForCollections(const QList<std::shared_ptr<TNCollection>> &collections,
                                             const QList<std::shared_ptr<TNCollection>> &disabledCollections,
                                             const HVMenuItemActionBlock &block) const;
};
