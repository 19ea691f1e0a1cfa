#pragma once

#include "MVAnnotation.h"
#include "MVMapView.h"
#include "DecliningGesturesDelegate.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QImage>

#include <memory>

namespace annotationtest {

// The map view controller's part these tests need: kit annotations make their own views.
class AnnotationDelegate : public mapkittest::DecliningGesturesDelegate
{
public:
    platform::AnnotationView *viewForAnnotation(platform::MapView *mapView, const platform::AnnotationPtr &annotation) override
    {
        if (auto element = std::dynamic_pointer_cast<MVAnnotation>(annotation))
            return element->createAnnotationViewForMapView(static_cast<MVMapView *>(mapView));
        return nullptr;
    }
};

// A map view of 400 × 400 points that shows kit annotations, never shown and so never loading
// tiles.
struct AnnotationMap
{
    AnnotationMap()
    {
        view.setDelegate(&delegate);
        view.resize(400, 400);
        view.setCenterCoordinate({47.0, 8.0}, 12, false);
    }
    ~AnnotationMap() { view.setDelegate(nullptr); }

    AnnotationDelegate delegate;
    MVMapView view;
};

// Counts the change notifications of one key of an object.
struct ChangeCounter
{
    ChangeCounter(platform::Object &object, const QString &key)
        : token(object.observe(key, 0, [this](platform::Object *, const platform::KeyValueChange &) { ++count; }))
    {
    }
    std::unique_ptr<platform::ObservationToken> token;
    int count = 0;
};

// The view as drawn, with its transparency.
inline QImage drawn(QWidget &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace annotationtest
