#pragma once

#include <QString>
#include <QVariantMap>

#include <cmath>
#include <memory>
#include <optional>

class HVUserDefaultsObserver;
class MapView;

// What the map view is set to: the drawing scale, the map options the document stores under the
// view's identifier (snap to grid, brightness, the section labels' style) and the user defaults
// the map follows (the track network, the multiuse marks, the download quality). The view owns
// this object and hands it itself, which it redraws and reloads when a setting changes.
class MapViewSettings
{
public:
    explicit MapViewSettings(MapView &view)
        : _view(view)
    {
    }
    MapViewSettings(const MapViewSettings &) = delete;
    MapViewSettings &operator=(const MapViewSettings &) = delete;

    // Read per element by the painter and the hit testing, so kept inline.
    double scale() const { return _scale; }
    // sv(v) with zoom (v·√scale), lv(v) without (v·scale); v itself at scale 1. The painter asks
    // it for every element it draws, hence inline.
    double valueForScaleWithValue(double value, bool withZoom) const
    {
        if (_scale == 1.0)
            return value;
        return withZoom ? value * std::sqrt(_scale) : value * _scale;
    }
    void setScale(double scale) { _scale = scale; }
    bool mapsSnapToGrid() const { return _snapToGrid; }
    void setMapsSnapToGrid(bool snap) { _snapToGrid = snap; }
    double mapsBrightness() const { return _brightness; }
    void setMapsBrightness(double brightness) { _brightness = brightness; }
    unsigned long sectionLabelDisplayType() const { return _sectionLabelDisplayType; }
    // 5 advances the style cyclically (4 → 0); a change drops the label attributes and redraws.
    void setSectionLabelDisplayType(unsigned long type);
    bool useZoomToFitSelectedRoute() const { return _useZoomToFitSelectedRoute; }
    void setUseZoomToFitSelectedRoute(bool use) { _useZoomToFitSelectedRoute = use; }

    // "MRMapShowTracks".
    bool isTrackNetworkVisible() const;
    void setTrackNetworkVisible(bool visible);
    // At the view's creation; the first report comes at once.
    void observeUserDefaults();
    // Acts when the key differs from the last snapshot: reloads, takes a new snapshot, and drops
    // selection and highlight when the track network is now hidden.
    void updateFromUserDefaults(const QString &key);
    void unobserveUserDefaults();
    const std::optional<QVariantMap> &lastUserDefaults() const { return _lastUserDefaults; }
    void setLastUserDefaults(const std::optional<QVariantMap> &defaults) { _lastUserDefaults = defaults; }

    // Stored by the document under the view's identifier.
    QVariantMap settingsAsDictionary();
    void updateFromSettingsDictionary(const QVariantMap &settings);

private:
    MapView &_view;
    double _scale = 1.0;
    bool _snapToGrid = false;
    double _brightness = 0.5;
    unsigned long _sectionLabelDisplayType = 0;
    bool _useZoomToFitSelectedRoute = false;
    std::optional<QVariantMap> _lastUserDefaults;
    std::shared_ptr<HVUserDefaultsObserver> _userDefaultsObserver;
};
