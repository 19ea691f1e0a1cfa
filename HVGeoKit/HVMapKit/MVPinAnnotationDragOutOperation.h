#pragma once

#include "HVGeometry.h"
#include "HVObject.h"

#include "MVMapView.h"
#include "MVPinAnnotationView.h"
#include "Platform/Location/Location.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class MVMapView;
class MVPinAnnotation;
class MVPinAnnotationView;
class QObject;

// One drag gesture that carries a pin over the map: a new pin pulled out at a view point, or an
// existing transit pin picked up. The pin follows the pointer lifted; a gesture whose pointer
// never went more than 10 points from where it first moved is taken back. At the end the
// completion is told, once and after the operation has cleaned up, whether the gesture was
// cancelled and where the pin's needle came down. While it runs the pointer is hidden. Main
// thread only.
class MVPinAnnotationDragOutOperation : public HVObject
{
public:
    using CompletionBlock = std::function<void(bool cancelled, platform::LocationCoordinate2D coordinate)>;
    // What the completion gets for a gesture that put nothing down: CoreLocation's invalid
    // coordinate.
    static constexpr platform::LocationCoordinate2D InvalidCoordinate{-180, -180};
    // Points the pointer must once go from its first position for the gesture to count.
    static constexpr double SignificantMove = 10;

    explicit MVPinAnnotationDragOutOperation(MVMapView *mapView);
    ~MVPinAnnotationDragOutOperation() override;
    static std::shared_ptr<MVPinAnnotationDragOutOperation> operationWithMapView(MVMapView *mapView);

    void startFromViewPoint(CGPoint viewPoint, std::uint64_t annotationType, CompletionBlock completionHandler);
    void startWithAnnotation(const std::shared_ptr<MVPinAnnotation> &transitPin, CompletionBlock completionHandler);
    void updateWithViewPoint(CGPoint viewPoint);
    void commit();
    void cancel();
    CGPoint dropPointWithViewPoint(CGPoint viewPoint) const;
    // Starts handing the application's mouse drags and the release to the map view.
    void processDragEvents();
    void reset();
    void dispose() override;

    bool observesDragEvents() const { return _observesDragEvents; }
    void setObservesDragEvents(bool observes) { _observesDragEvents = observes; }

    bool cancelled() const { return _cancelled; }
    bool disposed() const { return _disposed; }
    MVMapView *mapView() const { return _mapView; }
    const std::shared_ptr<MVPinAnnotation> &draggedAnnotation() const { return _draggedAnnotation; }
    MVPinAnnotationView *draggedAnnotationView() const { return _draggedAnnotationView; }
    CGPoint initialViewPoint() const { return _initialViewPoint; }
    CGPoint firstUpdatePoint() const { return _firstUpdatePoint; }
    CGPoint lastUpdatePoint() const { return _lastUpdatePoint; }
    bool didMoveSignificantly() const { return _didMoveSignificantly; }

private:
    void startWithView(MVPinAnnotationView *view, CGPoint viewPoint, CompletionBlock completionHandler);
    platform::LocationCoordinate2D dropCoordinate() const;
    CompletionBlock takeCompletion();
    void stopProcessingDragEvents();

    bool _cancelled = false;
    bool _disposed = false;
    QPointer<MVMapView> _mapView;
    std::shared_ptr<MVPinAnnotation> _draggedAnnotation;
    QPointer<MVPinAnnotationView> _draggedAnnotationView;
    CGPoint _initialViewPoint{};
    CGPoint _firstUpdatePoint = CGPointVoid;
    CGPoint _lastUpdatePoint{};
    bool _didMoveSignificantly = false;
    CompletionBlock _completionBlock;
    bool _observesDragEvents = false;
    bool _cursorHidden = false;
    // The application's event filter while the operation hands it the mouse events.
    std::unique_ptr<QObject> _dragEventFilter;
};

using MVPinAnnotationDragOutOperationPtr = std::shared_ptr<MVPinAnnotationDragOutOperation>;
