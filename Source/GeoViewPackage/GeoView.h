#pragma once

#include "GeoBackgroundView.h"
#include "ScrollState.h"

#include "Platform/AppKit/Responder.h"

#include <memory>
#include <optional>

class QInputEvent;
class QKeyEvent;
class QNativeGestureEvent;
class QWheelEvent;

// The middle of the map's three stacked views: on the background view's frame it adds moving
// around the map (dragging, zoom rectangle, click and Option-click zoom, the wheel, the magnify
// gesture and keys), the target point with its marker (also the "value" binding, as text
// "lon,lat,alt"), the drag selection rectangle, and copying the target and pasting map links.
//
// The desktop's tracking loops are press/move/release state machines here: a drag scroll or a
// zoom drag starts in the press (or key press) and ends with the release that the loop would
// have waited for. View numbers stay y-up like the base's.
//
// The map view derives from it and replaces copy and paste; the location picker shows a plain
// geo view. Main thread only.
class GeoView : public GeoBackgroundView, public platform::Responder
{
    Q_OBJECT

public:
    static inline const QString ZoomLevelChangedNotification = QStringLiteral("GeoViewZoomLevelChangedNotification");
    static inline const QString CenterGeoPointChangedNotification =
        QStringLiteral("GeoViewCenterGeoPointChangedNotification");
    // The binding this view handles itself, and its observation context's number.
    static inline const QString ValueBinding = QStringLiteral("value");
    static constexpr int ValueBindingContext = 2010;
    // What a mouse drag does.
    enum DragInteractionMode : unsigned long {
        DragNothing = 0,
        DragZoomRectangle = 1,
        DragSelectionRectangle = 2,
    };
    // Seconds between two moves of the map by the wheel.
    static constexpr double ScrollUpdateInterval = 0.1;

    explicit GeoView(QWidget *parent = nullptr);
    explicit GeoView(const QRectF &frame, QWidget *parent = nullptr);
    ~GeoView() override;

    // Stops the wheel timer (which would otherwise fire for the rest of the program), ends a
    // tracking in progress, then the base's dispose.
    void dispose() override;

    bool isEditable() const { return _editable; }
    void setEditable(bool editable) { _editable = editable; }

    // ---- Target point ----

    // The background view's last geo point as it is (no fallback to the centre).
    GeoPoint targetGeoPoint() const { return _lastGeoPoint; }
    // Ignores a point within 1e-5° of the target in both coordinates, one out of range and one
    // that is no position (HVIsValidGeoPoint);
    // otherwise stores it, shows the marker, centres on it and reloads the map.
    virtual void setTargetGeoPoint(const GeoPoint &geoPoint);
    double targetGeoPointLongitude() const { return _lastGeoPoint.lon; }
    double targetGeoPointLatitude() const { return _lastGeoPoint.lat; }
    void setTargetGeoPointLongitude(double longitude);
    void setTargetGeoPointLatitude(double latitude);
    // "%.5f,%.5f,%.3f" of longitude, latitude and altitude.
    QString valueForTarget() const;
    // "lon,lat" or "lon,lat,alt"; a text without two finite numbers is ignored.
    void setValueForTarget(const QString &text);
    // The point of such a text (an unreadable altitude reads as 0); nothing for a text without
    // two finite numbers in range. The location picker reads its texts the same way.
    static std::optional<GeoPoint> geoPointOfLocationText(const QString &text);
    // "%.5f,%.5f,%.3f" of longitude, latitude and altitude.
    static QString locationTextOfGeoPoint(const GeoPoint &point);
    // Writes the point's text to the bound object, then sets the target.
    void setTargetGeoPointForValueBinding(const GeoPoint &geoPoint);
    bool drawsTargetMarker() const { return _drawTargetMarker; }

    // ---- Zoom and selection ----

    void setZoomLevel(long zoomLevel) override;
    void resetSelection();
    virtual bool duringDragSelection() const;
    // The rectangle of the drag; nothing until the drag has exceeded 10 points both ways.
    CGRect currentSelectionRect();
    // 32 by 32 around the target's view position.
    CGRect currentTargetRect() const;
    void zoomToGeoRect(const GeoRect &geoRect, bool animated) override;
    void zoomToSreenRect(const CGRect &rect);
    unsigned long dragInteractionMode() const { return _dragInteractionMode; }
    void setDragInteractionMode(unsigned long mode) { _dragInteractionMode = mode; }
    const std::shared_ptr<ScrollState> &scrollState() const { return _scrollState; }
    void setScrollState(std::shared_ptr<ScrollState> scrollState);
    // Sets the zoom level to the sender's integer value ("value" property, or a number).
    void scale(QObject *sender);

    // ---- Texts, layers, pasteboard ----

    // The key's text in the strings table "GeoView"; the key when there is none.
    static QString localizedStringForKey(const QString &key);
    void updateScreenCoordinates() override;
    // The base's update; with force, a failure of the centre's map server is shown once.
    void updateBackgroundMap(bool force) override;
    virtual void copy(QObject *sender);
    virtual void paste(QObject *sender);
    // platform::Responder: "copy:" and "paste:".
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    // Developer hook: a scroll without animation, as a drag step does it.
    void testScrollByPoint(CGPoint offset);

    // ---- Events ----

    // Starts a drag scroll: from a left press it ends at the release, from a key press at the
    // key's release (a press meanwhile grabs the map again).
    virtual void trackForScroll(QInputEvent *event);
    bool isTrackingForScroll() const { return _tracking == Tracking::Scroll; }
    // Starts a zoom drag (drag mode 1): Option-click zooms out at once; otherwise the release
    // zooms in one step (a click) or to the dragged rectangle.
    void trackForZoom(QMouseEvent *event);
    bool isTrackingForZoom() const { return _tracking == Tracking::Zoom; }
    void mouseDown(QMouseEvent *event) override;
    virtual void mouseDragged(QMouseEvent *event);
    virtual void mouseUp(QMouseEvent *event);
    virtual void scrollWheel(QWheelEvent *event);
    // Moves the map by what the wheel gathered since the last call.
    void updateForScrollState();
    virtual void magnifyWithEvent(QNativeGestureEvent *event);
    // Arrow keys when the view has the focus; answers whether it acted.
    virtual bool performKeyMove(QKeyEvent *event);
    // The view's Command keys, then the arrows; answers whether it handled the key.
    virtual bool performKeyEquivalent(QKeyEvent *event);
    // Developer hook; answers false.
    virtual bool performDebugTest(QKeyEvent *event);

    // ---- Bindings ----

    void *contextForBinding(const QString &binding) override;
    QMetaType valueClassForBinding(const QString &binding) const override;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // ---- Drawing ----

    void drawSelectionRect(const CGRect &rect);
    void drawGridRect(const GeoRect &geoRect);
    void drawGridPoint(const GeoPoint &geoPoint);
    void dbg_drawMapCoverages(const CGRect &rect);
    void dbg_drawDebugGeoRect(const CGRect &rect);
    long debugLevel() const { return _debugLevel; }

protected:
    void drawRect(const QRectF &dirtyRect) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Sent once a drag scroll has ended, with the release (mouse or key) that ended it; not sent
    // when disposal ends it. The map view restores its mode and zooms on a double click here.
    virtual void scrollTrackingDidEnd(QInputEvent *endEvent) { (void)endEvent; }
    // The y-up point of an event in its window.
    CGPoint windowPointOfEvent(const QPointF &scenePosition) const;

    // ---- Fields, in the order the map's classes know them ----

    bool _editable = false;
    bool _drawTargetMarker = false;
    long _debugLevel = 0;
    GeoRect _debugGeoRect = HVZeroGeoRect;
    unsigned long _dragInteractionMode = DragNothing;
    bool _isMouseDown = false;
    CGPoint _windowDownPoint = CGPointZero;
    CGPoint _mouseDownPoint = {-1, -1};
    CGPoint _mouseDragPoint = CGPointZero;
    CGRect _selectionRect = CGRectZero;
    std::shared_ptr<ScrollState> _scrollState;

private:
    enum class Tracking { None, Scroll, Zoom };

    void setupGeoView();
    void scrollTrackingMoved(CGPoint windowPoint);
    void scrollTrackingReleased();
    void endScrollTracking();
    void zoomTrackingMoved(CGPoint viewPoint);
    void endZoomTracking(CGPoint viewPoint);
    void pushCursor(Qt::CursorShape shape);
    void popCursor();
    // Whether the key is one of the Command keys the view takes before the window's shortcuts.
    bool takesKeyEquivalent(QKeyEvent *event) const;

    Tracking _tracking = Tracking::None;
    bool _scrollTrackingEndsOnMouseUp = false;
    CGPoint _scrollTrackingStart = CGPointZero;
    GeoPoint _zoomTrackingDownGeoPoint = HVZeroGeoPoint;
    int _pushedCursors = 0;
    // The magnification of the running pinch not yet turned into a zoom step.
    double _magnification = 0;
};
