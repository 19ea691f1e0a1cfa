#pragma once

#include "Platform/MapKit/Annotation.h"
#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/MapType.h"
#include "Platform/MapKit/Overlay.h"
#include "Platform/MapKit/OverlayRenderer.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace platform {

class AnnotationView;
class GestureRecognizer;
class MapViewDelegate;
class UserLocation;

// An interactive map: a visible map rectangle shown in the widget's bounds, overlays drawn tile
// by tile through their renderers, annotation views over them, a compass, zoom buttons, a scale
// and the legal label. View coordinates are the widget's own, y down; "window" coordinates those
// of its top-level widget.
//
// Drawing: the view covers its bounds with 256-point tiles of zoom level round(log2 s) + 20 (s the
// zoom scale, view points per map point); for every overlay, in level and then in order, and
// every tile, its renderer is asked on a worker thread whether it can draw the tile and then to
// draw it into an image that the view keeps and shows. A renderer's setNeedsDisplayInMapRect
// (from any thread) has the tiles within drawn again; until the new image is there the view goes
// on showing the old one, or a magnified tile of a lower level, so the map never flashes empty.
// Without an overlay that replaces the map content, the base map of the map type is drawn first
// through the platform's base-map renderer, when one is installed (MapSnapshotter).
//
// Input the subclass does not take pans (drag), zooms (wheel, double click) and selects (click
// on an annotation view); a draggable annotation view is dragged by the annotation-drag
// recogniser. Main thread only.
class MapView : public QWidget
{
    Q_OBJECT
public:
    // Names under which the platform's own subviews are found (platformClassNameOfView).
    static inline const QString AnnotationContainerClassName = QStringLiteral("MKNewAnnotationContainerView");
    static inline const QString OverlayContainerClassName = QStringLiteral("MKOverlayContainerView");
    static inline const QString CompassClassName = QStringLiteral("MKCompassView");
    static inline const QString ZoomControlClassName = QStringLiteral("MKZoomControl");
    static inline const QString ScaleClassName = QStringLiteral("MKScaleView");
    static inline const QString LegalLabelClassName = QStringLiteral("MKAttributionLabel");
    static constexpr double TileSize = 256;
    // Seconds an animated change of the visible rectangle takes.
    static constexpr double RegionAnimationDuration = 0.25;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    // The platform class name a subview was registered under; empty for other widgets.
    static QString platformClassNameOfView(const QWidget *view);

    MapViewDelegate *delegate() const { return _delegate; }
    virtual void setDelegate(MapViewDelegate *delegate);

    MapType mapType() const { return _mapType; }
    virtual void setMapType(MapType mapType);

    // ---- The visible area ----

    MapRect visibleMapRect() const { return _visibleMapRect; }
    // Shows the rectangle as large as the bounds allow (null, empty or non-finite rectangles
    // are ignored); the visible rectangle takes the bounds' aspect.
    void setVisibleMapRect(const MapRect &mapRect, bool animated = false);
    // The same within the bounds less the padding.
    void setVisibleMapRect(const MapRect &mapRect, QMarginsF edgePadding, bool animated);
    // The visible rectangle that would show the rectangle within the bounds less the padding.
    MapRect mapRectThatFits(const MapRect &mapRect, QMarginsF edgePadding = {}) const;
    CoordinateRegion region() const;
    void setRegion(const CoordinateRegion &region, bool animated = false);
    LocationCoordinate2D centerCoordinate() const;
    void setCenterCoordinate(LocationCoordinate2D coordinate, bool animated = false);
    // View points per map point (bounds width ÷ visible width); 0 before the view has a size.
    double zoomScale() const;
    bool isAnimatingRegionChange() const { return !_regionAnimation.isNull(); }

    bool isZoomEnabled() const { return _zoomEnabled; }
    void setZoomEnabled(bool enabled) { _zoomEnabled = enabled; }
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool isPitchEnabled() const { return _pitchEnabled; }
    void setPitchEnabled(bool enabled) { _pitchEnabled = enabled; }
    bool isRotateEnabled() const { return _rotateEnabled; }
    void setRotateEnabled(bool enabled) { _rotateEnabled = enabled; }
    bool showsBuildings() const { return _showsBuildings; }
    void setShowsBuildings(bool shows) { _showsBuildings = shows; }
    bool showsPointsOfInterest() const { return _showsPointsOfInterest; }
    void setShowsPointsOfInterest(bool shows) { _showsPointsOfInterest = shows; }
    bool showsCompass() const;
    void setShowsCompass(bool shows);
    bool showsZoomControls() const;
    void setShowsZoomControls(bool shows);
    bool showsScale() const;
    void setShowsScale(bool shows);

    // ---- Conversions ----

    QPointF pointForMapPoint(MapPoint mapPoint) const;
    MapPoint mapPointForPoint(QPointF point) const;
    QRectF rectForMapRect(const MapRect &mapRect) const;
    MapRect mapRectForRect(const QRectF &rect) const;
    // Into and out of another widget's coordinates; null stands for the window.
    QPointF convertCoordinateToPoint(LocationCoordinate2D coordinate, const QWidget *toView) const;
    LocationCoordinate2D convertPointToCoordinate(QPointF point, const QWidget *fromView) const;
    QPointF convertPointToWindow(QPointF point) const;
    QPointF convertPointFromWindow(QPointF point) const;

    // ---- Overlays ----

    void addOverlay(const OverlayPtr &overlay, OverlayLevel level = OverlayLevel::AboveLabels);
    void addOverlays(const QList<OverlayPtr> &overlays, OverlayLevel level = OverlayLevel::AboveLabels);
    void insertOverlay(const OverlayPtr &overlay, qsizetype index, OverlayLevel level);
    void removeOverlay(const OverlayPtr &overlay);
    void removeOverlays(const QList<OverlayPtr> &overlays);
    // Swaps the places of two overlays of one level; indexes count within the level.
    void exchangeOverlayAtIndex(qsizetype index1, qsizetype index2, OverlayLevel level);
    void exchangeOverlay(const OverlayPtr &overlay1, const OverlayPtr &overlay2);
    // Every overlay, level 0 first, each level in its order.
    QList<OverlayPtr> overlays() const;
    QList<OverlayPtr> overlaysInLevel(OverlayLevel level) const;
    std::optional<OverlayLevel> levelOfOverlay(const Overlay *overlay) const;
    // The renderer the delegate gave for the overlay, or null.
    OverlayRendererPtr rendererForOverlay(const Overlay *overlay) const;
    OverlayRendererPtr rendererForOverlay(const OverlayPtr &overlay) const { return rendererForOverlay(overlay.get()); }

    // ---- Annotations ----

    // Every annotation, the user location included while it is shown.
    virtual QList<AnnotationPtr> annotations() const;
    virtual void addAnnotation(const AnnotationPtr &annotation);
    void addAnnotations(const QList<AnnotationPtr> &annotations);
    virtual void removeAnnotation(const AnnotationPtr &annotation);
    void removeAnnotations(const QList<AnnotationPtr> &annotations);
    AnnotationView *viewForAnnotation(const Annotation *annotation) const;
    AnnotationView *viewForAnnotation(const AnnotationPtr &annotation) const { return viewForAnnotation(annotation.get()); }
    AnnotationPtr annotationForView(const AnnotationView *view) const;
    QList<AnnotationPtr> selectedAnnotations() const;
    virtual void selectAnnotation(const AnnotationPtr &annotation, bool animated);
    virtual void deselectAnnotation(const AnnotationPtr &annotation, bool animated);
    // The topmost annotation view whose mark holds the point (view coordinates), or null.
    AnnotationView *annotationViewAtPoint(QPointF point) const;
    // Places the view at its annotation's coordinate.
    void layoutAnnotationView(AnnotationView *view);

    bool showsUserLocation() const { return _showsUserLocation; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<UserLocation> &userLocation() const { return _userLocation; }

    QWidget *annotationContainer() const { return _annotationContainer; }
    QWidget *overlayContainer() const { return _overlayContainer; }
    QWidget *compassView() const { return _compass; }
    QWidget *zoomControls() const { return _zoomControls; }
    QWidget *scaleView() const { return _scaleView; }
    QWidget *legalLabel() const { return _legalLabel; }
    const QList<GestureRecognizer *> &gestureRecognizers() const { return _gestureRecognizers; }

    // Pixels per view point of the screen the view is on.
    double contentScaleFactor() const;

    // Draws the base map and the overlays' tiles of the visible rectangle (the overlay
    // container's painting).
    void drawMapContent(QPainter &painter, const QRectF &dirtyRect);
    // Whether a tile in view still waits for its renderer.
    bool hasPendingTiles() const;

protected:
    // Told before and after the view enters or leaves a window (null: none).
    virtual void viewWillMoveToWindow(QWidget *window);
    virtual void viewDidMoveToWindow();
    QWidget *currentWindow() const { return _window.data(); }

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    // Zooms by the factor about the view point, as the wheel and the zoom buttons do.
    void zoomByFactor(double factor, QPointF anchor, bool animated);

private:
    struct Link;
    struct OverlayEntry;
    struct TileKey
    {
        std::uint64_t layer = 0;
        int z = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const TileKey &, const TileKey &) = default;
        friend size_t qHash(const TileKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.layer, key.z, key.x, key.y);
        }
    };
    struct TileEntry
    {
        QImage image;
        std::uint64_t generation = 0;
        std::uint64_t lastUsed = 0;
        bool pending = false;
        bool stale = false;
    };
    // The layers of one tile laid over each other, so that a frame draws one image per tile
    // however many overlays there are. Valid while its parts are the images it was made of.
    struct ComposedTile
    {
        QImage image;
        QList<qint64> parts;
        std::uint64_t lastUsed = 0;
    };

    void setVisibleMapRectNow(const MapRect &mapRect);
    void animateToVisibleMapRect(const MapRect &mapRect);
    void regionWillChange(bool animated);
    void regionDidChange(bool animated);
    void updateWindow();
    void layoutSubviews();
    void layoutAnnotationViews();
    void askForRenderer(OverlayEntry &entry);
    void forgetTilesOfLayer(std::uint64_t layer);
    void rendererNeedsDisplay(std::uint64_t layer, const MapRect &mapRect, double zoomScale);
    void scheduleTile(const TileKey &key, TileEntry &entry, const OverlayRendererPtr &renderer,
                      const MapRect &tileRect, double tileScale);
    void scheduleBaseTile(const TileKey &key, TileEntry &entry, const MapRect &tileRect);
    void tileDidDraw(const TileKey &key, std::uint64_t generation, bool drawn, const QImage &image);
    bool drawFallbackTile(QPainter &painter, const TileKey &key, const QRectF &target) const;
    void evictTiles();
    // The tile's layers (each with its image and opacity) laid over each other, on the map's
    // background or on nothing, made again only when one of the images changed.
    template<typename Parts>
    const QImage &composedTile(const TileKey &place, const Parts &parts, bool onBackground);
    void evictComposedTiles();
    static QRectF alignedTileRect(const QPainter &painter, const QRectF &target, const QImage &image);
    AnnotationView *makeViewForAnnotation(const AnnotationPtr &annotation);
    void handleAnnotationDrag(GestureRecognizer *recognizer);
    void setDragState(AnnotationView *view, int state);
    void setAnnotationViewSelected(const AnnotationPtr &annotation, bool selected, bool animated);
    bool anyOverlayReplacesMapContent() const;

    std::shared_ptr<Link> _link;
    MapViewDelegate *_delegate = nullptr;
    MapType _mapType = MapType::Standard;
    MapRect _visibleMapRect;
    bool _hasSize = false;
    QPointer<QVariantAnimation> _regionAnimation;
    bool _zoomEnabled = true;
    bool _scrollEnabled = true;
    bool _pitchEnabled = true;
    bool _rotateEnabled = true;
    bool _showsBuildings = true;
    bool _showsPointsOfInterest = true;
    bool _showsUserLocation = false;

    QList<std::shared_ptr<OverlayEntry>> _overlays;
    std::uint64_t _nextLayer = 1;
    QHash<TileKey, TileEntry> _tiles;
    // Keyed by the tile's place; the layer of the key is unused (0).
    QHash<TileKey, ComposedTile> _composedTiles;
    std::uint64_t _paintSerial = 0;

    struct AnnotationEntry
    {
        AnnotationPtr annotation;
        QPointer<AnnotationView> view;
    };
    QList<AnnotationEntry> _annotations;
    QList<AnnotationPtr> _selectedAnnotations;
    std::shared_ptr<UserLocation> _userLocation;

    QWidget *_overlayContainer = nullptr;
    QWidget *_annotationContainer = nullptr;
    QWidget *_compass = nullptr;
    QWidget *_zoomControls = nullptr;
    QWidget *_scaleView = nullptr;
    QWidget *_legalLabel = nullptr;
    QList<GestureRecognizer *> _gestureRecognizers;
    QPointer<QWidget> _window;

    // Panning and clicking.
    bool _mouseDown = false;
    bool _panning = false;
    QPointF _mouseDownPoint;
    QPointF _lastMousePoint;
    QPointF _dragGrabOffset;
};

} // namespace platform
