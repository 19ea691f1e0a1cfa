#pragma once

#include "GeoImage.h"
#include "GeoUtils.h"
#include "HVResponderView.h"
#include "MapViewTilesServerNotificationObserver.h"

#include "Platform/AppKit/Animation.h"

#include <QColor>
#include <QLabel>
#include <QPointer>

#include <memory>
#include <optional>


class WMSService;

// The lowest of the map's three stacked views (then GeoView, then MapView). It owns the map's
// geographic frame: the grid that maps view points to geo points and back, the centre, the last
// point of interest (which survives zooming) and the zoom level. On that frame it keeps the five
// background tile layers, scrolls and zooms with one animation, and draws the tiles, the fading
// towards white and the legend strip with the scale bracket and the service's attribution.
//
// View numbers are y-up (origin at the bottom left), as the drawing code and the subclasses work
// with them; Qt's y-down positions are converted once, at mouse events and for the frames of the
// two label subviews. Zoom level z (0 closest … 11 widest) shows the Web-Mercator tiles of tile
// zoom 18 − z at 256 by 256 view points.
//
// The subclasses read and write the protected fields directly. Main thread only, like the tile
// pipeline it asks (MapViewTilesServer::sharedServer()); without an installed pipeline the view
// has no grid and draws only its fill.
class GeoBackgroundView : public HVResponderView,
                          public MapViewTilesServerNotificationObserver,
                          public platform::AnimationDelegate
{
    Q_OBJECT

public:
    // The map's user defaults, registered with these values by registerDefaults().
    static inline const QString MapDownloadQualityKey = QStringLiteral("MRMapDownloadQuality");
    static inline const QString MapShowContourQualityKey = QStringLiteral("MRMapShowContourQuality");
    static inline const QString MeasurementUnitsKey = QStringLiteral("MRMeasurementUnits");
    // Where a new map opens when neither the time zone's city nor a stored map location is
    // known: "longitude,latitude" in degrees. Its registered value is the settings resource's
    // (GeoServiceSettings).
    static inline const QString MapDefaultRegionKey = QStringLiteral("MRMapDefaultRegion");
    // The map location the geo view stores, "longitude,latitude[,altitude]".
    static inline const QString LastMapLocationKey = QStringLiteral("GeoViewLastLocation");
    // The delay of the full reload after the last frame change, in seconds.
    static constexpr double DeferredReloadDelay = 1.0;
    // The animation: 2 s, 12 frames a second, 25 evenly spaced marks.
    static constexpr double AnimationDuration = 2.0;
    static constexpr float AnimationFrameRate = 12.0f;
    static constexpr int AnimationProgressMarkCount = 25;
    // What centring on the user's location asks of the user-location service: metres, seconds.
    static constexpr double UserLocationAccuracy = 600;
    static constexpr double UserLocationTimeout = 20;

    explicit GeoBackgroundView(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates.
    explicit GeoBackgroundView(const QRectF &frame, QWidget *parent = nullptr);
    ~GeoBackgroundView() override;

    // Registers "MRMapDownloadQuality" MRMapDefaultSource (the keyless OpenStreetMap map),
    // "MRMapShowContourQuality" YES and the settings resource's default region with the standard
    // user defaults (a value the user stored wins); every view does so when it is made.
    static void registerDefaults();
    // The centre a new map opens at: the city of the system's time zone, else the last stored map
    // location, else the registered default region. Never the zero point, which is no place.
    static GeoPoint initialCenterGeoPoint();

    // ---- Life cycle ----

    // Makes the scale label and the attribution line.
    virtual void initSubViews();
    // Registers the view with the tile pipeline for its three update notifications. A view made
    // in code is registered by its owner calling this once it is set up.
    virtual void awakeFromNib();
    // Sent by the owner once the view has its frame and owner: loads the layers.
    void awake() override;
    // Unregisters from the pipeline, cancels and drops the animation, then the base's dispose.
    void dispose() override;
    // Sets the frame (parent coordinates, as Qt places widgets), then rebuilds the grid at once,
    // schedules the tile reload and cancels the animation.
    virtual void setFrame(const QRectF &frame);
    virtual void viewDidEndLiveResize();
    void setNeedsDisplayInRect(const CGRect &rect);

    // ---- Frame and transforms ----

    const GeoRect &displayGeoRect() const { return _displayGeoRect; }
    // With debugging enabled, corners whose x or y is NaN fail an assertion first.
    void setDisplayGeoRect(const GeoRect &geoRect);
    // Rebuilds the grid from one calibration tile of the pipeline around the centre.
    void updateDisplayGeoRect();
    GeoPoint geoPointForScreenPoint(CGPoint point) const;
    GeoRect geoRectForScreenRect(const CGRect &rect) const;
    CGPoint screenPointForGeoPoint(const GeoPoint &geoPoint) const;
    CGRect screenRectForGeoRect(const GeoRect &geoRect) const;
    // The bounds grown by twice their width and height on every side; the zero rect for bounds
    // without width or height.
    CGRect extendedBounds() const;
    GeoRect extendedBoundsGeoRect() const;
    // The zero rect while the grid is; else the bounds through the grid.
    virtual GeoRect boundsGeoRect() const;
    // The part of the view the user sees (y-up): the bounds, cut to the viewport of an enclosing
    // scroll area.
    CGRect visibleRect() const;
    virtual CGRect activeViewRect() const;
    GeoRect visibleGeoRect() const;
    // No while a PDF or an off-screen buffer is drawn; else what the current graphics context
    // says (yes outside a drawing).
    virtual bool isDrawingToScreen() const;
    // Re-projects the layers and the last point after a grid change.
    virtual void updateScreenCoordinates();
    // Shifts the grid, the centre and the layers by a view offset (content moves by it).
    // Virtual so that the map view moves its cached drawings with the content.
    virtual void updateScreenCoordinatesWithOffset(CGPoint offset);

    // ---- Centre, last point and zoom ----

    const GeoPoint &centerGeoPoint() const { return _centerGeoPoint; }
    virtual void setCenterGeoPoint(const GeoPoint &geoPoint);
    void updateCenterGeoPoint();
    // The stored point when it is valid; otherwise the centre, which it stores first.
    GeoPoint lastGeoPoint();
    virtual void setLastGeoPoint(const GeoPoint &geoPoint);
    void setLastPoint(CGPoint point);
    void updateLastGeoPointForGeoRect(const GeoRect &geoRect);

    long zoomLevel() const { return _zoomLevel; }
    // Clamps to 0 … 11 and stores; nothing else.
    void primitiveSetZoomLevel(long zoomLevel);
    virtual void setZoomLevel(long zoomLevel);
    void setZoomLevelCenterGeoPoint(long zoomLevel, const GeoPoint &centerGeoPoint);
    long zoomLevelForLowRes() const;
    // The closest level (0 … 19) at which the rect fits the active rect; 20 when none does.
    long zoomLevelForGeoRect(const GeoRect &geoRect);
    // Centres the map on the user's location when it becomes known.
    void setCenterOnUserLocation();

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    unsigned long mapLegendStyle() const { return _mapLegendStyle; }
    void setMapLegendStyle(unsigned long style) { _mapLegendStyle = style; }
    // Invalid: white.
    const QColor &backgroundColor() const override { return _mapBackgroundColor; }
    void setBackgroundColor(const QColor &color) override { _mapBackgroundColor = color; }
    double backgroundHilite() const { return _backgroundHilite; }
    void setBackgroundHilite(double hilite);
    const QColor &hudColor() const { return _hudColor; }
    bool isDrawingToBuffer() const { return _isDrawingToBuffer; }
    void setDrawingToBuffer(bool drawing) { _isDrawingToBuffer = drawing; }
    bool isDrawingToPDF() const { return _isDrawingToPDF; }
    // A printed map shows only tiles of its own level that arrived: neither the low-res layer
    // (tiles of a coarser level, magnified into the gaps) nor the placeholders of failed tiles,
    // which on paper would read as blurred or grey parts of the map. Where a tile is missing the
    // map's fill shows. The low-res layer is then neither asked for nor kept.
    bool showsOnlyOwnLevelTiles() const { return _showsOnlyOwnLevelTiles; }
    void setShowsOnlyOwnLevelTiles(bool only);

    // ---- Scrolling and animation ----

    bool inScrollAnimation() const { return _inScrollAnimation; }
    void initAnimation();
    void disposeAnimation();
    // Virtual so that the map view ends its track animations where the base ends its own.
    virtual void startAnimation(platform::Animation *animation);
    virtual void endAnimation(platform::Animation *animation);
    virtual void cancelAnimation();
    platform::Animation *scrollAndScaleAnimation() const { return _scrollAndScaleAnimation.get(); }
    void animateByPoint(CGPoint offset);
    void animateToGeoRect(const GeoRect &geoRect, unsigned long zoomLevel);
    // Offsets move the visible window over the map: the content moves by −offset.
    void scrollByPoint(CGPoint offset, bool animated);
    void scrollPointToVisible(CGPoint point, bool animated);
    void scrollGeoPointToVisible(const GeoPoint &geoPoint, bool animated);
    virtual void scrollToCenterGeoPoint(const GeoPoint &geoPoint, bool animated);
    void scrollGeoRectToVisible(const GeoRect &geoRect, bool animated);
    virtual void zoomToGeoRect(const GeoRect &geoRect, bool animated);

    // platform::AnimationDelegate
    void animationDidReachProgressMark(platform::Animation &animation, float progress) override;

    // ---- Layers ----

    using ImageLayer = std::optional<GeoImageSet>;
    const ImageLayer &lowresImages() const { return _lowresImages; }
    const ImageLayer &backgroundImages() const { return _backgroundImages; }
    const ImageLayer &contourImages() const { return _contourImages; }
    const ImageLayer &hillshadingImages() const { return _hillshadingImages; }
    const ImageLayer &overlayImages() const { return _overlayImages; }
    void setLowresImages(const ImageLayer &images) { setImages(&_lowresImages, images); }
    void setBackgroundImages(const ImageLayer &images) { setImages(&_backgroundImages, images); }
    void setContourImages(const ImageLayer &images) { setImages(&_contourImages, images); }
    void setHillshadingImages(const ImageLayer &images) { setImages(&_hillshadingImages, images); }
    void setOverlayImages(const ImageLayer &images) { setImages(&_overlayImages, images); }
    // Replaces the layer unless the new set holds the same images.
    void setImages(ImageLayer *field, const ImageLayer &newImages);

    ImageLayer imagesForSource(long source, long zoomLevel, bool withPlaceholders);
    virtual void updateBackgroundMap(bool force);
    void updateLowresImages(bool force);
    void updateBaseMaps(bool force);
    void updateContourMaps(bool force);
    void updateHillshadingMaps(bool force);
    void updateOverlayMaps(bool force);
    // The grid and the cached low-res tiles at once, the full reload a second after the last
    // call (at once with now); nothing during an animation or after dispose.
    void reloadBackgroundMap(bool now);
    void deferredReloadBackoundMap();
    virtual void reloadData();

    ImageLayer localCachedBackgroundMapsSynchronousForGeoRect(const GeoRect &geoRect, unsigned long zoomLevel);
    void reloadLocalCachedBackgroundMapsSynchronousForGeoRect(const GeoRect &geoRect);
    void reloadLocalCachedBackgroundMapsSynchronous();
    void reloadLocalCachedLowresMapsSynchronousForGeoRect(const GeoRect &geoRect);
    void reloadLocalCachedLowresMapsSynchronous();
    void reloadLocalCachedBackgroundMapsAndLowresMapsSynchronous();
    void reloadLocalCachedBackgroundMapsAndLowresMapsSynchronousForGeoRect(const GeoRect &geoRect);

    void reloadBackgoundMapsForAllZoomLevels();
    void deleteBackgoundMapsForAllZoomLevels();

    void consoldiateLowresImages();
    bool isGeoRectCoveredByCachedGeoImages(const GeoRect &geoRect);
    ImageLayer geoImagesWithinGeoRect(const GeoRect &geoRect, const ImageLayer &images);

    void updateScreenCoordinatesForGeoImages(const ImageLayer &images);
    void updateScreenCoordinatesWithOffsetForImages(CGPoint offset, const ImageLayer &images);

    // MapViewTilesServerNotificationObserver
    void updateAfterWaitingForImages(const platform::Notification &notification) override;
    void updateWhileWaitingForImages(const platform::Notification &notification) override;
    void updateAfterServiceBecameReady(const platform::Notification &notification) override;

    static bool shouldDisplayStreetOverlays();
    static bool shouldDisplayContourOverlays();
    static bool shouldDisplayHillshadingOverlays();

    void dbg_loadMapViewTilesForVisibleGeoRect();

    // The map view's update of its visible elements; nothing here.
    virtual void updateVisibleElements() {}

    // ---- Drawing ----

    void drawBackgroundMaps(const CGRect &dirtyRect);
    void drawMapImages(const ImageLayer &images, const CGRect &dirtyRect);
    // The legend: the scale bracket.
    void drawOverlaysRect(const CGRect &dirtyRect);
    virtual CGRect rectForScaleBracket() const;
    static double integralDistanceforScaleBracket(double distance);
    void drawScaleBracket(const CGRect &dirtyRect);
    // Renders the rect of the view as a one-page PDF (y-up rect in view coordinates).
    virtual QByteArray dataWithPDFInsideRect(const CGRect &rect);

    // ---- What the map tells of its tiles ----

    // Seconds a map without any tile of its level waits for them before it says they are loading.
    static constexpr double TilesLoadingMessageDelay = 1.0;
    // The line over the middle of the map that says its tiles are loading, or cannot be loaded
    // because their server cannot be reached; empty while it shows none. Views that are printed
    // or exported say nothing (setShowsTilesMessage).
    QString tilesMessage() const;
    void setShowsTilesMessage(bool shows);
    bool showsTilesMessage() const { return _showsTilesMessage; }
    QLabel *tilesMessageField() const { return _tilesMessageField; }

    QLabel *bracketScaleField() const { return _bracketScaleField; }
    QLabel *serviceInfoField() const { return _serviceInfoField; }
    // The y-up frame of a subview in this view.
    CGRect frameOfSubview(const QWidget *subview) const;
    void setFrameOfSubview(QWidget *subview, const CGRect &frame);

    // The y-up view point of a Qt widget position, and back.
    CGPoint viewPointFromWidgetPoint(const QPointF &point) const;
    QPointF widgetPointFromViewPoint(CGPoint point) const;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    // Any click first cancels the animation; a click in the attribution line opens the
    // service's terms of use. The event is not passed on.
    virtual void mouseDown(QMouseEvent *event);

    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The user works on the map now: a pending centring on the user's location stops moving it.
    void userDidTakeOverMap() { _userTookOverMap = true; }

    // Both corners are zero points: no grid, no rect.
    static bool isZeroGeoRect(const GeoRect &rect)
    {
        return HVIsZeroGeoPoint(rect.botLeft) && HVIsZeroGeoPoint(rect.topRight);
    }
    // What the frame change does after the frame is set.
    virtual void frameDidChange();
    // The best service at the centre and level (kind 6), or null.
    std::shared_ptr<WMSService> bestServiceAtCenter() const;
    // The deferred-reload task's signature: "<address>_deferredReloadBackoundMap".
    QString deferredReloadSignature() const;

    // ---- Fields, in the order the map's classes know them ----

    QString _identifier;
    unsigned long _mapLegendStyle = 0;
    unsigned long _updateDisplayGeoRectStack = 0;
    unsigned long _centerOnUserLocationStack = 0;
    // Set by the user's first press, wheel or key on the map after a centring on the user's
    // location began: a better fix that arrives later leaves the map where the user has it.
    bool _userTookOverMap = false;
    QColor _hudColor;
    ImageLayer _lowresImages;
    ImageLayer _backgroundImages;
    ImageLayer _contourImages;
    ImageLayer _hillshadingImages;
    ImageLayer _overlayImages;
    GeoRect _displayGeoRect = HVZeroGeoRect;
    GeoPoint _centerGeoPoint = HVZeroGeoPoint;
    GeoPoint _lastGeoPoint = HVZeroGeoPoint;
    long _zoomLevel = 9;
    QColor _mapBackgroundColor;
    double _backgroundHilite = 1.0;
    bool _isDrawingToPDF = false;
    bool _showsOnlyOwnLevelTiles = false;
    bool _isDrawingToBuffer = false;
    CGRect _visiblePDFRect = CGRectZero;
    bool _inScrollAnimation = false;
    std::unique_ptr<platform::Animation> _scrollAndScaleAnimation;
    GeoPoint _animationSourceCenter = HVZeroGeoPoint;
    CGPoint _animationLastScreenCenter = CGPointZero;
    GeoPoint _animationDestinationCenter = HVZeroGeoPoint;
    unsigned long _animationSourceZoomLevel = 0;
    unsigned long _animationDestinationZoomLevel = 0;
    QPointer<QLabel> _bracketScaleField;
    QPointer<QLabel> _serviceInfoField;

private:
    void setupBackgroundView();
    // Shows, words or hides the tiles message for the pipeline's state now.
    void updateTilesMessage();
    QString tilesMessageText();
    bool hasTilesOfOwnLevel() const;
    QString tilesMessageSignature() const;
    bool _showsTilesMessage = true;
    QPointer<QLabel> _tilesMessageField;
    // Since when the map has waited without any tile of its level; negative while it has some.
    double _waitingForTilesSince = -1;
    bool _registeredWithTilesServer = false;
    // Keeps track of whether the view still exists for the user-location callbacks.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
