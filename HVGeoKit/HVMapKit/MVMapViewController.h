#pragma once

#include "CGGeometry.h"
#include "MVMapView.h"
#include "MVMapViewDelegate.h"
#include "UXViewController.h"

#include "Platform/Location/Location.h"
#include "Platform/MapKit/MapView.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class HVDispatchTimer;
class HVKeyValueObserver;
class MVMapModel;
class MVMapView;
class MVPathMarkerView;

// The controller of one kit map view and the base of an application's map screens: it makes
// the map view when no interface file does, is its delegate, owns its content model and keeps
// the display in step with it. A display update, deferred by 0.1 seconds and coalesced, shows
// or hides path markers, clusters and landmark labels so that they do not overlap; a change of
// the model's paths updates at once. Tasks may wait for the end of a region change. Subclasses
// take the gestures through nine hooks. Main thread only.
class MVMapViewController : public UXViewController, public MVMapViewDelegate
{
    Q_OBJECT
public:
    using Task = std::function<void()>;
    // Seconds a display update waits, collecting further requests.
    static constexpr double ModelDisplayDelay = 0.1;

    explicit MVMapViewController(QWidget *parent = nullptr);
    MVMapViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~MVMapViewController() override;

    // ---- View ----

    void loadView() override;
    void ensureMapView();
    MVMapView *mapView() const { return _mapView; }
    void setMapView(MVMapView *mapView);
    void migrate_setMapView(MVMapView *mapView);
    void viewDidAppear(bool animated) override;

    // ---- Model ----

    const std::shared_ptr<MVMapModel> &mapModel();
    void setNeedsUpdateModelDisplay();
    void resetNeedsUpdateModelDisplay();
    bool needsUpdateModelDisplay() const { return bool(_needsUpdateModelDisplayPerformer); }
    // Virtual so that screens can follow every display pass.
    virtual void updateModelDisplay();
    void updateDisplayForModelPaths();
    void updateDisplayForPathMarkers(const QList<MVPathMarkerView *> &views);
    void updateDisplayForAnnotations();

    // ---- Regions ----

    void setVisibleCoordinateRegion(const platform::CoordinateRegion &region, bool animated);
    virtual QMarginsF edgePaddingForVisibleCoordinateRegion(const platform::CoordinateRegion &region);
    void updateForMapRegionChangedAnimated(bool animated);
    bool isTracking() const { return _tracking; }
    void performBeforeOrAfterRegionDidChange(const Task &block);
    void performAfterRegionDidChange(const Task &block);
    void performRegionDidChangeTasks();
    void disposeRegionDidChangeTasks();

    // ---- Gesture hooks: subclasses answer whether they took the gesture ----

    virtual bool performDownGesture(CGPoint point);
    virtual bool performUpGesture(CGPoint point);
    virtual bool performClickGesture(CGPoint point);
    virtual bool performLongPressGesture(CGPoint point);
    virtual bool performHoverGesture(CGPoint point);
    virtual bool performDragGesture(CGPoint point);
    virtual bool performCancelGesture(CGPoint point);
    virtual bool performDeleteGesture(CGPoint point);
    virtual bool performMenuGesture(CGPoint point);

    bool mapViewDownGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewUpGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewClickGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewLongPressGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewHoverGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewDragGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewCancelGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewDeleteGesture(MVMapView *mapView, CGPoint point) override;
    bool mapViewContextMenuGesture(MVMapView *mapView, CGPoint point) override;

    // ---- Platform map delegate ----

    platform::OverlayRendererPtr rendererForOverlay(platform::MapView *mapView, const platform::OverlayPtr &overlay) override;
    void didAddOverlayRenderers(platform::MapView *mapView, const QList<platform::OverlayRendererPtr> &renderers) override;
    platform::AnnotationView *viewForAnnotation(platform::MapView *mapView, const platform::AnnotationPtr &annotation) override;
    void didAddAnnotationViews(platform::MapView *mapView, const QList<platform::AnnotationView *> &views) override;
    void regionWillChangeAnimated(platform::MapView *mapView, bool animated) override;
    void regionDidChangeAnimated(platform::MapView *mapView, bool animated) override;

    platform::OverlayRendererPtr rendererForOverlay(const platform::OverlayPtr &overlay);
    void didAddOverlayRenderers(const QList<platform::OverlayRendererPtr> &renderers);
    void reorderOverlayRendereres();
    platform::AnnotationView *viewForAnnotation(const platform::AnnotationPtr &annotation);
    void didAddAnnotationViews(const QList<platform::AnnotationView *> &views);
    void reorderAnnotationViewsInContainer(QWidget *container);

    // ---- Closeness ----

    bool isDistanceBetweenCoordiateAndCoordinateWithinDistanceOrScreenDistance(platform::LocationCoordinate2D aCoordinate,
                                                                                platform::LocationCoordinate2D bCoordinate,
                                                                                double distance, double screenDistance) const;
    bool isTouchingCoordinateAndCoordinate(platform::LocationCoordinate2D aCoordinate,
                                           platform::LocationCoordinate2D bCoordinate) const;

    void dispose() override;

private:
    std::shared_ptr<MVMapModel> _mapModel;
    std::shared_ptr<HVKeyValueObserver> _mapModelPathsObserver;
    std::shared_ptr<HVDispatchTimer> _needsUpdateModelDisplayPerformer;
    std::optional<QList<Task>> _regionDidChangeTasks;
    bool _tracking = false;
    QPointer<MVMapView> _mapView;
    // Lets the timer and the observer reach the controller without keeping it alive.
    std::shared_ptr<QPointer<MVMapViewController>> _weakSelf;
};
