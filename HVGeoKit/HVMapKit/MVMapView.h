#pragma once

#include "CGGeometry.h"
#include "UXGesture.h"

#include "Platform/MapKit/MapView.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>

class HVNotificationObserver;
class MVLocationManager;
class MVMapViewDelegate;
class MVTileOverlay;
class TBDelayedPerformer;
class UXGestureRecognizerHandler;

namespace platform {
class GestureRecognizer;
}

// The kit's interactive map view: integer zoom levels in the tile-zoom convention and keyboard
// zoom steps that add up and are applied after a pause; a gesture layer that, while the view
// has the keyboard focus, turns mouse and key input into the delegate's nine gesture callbacks
// (the platform's annotation-drag recogniser is redirected into the same callbacks); an ordered
// list of highlighted annotations; and its layered tile overlay, added when it first enters a
// window. Main thread only.
class MVMapView : public platform::MapView, public UXGestureRecognizerView
{
    Q_OBJECT
public:
    static constexpr std::uint64_t MaximumZoomLevel = 21;
    // Seconds after the last keyboard zoom step when the zoom is applied.
    static constexpr double TrailingZoomDelay = 0.5;
    static constexpr std::uint64_t EnabledGestures = 5829;
    static constexpr std::uint64_t DisabledGestures = 129;
    static inline const QString AfterPinAnnotationViewDidDropNotification =
        QStringLiteral("MVAfterPinAnnotationViewDidDropNotification");

    explicit MVMapView(QWidget *parent = nullptr);
    ~MVMapView() override;

    void dispose();
    bool isDisposed() const { return _disposed; }

    MVMapViewDelegate *delegate() const;
    void setDelegate(platform::MapViewDelegate *delegate) override;

    bool isUserInteractionEnabled() const { return !_userInteractionDisabled; }
    void setUserInteractionEnabled(bool enabled);
    MVLocationManager *locationManager() const { return _locationManager.get(); }
    void setLocationManager(std::shared_ptr<MVLocationManager> locationManager);
    // The tile overlay this view added, or null before it entered a window.
    const std::shared_ptr<MVTileOverlay> &tileOverlay() const { return _tileOverlay; }

    // ---- Zoom ----

    // View points per map point, from the diagonals of the bounds and of the visible rectangle.
    double zoomScale() const;
    std::uint64_t zoomLevel() const;
    void setZoomLevel(std::uint64_t zoomLevel, bool animated);
    void setCenterCoordinate(platform::LocationCoordinate2D coordinate, std::uint64_t zoomLevel, bool animated);
    void appendTrailingZoomLevel(std::int64_t step, bool animated);
    void resetTrailingZoomScale();
    void updateForMapRectZoomDidChangeAnimated(bool animated);
    std::optional<std::uint64_t> trailingZoomLevel() const { return _trailingZoomLevel; }

    // ---- Regions ----

    void setVisibleCoordinateRegion(const platform::CoordinateRegion &region, QMarginsF edgePadding, bool animated);

    // ---- First responder and input ----

    bool acceptsFirstResponder() const { return isUserInteractionEnabled(); }
    bool acceptsFirstMouse() const { return isUserInteractionEnabled(); }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    void makeFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }
    void cancelAllRecognizers();
    UXGestureRecognizerHandler *gestureHandler() const { return _gestureHandler.get(); }
    // Answers whether the key was taken: Ctrl with "+" or "-" zooms a step.
    bool performKeyEquivalent(QKeyEvent *event);
    bool interactionWithGesture(UXGesture gesture) override;
    bool subviewContainsPoint(CGPoint point) const;
    // Redirects the platform's annotation-drag recogniser into the gesture callbacks.
    void ensureGestureRecognizers();
    void mv_handleLongClick(platform::GestureRecognizer *recognizer);

    // ---- Annotations ----

    QList<platform::AnnotationPtr> annotations() const override;
    void removeAnnotation(const platform::AnnotationPtr &annotation) override;
    void exchangeAnnotation(const platform::AnnotationPtr &annotation1, const platform::AnnotationPtr &annotation2);
    void selectAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated);
    void deselectAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated);
    void highlightAnnotation(const platform::AnnotationPtr &annotation, bool animated);
    void unhighlightAnnotation(const platform::AnnotationPtr &annotation, bool animated);
    void unhighlightAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated);
    void ensureHighlightAnnotationIfNeeded(const platform::AnnotationPtr &annotation);
    // Null (empty) while nothing was ever highlighted.
    QList<platform::AnnotationPtr> highlightedAnnotations() const;
    void setHighlightedAnnotations(const QList<platform::AnnotationPtr> &annotations);

    // ---- Conversions (screen: the window's coordinates) ----

    CGPoint screenPointForViewPoint(CGPoint point) const;
    CGPoint viewPointForScreenPoint(CGPoint point) const;
    CGPoint screenPointForCoordinate(platform::LocationCoordinate2D coordinate) const;
    platform::LocationCoordinate2D coordinate2DForScreenPoint(CGPoint point) const;
    platform::LocationCoordinate2D convertViewPointToCoordinate(CGPoint point) const;
    CGPoint convertCoordinateToViewPoint(platform::LocationCoordinate2D coordinate) const;
    platform::MapPoint convertViewPointToMapPoint(CGPoint point) const;
    double convertViewDistanceToCoordinateDistance(double distance) const;

    // What the platform's accessibility answers for an attribute; none for "AXVisibleChildren".
    QVariant accessibilityAttributeValue(const QString &attribute) const;

    void configureDefaults();

protected:
    void viewWillMoveToWindow(QWidget *window) override;
    void viewDidMoveToWindow() override;
    virtual void willMoveToWindow(QWidget *window);
    // The layered tile overlay configureDefaults adds; subclasses may serve their own sources.
    virtual std::shared_ptr<MVTileOverlay> makeTileOverlay();
    virtual void didMoveToWindow() {}

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void resumeGestureHandler();
    void suspendGestureHandler();
    void observeDropNotification();
    void setAnnotationViewHighlighted(const platform::AnnotationPtr &annotation, bool highlighted);

    bool _firstResponder = false;
    bool _userInteractionDisabled = false;
    std::shared_ptr<UXGestureRecognizerHandler> _gestureHandler;
    bool _ignoreFirstMouseDownAfterBecomingFirstResponder = false;
    std::shared_ptr<MVLocationManager> _locationManager;
    std::optional<std::uint64_t> _trailingZoomLevel;
    std::shared_ptr<TBDelayedPerformer> _trailingZoomLevelPerformer;
    bool _trailingZoomAnimated = false;
    std::optional<QList<platform::AnnotationPtr>> _highlightedAnnotations;
    mutable std::optional<QList<platform::AnnotationPtr>> _highlightedAnnotationsCopy;
    std::shared_ptr<HVNotificationObserver> _dropNotificationObserver;
    QSet<const platform::Annotation *> _zombieAnnotations;
    std::shared_ptr<MVTileOverlay> _tileOverlay;
    bool _disposed = false;
};
