#pragma once

#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/GestureRecognizer.h"

#include <QPointer>

#include <cstdint>

namespace platform {

class AnnotationView;
class MapView;

// The map view's recogniser of annotation drags: a press on a draggable annotation view that is
// held for HoldInterval seconds, or moved further than SlopDistance points, begins the drag; moves
// change it, the release ends it, Escape cancels it. While it runs it takes the view's mouse
// moves and releases, so the map does not pan under the dragged mark.
class AnnotationDragGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    static constexpr double HoldInterval = 0.5;
    static constexpr double SlopDistance = 4;
    static inline const QString ClassName = QStringLiteral("_MKAnnotationDragGestureRecognizer");

    explicit AnnotationDragGestureRecognizer(MapView *mapView);

    QString platformClassName() const override { return ClassName; }
    bool isKindOfClassNamed(const QString &name) const override;

    // The annotation view under the press that began the gesture, if any.
    AnnotationView *annotationView() const { return _annotationView.data(); }
    QPointF pressLocation() const { return _pressLocation; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin();

    MapView *_mapView;
    QPointer<AnnotationView> _annotationView;
    QPointF _pressLocation;
    bool _pressed = false;
    std::uint64_t _pressSerial = 0;
};

} // namespace platform
