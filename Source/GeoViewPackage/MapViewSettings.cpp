/*
 * Holds the map view's options, and passes changes on to the view as redraws or reloads. Options
 * travel to and from a dictionary, while the track network's visibility lives in the user defaults
 * and is read from there each time. An observer reports changed defaults to
 * updateFromUserDefaults, which compares them with a snapshot before it reloads. Observation must
 * be started for those reports to arrive.
 */
#include "MapViewSettings.h"

#include "HVUserDefaultsObserver.h"
#include "MapView.h"
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QPointer>

void MapViewSettings::setSectionLabelDisplayType(unsigned long type)
{
    if (type == _sectionLabelDisplayType)
        return;
    // Style 2 becomes 3, and 4 wraps to 0. As 5 is replaced here, it is never stored itself.
    if (type == 5)
        type = _sectionLabelDisplayType >= 4 ? 0 : _sectionLabelDisplayType + 1;
    _sectionLabelDisplayType = type;
    _view.painter().forgetSectionLabelAttributes();
    // The labels are part of the section sketches, whose signatures do not name the label type:
    // kept, they would go on showing the old texts.
    _view.sketches().forgetSectionSketches();
    _view.painter().invalidateNetworkLayer();
    _view.setNeedsDisplay();
}

// ---- User defaults ----

bool MapViewSettings::isTrackNetworkVisible() const
{
    return platform::UserDefaults::standard().boolForKey(MapView::ShowTracksKey);
}

void MapViewSettings::setTrackNetworkVisible(bool visible)
{
    // Only the default is written; the reload follows from the observer, which watches this key.
    platform::UserDefaults::standard().setBool(visible, MapView::ShowTracksKey);
}

void MapViewSettings::observeUserDefaults()
{
    _userDefaultsObserver = HVUserDefaultsObserver::userDefaultsObserver();
    // The callback holds the view weakly, so a report that comes after the view is gone does
    // nothing.
    QPointer<MapView> weakView(&_view);
    _userDefaultsObserver->observeKeyPaths(
        {MapView::MarkMultiuseSegmentsKey, MapView::ShowTracksKey, MapView::MapDownloadQualityKey},
        HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
        [weakView](const platform::ObjectPtr &, const QString &keyPath, const QVariant &, const QVariant &) {
            if (weakView)
                weakView->settings().updateFromUserDefaults(keyPath);
        });
}

void MapViewSettings::unobserveUserDefaults()
{
    if (_userDefaultsObserver)
        _userDefaultsObserver->dispose();
    _userDefaultsObserver.reset();
}

void MapViewSettings::updateFromUserDefaults(const QString &key)
{
    // A report whose key matches the snapshot ends here, which spares a needless reload.
    if (!HVKitAdditions::hasChangesToDefaults(_lastUserDefaults, key))
        return;
    _view.painter().invalidateNetworkLayer();
    _view.reloadData();
    // The whole set of defaults is stored, not just this key, so later reports for other keys are
    // compared with the state as of this reload.
    setLastUserDefaults(platform::UserDefaults::standard().dictionaryRepresentation());
    // With the network hidden, a selection or highlight left behind would refer to elements the
    // user no longer sees.
    if (!isTrackNetworkVisible()) {
        _view.elementSelection().setSelectedWayPoint(nullptr);
        _view.elementSelection().setSelectedSection(nullptr);
        _view.elementSelection().setHiliteSection(nullptr);
        _view.elementSelection().setHiliteWayPoint(nullptr);
    }
}

// ---- Settings ----

QVariantMap MapViewSettings::settingsAsDictionary()
{
    QVariantMap settings;
    settings.insert(MapView::MapsSnapToGridKey, _snapToGrid);
    settings.insert(MapView::MapsBrightnessKey, _brightness);
    settings.insert(MapView::BackgroundHiliteKey, _view.backgroundHilite());
    // QVariant has no constructor for unsigned long, so the type is widened to one it supports.
    settings.insert(MapView::SectionLabelDisplayTypeKey, qulonglong(_sectionLabelDisplayType));
    settings.insert(MapView::LastGeoPointKey, MapView::locationTextOfGeoPoint(_view.lastGeoPoint()));
    settings.insert(MapView::LastZoomLevelKey, qlonglong(_view.zoomLevel()));
    return settings;
}

void MapViewSettings::updateFromSettingsDictionary(const QVariantMap &settings)
{
    // Snap to grid, brightness, highlight and label style fall back to defaults when their keys
    // are missing, so values from before do not survive. Centre and zoom level are left alone
    // instead.
    setMapsSnapToGrid(settings.value(MapView::MapsSnapToGridKey, false).toBool());
    // Stored as doubles, read back in single precision as the archive always did.
    setMapsBrightness(settings.contains(MapView::MapsBrightnessKey)
                          ? double(settings.value(MapView::MapsBrightnessKey).toFloat())
                          : 0.5);
    _view.setBackgroundHilite(settings.contains(MapView::BackgroundHiliteKey)
                                  ? double(settings.value(MapView::BackgroundHiliteKey).toFloat())
                                  : 1.0);
    // Going through the setter drops the cached label drawings when the style changes.
    setSectionLabelDisplayType(
        settings.contains(MapView::SectionLabelDisplayTypeKey)
            ? static_cast<unsigned long>(settings.value(MapView::SectionLabelDisplayTypeKey).toLongLong())
            : 0);
    if (settings.contains(MapView::LastGeoPointKey)) {
        // A text without two finite numbers in range is ignored: the centre stays.
        if (const auto point = MapView::geoPointOfLocationText(settings.value(MapView::LastGeoPointKey).toString()))
            _view.setCenterGeoPoint(*point);
    }
    if (settings.contains(MapView::LastZoomLevelKey))
        _view.setZoomLevel(long(settings.value(MapView::LastZoomLevelKey).toLongLong()));
}
