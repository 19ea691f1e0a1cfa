#pragma once

#include "GeoView.h"
#include "HUDSlider.h"
#include "HVShape.h"
#include "MapMarker.h"
#include "MapViewDeferredPress.h"
#include "MapViewElementBindings.h"
#include "MapViewElementSelection.h"
#include "MapViewEmptyMessage.h"
#include "MapViewKeyboard.h"
#include "MapViewMarkers.h"
#include "MapViewCursors.h"
#include "MapViewModeState.h"
#include "MapViewModeSwitch.h"
#include "MapViewPainter.h"
#include "MapViewPreviewRoute.h"
#include "MapViewRouteFollower.h"
#include "MapViewRouteImages.h"
#include "MapViewRouteSlider.h"
#include "MapViewScrollLock.h"
#include "MapViewSettings.h"
#include "MapViewSketches.h"
#include "MapViewStatusMessages.h"
#include "MapViewToolbar.h"
#include "MapViewTrackAnimations.h"
#include "MapViewVisibleElements.h"
#include "MapViewInteractionDelegate.h"
#include "MapViewModelMutationDelegate.h"
#include "MapViewTouch.h"
#include "MapViewUserDelegate.h"

#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"
#include "Platform/MapKit/MapGeometry.h"

#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QTransform>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class HVUndoManager;
class HVKeyValueCollectionObserver;
class MapMarker;
class MapViewEditor;
class MRModelController;
class MRRoute;
class MRRouteController;
class MRSection;
class MRTrackPoint;
class MRWayPoint;

// The interactive editor of a document's route network, the top of the map's three stacked
// views (GeoBackgroundView, GeoView, MapView). It draws the way points and sections over the
// background map, lets the user select, place, move and delete them under interaction modes,
// shows markers for side panels, follows the selected route and its route slider and renders
// route and check-point images.
//
// The document gives it a model controller, binds its way-point and section array controllers
// under "wayPoints" and "sections" and the active track under "hiliteTrack",
// "routeSliderTrack" and "routeSliderProgress", is its user delegate and model-mutation delegate
// and stores its settings dictionary under the view's identifier. View numbers are y-up like the
// base classes'. Main thread only.
//
// The view itself keeps the model binding, the life cycle, drawing (drawRect), hit testing,
// scrolling to elements and the visible area, spread over this file's sources: the core, the
// drawing, hit-testing, editing, scrolling, visible-area, route-slider and export files. What a
// press, a drag, a move, a release, a change of the modifier keys, Delete and the cursor do in
// each interaction mode is in a class per mode (MapViewMode and its subclasses), to which the
// view hands those events; the edits the modes make to the network (moving elements, joining
// sections, drops and links) are a MapViewEditor's, which the view owns and the modes share.
//
// The parts of the view that hold state of their own are objects it owns, each handed the view
// and each reached through one accessor: the settings with the user defaults the map follows
// (MapViewSettings), the bound way points and sections with their observation
// (MapViewElementBindings), the way points and sections shown (MapViewVisibleElements), the
// selection and the highlight (MapViewElementSelection), the modes in effect (MapViewModeState)
// and their switching (MapViewModeSwitch), the preview route (MapViewPreviewRoute), the route
// slider (MapViewRouteSlider), the markers (MapViewMarkers), the recorded sketches
// (MapViewSketches), the route and check-point images (MapViewRouteImages), the painting of each
// layer (MapViewPainter, called from drawRect in the order the view decides), the track
// animations (MapViewTrackAnimations), the bottom toolbar (MapViewToolbar), and the smaller parts
// of the pointer and keyboard handling declared beside them.
class MapView : public GeoView, public platform::UserInterfaceValidations
{
    Q_OBJECT

public:
    // Interaction modes; any other value is stored as it is and highlights nothing.
    enum InteractionMode : unsigned long {
        MVStaticMode = 0,
        MVSelectionMode = 1,
        MVScrollMode = 2,
        MVZoomMode = 3,
        MVPlaceWaypointsMode = 4,
        MVLayoutSectionMode = 5,
        MVLayoutRouteMode = 6,
        MVDelegateMode = 7,
    };

    // Observation contexts of the bound containers and the view's own bindings.
    static constexpr int WayPointsContext = 3020;
    static constexpr int WayPointSelectionContext = 3021;
    static constexpr int SelectedWayPointPositionContext = 3022;
    static constexpr int SectionsContext = 3030;
    static constexpr int SectionSelectionContext = 3031;
    static constexpr int HiliteTrackContext = 3061;
    static constexpr int RouteSliderTrackContext = 3070;
    static constexpr int RouteSliderProgressContext = 3071;

    static inline const QString WayPointsBinding = QStringLiteral("wayPoints");
    static inline const QString SectionsBinding = QStringLiteral("sections");
    static inline const QString HiliteTrackBinding = QStringLiteral("hiliteTrack");
    static inline const QString RouteSliderTrackBinding = QStringLiteral("routeSliderTrack");
    static inline const QString RouteSliderProgressBinding = QStringLiteral("routeSliderProgress");
    static inline const QString BitMapsSelectionIndexesBinding = QStringLiteral("bitMapsSelectionIndexes");

    static inline const QString DidChangeInteractionModeNotification =
        QStringLiteral("MapViewDidChangeInteractionMode");
    static inline const QString WayPointDoubleClickedNotification =
        QStringLiteral("MapViewWayPointDoubleClickedNotification");
    static inline const QString SectionDoubleClickedNotification =
        QStringLiteral("MapViewSectionDoubleClickedNotification");
    // The route document listens under these names for route changes announced by the map.
    static inline const QString RoutesChangedNotification = QStringLiteral("MapViewRoutesChangedNotification");
    static inline const QString RouteAddedNotification = QStringLiteral("MapViewRouteAddedNotification");
    // Posted when the measuring of a map rotation ends; the map settings pane listens for it.
    static inline const QString MeasureRotationDegreesDidFinishNotification =
        QStringLiteral("MapViewMeasureRotationDegreesDidFinishNotfification");

    // The identifiers of the document's map and of the diary's; the settings are stored under
    // the first.
    static inline const QString MainDocumentMapViewIdentifier = QStringLiteral("MainDocumentMapView");
    static inline const QString DiaryWindowMapViewIdentifier = QStringLiteral("DiaryWindowMapView");

    // User defaults of the view.
    static inline const QString ShowTracksKey = QStringLiteral("MRMapShowTracks");
    static inline const QString MarkMultiuseSegmentsKey = QStringLiteral("MRMapMarkMultiuseSegments");
    static inline const QString WayPointDefaultPerimeterKey = QStringLiteral("MRWayPointDefaultPerimeter");

    // Settings dictionary keys.
    static inline const QString MapsSnapToGridKey = QStringLiteral("mapsSnapToGrid");
    static inline const QString MapsBrightnessKey = QStringLiteral("mapsBrightness");
    static inline const QString BackgroundHiliteKey = QStringLiteral("backgroundHilite");
    static inline const QString SectionLabelDisplayTypeKey = QStringLiteral("sectionLabelDisplayType");
    static inline const QString LastGeoPointKey = QStringLiteral("lastGeoPoint");
    static inline const QString LastZoomLevelKey = QStringLiteral("lastZoomLevel");

    // The map view's own warning keys, localized by the user delegate.
    static inline const QString CanNotPlaceWayPointMessage = QStringLiteral("canNotPlaceWayPoint");
    static inline const QString CanNotPlaceWayPointWithoutSplitMessage =
        QStringLiteral("canNotPlaceWayPointWithoutSplit");
    static inline const QString CanNotSplitSectionMessage = QStringLiteral("canNotSplitSection");

    // The hit radius on screen, the drag threshold and the deferred mouse-down's delay.
    static constexpr double HitRadius = 10.0;
    static constexpr double DragThreshold = 10.0;
    static constexpr double DeferredMouseDownDelay = 0.5;
    static constexpr double ResetLockScrollDelay = 1.0;
    // Heights and insets of the bottom bars and the active area.
    static constexpr double ToolbarHeight = 57.0;
    static constexpr double ActiveVisibleInset = 4.0;
    static constexpr double ActiveViewInset = 40.0;

    explicit MapView(QWidget *parent = nullptr);
    // initWithFrame: the designated initializer (frame in the parent's coordinates).
    explicit MapView(const QRectF &frame, QWidget *parent = nullptr);
    ~MapView() override;

    // ==== Data model, model binding, settings and life cycle ====

    // Fits the view into its superview and creates the route slider.
    void awake() override;
    // Drops the preview-route observer, then the base's dispose, then the preview route.
    void dispose() override;
    QString description() const;

    // The map never lives in a scroll view.
    bool hasHorizontalScroller() const;
    bool hasVerticalScroller() const;
    QWidget *enclosingScrollView() const override { return nullptr; }

    const std::shared_ptr<MRModelController> &modelController() const { return _modelController; }
    void setModelController(const std::shared_ptr<MRModelController> &modelController);
    // Must answer showWarningStatusMessage (all delegates here do, the protocol requires it).
    // Held weakly: the document owns the view and outlives it.
    std::shared_ptr<MapViewUserDelegate> userDelegate() const { return _userDelegate.lock(); }
    void setUserDelegate(const std::shared_ptr<MapViewUserDelegate> &userDelegate) { _userDelegate = userDelegate; }
    // Not kept alive by the view.
    std::shared_ptr<MapViewModelMutationDelegate> modelMutationDelegate() const { return _modelMutationDelegate.lock(); }
    void setModelMutationDelegate(const std::shared_ptr<MapViewModelMutationDelegate> &delegate)
    {
        _modelMutationDelegate = delegate;
    }
    const std::shared_ptr<MRRouteController> &layoutRouteController() const { return _layoutRouteController; }
    // A second controller over a set one is a failed assertion; clearing it updates the
    // selected route.
    void setLayoutRouteController(const std::shared_ptr<MRRouteController> &controller);

    // The drawing scale, the stored map options and the user defaults the map follows.
    MapViewSettings &settings() { return _settings; }
    const MapViewSettings &settings() const { return _settings; }
    // The parts the view owns: the position along the followed track with its slider, the
    // side panels' markers, the recorded drawings and the rendered route images.
    MapViewRouteSlider &routeSlider() { return _routeSlider; }
    const MapViewRouteSlider &routeSlider() const { return _routeSlider; }
    MapViewMarkers &markers() { return _markers; }
    const MapViewMarkers &markers() const { return _markers; }
    MapViewSketches &sketches() { return _sketches; }
    const MapViewSketches &sketches() const { return _sketches; }
    MapViewRouteImages &routeImages() { return _routeImages; }
    // The painting of the layers the view's paint draws.
    MapViewPainter &painter() { return _painter; }
    const QPainterPath &moveBitmapGuides() const { return _moveBitmapGuides; }
    void setMoveBitmapGuides(const QPainterPath &guides) { _moveBitmapGuides = guides; }
    bool isHighlighted() const { return _highlighted; }
    // The map fills its whole bounds in every paint, so nothing behind it need be drawn.
    bool isOpaque() const { return true; }

    // The way points and sections the document binds, their containers and their observation;
    // the binding overrides below hand the two arrays to it.
    MapViewElementBindings &bindings() { return _bindings; }
    const MapViewElementBindings &bindings() const { return _bindings; }

    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options = std::nullopt) override;
    void unbind(const QString &binding) override;
    void *contextForBinding(const QString &binding) override;
    QMetaType valueClassForBinding(const QString &binding) const override;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // Map-kit style accessors.
    platform::CoordinateRegion region() const;
    platform::LocationCoordinate2D centerCoordinate() const;
    void setCenterCoordinate(const platform::LocationCoordinate2D &coordinate, bool animated);

    // The document's undo manager, which the model controller shares.
    std::shared_ptr<HVUndoManager> hvUndoManager() const;

    // ==== Interaction modes and cursors ====

    // The alternate mode when set, else the main one; the rest of the mode state is
    // modeState()'s.
    unsigned long interactionMode() const { return _modeState.interactionMode(); }
    // The modes in effect, the panel driving the map, the mode objects and the layout under way.
    MapViewModeState &modeState() { return _modeState; }
    const MapViewModeState &modeState() const { return _modeState; }
    // Asking the driving panel, closing the old mode and entering the new one.
    MapViewModeSwitch &modeSwitch() { return _modeSwitch; }
    // The open hand, the magnifier, and the current mode's cursor.
    MapViewCursors &cursors() { return _cursors; }
    virtual void flagsChanged(QKeyEvent *event);
    // The document cursor is shown again over the view (the base's cursor rects).
    virtual void cursorUpdate(QEvent *event);
    // The route figures, warnings and hints shown through the user delegate.
    MapViewStatusMessages &statusMessages() { return _statusMessages; }
    void cancelOperation(QObject *sender);

    // ==== Hit testing and selection ====

    // 10 points on screen, divided by the drawing scale.
    double hitRadius() const { return HitRadius / _settings.scale(); }
    std::shared_ptr<MRWayPoint> wayPointUnderScreenPoint(CGPoint point, double accuracy);
    std::shared_ptr<MRSection> sectionUnderScreenPoint(CGPoint point, double accuracy);
    bool isSectionUnderScreenPoint(const MRSection *section, CGPoint point) const;
    bool hasCoordinates() const;
    bool duringDragSelection() const override;
    // The selected way point and section and the highlight under the pointer.
    MapViewElementSelection &elementSelection() { return _elementSelection; }
    const MapViewElementSelection &elementSelection() const { return _elementSelection; }

    CGRect boundsForWayPoint(const MRWayPoint *wayPoint) const;
    CGRect boundsForSection(const std::shared_ptr<MRSection> &section) const;
    void setNeedsDisplayWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setNeedsDisplayWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints);
    void setNeedsDisplaySection(const std::shared_ptr<MRSection> &section);
    void setNeedsDisplaySections(const QList<std::shared_ptr<MRSection>> &sections);
    void setNeedsDisplayWayPointSurrounding(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setNeedsDisplayRoute(const std::shared_ptr<MRRoute> &route);
    void setNeedsDisplayGeoRect(const GeoRect &geoRect);

    // ==== Pointer and keyboard editing ====

    void mouseDown(QMouseEvent *event) override;
    void mouseDragged(QMouseEvent *event) override;
    void mouseUp(QMouseEvent *event) override;
    virtual void mouseMoved(QMouseEvent *event);
    // The press held back until a double click could have followed.
    MapViewDeferredPress &deferredPress() { return _deferredPress; }
    void trackForScroll(QInputEvent *event) override;
    // The mode letters, the space bar, Delete and Tab.
    MapViewKeyboard &keyboard() { return _keyboard; }
    // The press, drag and release as the modes read them: the view point of the last event, the
    // press's view and geographic points, and 2 for the press of a double click and its release.
    CGPoint currentPoint() const { return _currentPoint; }
    void setCurrentPoint(CGPoint point) { _currentPoint = point; }
    CGPoint mouseDownPoint() const { return _mouseDownPoint; }
    const GeoPoint &mouseDownGeoPoint() const { return _mouseDownGeoPoint; }
    int clickCount() const { return _clickCount; }
    // The edits the modes make to the network, and the drops and links the map takes.
    MapViewEditor &editor() const { return *_editor; }

    // Holds the map still while something else places it.
    MapViewScrollLock &scrollLock() { return _scrollLock; }
    void setCenterGeoPoint(const GeoPoint &geoPoint) override;
    void scrollToCenterGeoPoint(const GeoPoint &geoPoint, bool animated) override;

    void deleteSelection();
    // Whether deleteSelection would act: a selected way point or section, or a step of the
    // element or route being laid out.
    bool canDeleteSelection() const;
    void copy(QObject *sender) override;
    void paste(QObject *sender) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(QObject *item) override;
    void setFrameHilight(bool hilight);

    // Keeps the map on the selected route.
    MapViewRouteFollower &routeFollower() { return _routeFollower; }

    // ==== Scrolling and zooming to elements ====

    bool scrollRectToVisible(const CGRect &rect);
    void scrollRectToVisibleWithAnimation(const CGRect &rect, bool animated);
    void animatedScrollToRect(const CGRect &rect);
    bool viewRectFitsInView(const CGRect &rect) const;
    void scrollRouteToVisible(const std::shared_ptr<MRRoute> &route, bool animated);
    void scrollSectionToVisible(const std::shared_ptr<MRSection> &section, bool animated);
    void scrollSectionsToVisible(const QList<std::shared_ptr<MRSection>> &sections, bool animated);
    void scrollTrackPointToVisible(const MRTrackPoint *trackPoint);
    void zoomToFitRoute(const std::shared_ptr<MRRoute> &route, bool animated);

    // ==== Visible area, bottom bars and empty-document message ====

    // The bar a side panel installs along the bottom.
    MapViewToolbar &toolbar() { return _toolbar; }
    const MapViewToolbar &toolbar() const { return _toolbar; }
    // Above the toolbar when there is one.
    CGRect rectForScaleBracket() const override;
    CGRect activeVisibleRect() const;
    CGRect activeViewRect() const override;
    MapViewEmptyMessage &emptyMessage() { return _emptyMessage; }
    GeoRect boundsGeoRect() const override;
    void setLastGeoPoint(const GeoPoint &geoPoint) override;
    void setLastGeoPointWithScroll(const GeoPoint &geoPoint, bool scroll);
    void setLastPoint(CGPoint point);
    void updateBackgroundMap(bool force) override;
    void reloadData() override;

    // ==== Visible elements and drawing of the route network ====

    // The base's update, then the visible way points and sections taken anew.
    void updateVisibleElements() override;
    // The way points and sections shown, their drawing sizes and the deferred update of both.
    MapViewVisibleElements &visibleElements() { return _visibleElements; }
    const MapViewVisibleElements &visibleElements() const { return _visibleElements; }

    void flushDisplayCaches();
    void updateScreenCoordinates() override;
    void updateScreenCoordinatesWithOffset(CGPoint offset) override;
    void setZoomLevel(long zoomLevel) override;

    // Section and track attribute bits of the sketches MapViewPainter::sectionSketchPath makes.
    enum : unsigned long {
        SketchMultiuse = 1,
        SketchWide = 2,
        SketchHilite = 4,
        SketchTrackHilite = 8,
        SketchLabelled = 16,
    };

    // ==== Preview route and animations ====

    // The route a side panel shows and the marked stretch of a track.
    MapViewPreviewRoute &preview() { return _preview; }
    const MapViewPreviewRoute &preview() const { return _preview; }

    // The context of a running track animation, handed to its end handler.
    using AnimationContext = MapViewAnimationContext;
    // The timed runs along a track.
    MapViewTrackAnimations &trackAnimations() { return _trackAnimations; }
    const MapViewTrackAnimations &trackAnimations() const { return _trackAnimations; }
    void startAnimation(platform::Animation *animation) override;
    void endAnimation(platform::Animation *animation) override;
    void cancelAnimation() override;
    void animationDidReachProgressMark(platform::Animation &animation, float progress) override;

    void drawRouteLapPoints() {}

    // ==== Map export ====

    // Drops the check points' images; the mode setters and the editing call it on the view.
    void clearDirectionsMapImageCache() { _routeImages.clearDirectionsMapImageCache(); }
    // Hides the slider, attribution and empty message while the base renders, then restores
    // each as it was.
    QByteArray dataWithPDFInsideRect(const CGRect &rect) override;
    void updateWhileWaitingForImages(const platform::Notification &notification) override;
    void updateAfterWaitingForImages(const platform::Notification &notification) override;

protected:
    // The network over the base's background, in a fixed layer order.
    void drawRect(const QRectF &dirtyRect) override;
    // Keeps the slider's width and the toolbar with the view, then places the slider.
    void frameDidChange() override;
    void scrollTrackingDidEnd(QInputEvent *endEvent) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setupMapView();
    // The deferred-task key "%p_%@" of the operation.
    QString taskKey(const QString &operation) const;
    void handleMouseUp(QMouseEvent *event);
    bool handleDelete();

protected:
    // ==== Fields, in the order the map's classes know them ====

    std::shared_ptr<MRRouteController> _layoutRouteController;
    std::shared_ptr<MRModelController> _modelController;
    std::weak_ptr<MapViewUserDelegate> _userDelegate;
    // Also holds the snapshot of the user defaults and their observer.
    MapViewSettings _settings{*this};
    MapViewVisibleElements _visibleElements{*this};
    MapViewElementBindings _bindings{*this};
    CGPoint _currentPoint = CGPointZero;
    GeoPoint _mouseDownGeoPoint = HVZeroGeoPoint;
    bool _highlighted = false;
    QPainterPath _moveBitmapGuides;
    // The highlighted section, way point and pointer position.
    MapViewElementSelection _elementSelection{*this};
    MapViewToolbar _toolbar{*this};
    MapViewPreviewRoute _preview{*this};
    std::shared_ptr<HVKeyValueCollectionObserver> _selectedRouteSectionsObservation;
    std::weak_ptr<MapViewModelMutationDelegate> _modelMutationDelegate;

private:
    // The nano maps draw the view itself around a check point; the slider's marker waits for the
    // same deferred reload as the view's own scrolling.
    friend class MapViewRouteImages;
    friend class MapViewRouteSlider;
    // The arrays' observation blocks hold the view's life token; the deferred update of the
    // visible elements is queued under the view's task key.
    friend class MapViewElementBindings;
    friend class MapViewVisibleElements;

    MapViewMarkers _markers{*this};
    MapViewSketches _sketches{*this};
    MapViewRouteSlider _routeSlider{*this};
    MapViewRouteImages _routeImages{*this};
    MapViewPainter _painter{*this};
    MapViewTrackAnimations _trackAnimations{*this};
    // Keeps track of whether the view still exists for deferred blocks.
    std::shared_ptr<int> _mapLife = std::make_shared<int>(0);
    // The main and alternate modes, the driving panel, the highlighting switch and one object
    // per interaction mode.
    MapViewModeState _modeState{*this};
    std::unique_ptr<MapViewEditor> _editor;
    // The parts of the pointer and keyboard handling that are objects of their own; the deferred
    // press reads the deferred-task key, the keyboard hands keys back to the base's handling.
    friend class MapViewDeferredPress;
    friend class MapViewKeyboard;
    MapViewDeferredPress _deferredPress{*this};
    MapViewKeyboard _keyboard{*this};
    MapViewRouteFollower _routeFollower{*this};
    MapViewStatusMessages _statusMessages{*this};
    MapViewScrollLock _scrollLock{*this};
    MapViewModeSwitch _modeSwitch{*this};
    MapViewCursors _cursors{*this};
    MapViewEmptyMessage _emptyMessage{*this};
    // 2 for the press of a double click and the release after it, else 1.
    int _clickCount = 1;
};
