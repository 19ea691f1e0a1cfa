#pragma once

#include "HVObject.h"
#include "MVElementContext.h"

#include "Platform/MapKit/OverlayRenderer.h"

#include <QList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class MVMapView;
class MVElement;

using MVElementPtr = std::shared_ptr<MVElement>;

// The common base of what the kit places on a map view: paths, their markers and flags, the
// tracking location, cluster and landmark annotations. It ties the element to the object it
// stands for, to a caller's value and to the map view that shows it, and owns child elements in
// three layers (0: a path's tracking location, 2: its markers and flags), so that an element
// takes its children with it when it leaves the map. Main thread only.
class MVElement : public HVObject, public virtual MVElementContext
{
public:
    static constexpr std::uint64_t LayerCount = 3;
    using EnumerationBlock = std::function<void(const MVElementPtr &element, std::uint64_t layerIndex, bool *stop)>;
    using SelectionBlock = std::function<bool(const MVElementPtr &element, std::uint64_t layerIndex)>;

    MVElement();

    std::shared_ptr<platform::Object> representedObject() const override { return _representedObject.lock(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &representedObject) override;
    QVariant context() const override { return _context; }
    void setContext(const QVariant &context) override { _context = context; }
    MVMapView *mapView() const;
    void setMapView(MVMapView *mapView);

    void addSubElement(const MVElementPtr &element, std::uint64_t layerIndex);
    void removeSubElement(const MVElementPtr &element);
    // Layer 0, then 1, then 2, each in the order added; a stop ends the whole walk.
    void enumerateSubElementsUsingBlock(const EnumerationBlock &block) const;
    MVElementPtr selectSubElementUsingBlock(const SelectionBlock &block) const;
    // Takes the sub-elements off the map view, layer 0 first; subclasses then take themselves off.
    virtual void removeFromMapView();
    void dispose() override;
    virtual platform::OverlayRendererPtr renderer() const { return nullptr; }

private:
    std::array<std::optional<QList<MVElementPtr>>, LayerCount> _subElements;
    std::weak_ptr<platform::Object> _representedObject;
    QVariant _context;
    QPointer<MVMapView> _mapView;
};
