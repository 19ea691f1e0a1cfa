/*
 * Keeps an element's children in layers and its links to the object and map view it belongs to.
 * One walk, enumerateSubElementsUsingBlock, carries selection, removal from the map view and
 * disposal, so its order and its stop rule hold for them too. Children are held by shared pointer
 * while the links to object and map view are weak, so neither is kept alive from here.
 */
#include "MVElement.h"

#include "HVDebug.h"
#include "MVMapView.h"

MVElement::MVElement()
{
    // Creates all three layers up front, so a layer found empty of its list later is a broken rule
    // and is reported.
    for (auto &layer : _subElements)
        layer.emplace();
}

void MVElement::setRepresentedObject(const std::shared_ptr<platform::Object> &representedObject)
{
    _representedObject = representedObject;
}

MVMapView *MVElement::mapView() const
{
    return _mapView.data();
}

void MVElement::setMapView(MVMapView *mapView)
{
    _mapView = mapView;
}

void MVElement::addSubElement(const MVElementPtr &element, std::uint64_t layerIndex)
{
    // The kit uses layers 0 and 2; an index beyond the three is reported and not kept.
    if (!HVEnsureLess(layerIndex, LayerCount) || !element)
        return;
    if (!_subElements[layerIndex]) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_subElements[layer]")));
        _subElements[layerIndex].emplace();
    }
    _subElements[layerIndex]->append(element);
}

void MVElement::removeSubElement(const MVElementPtr &element)
{
    // No layer index is needed, since each layer is searched. Repeated entries go as well, because
    // addSubElement does not refuse an element it already holds.
    for (auto &layer : _subElements) {
        if (layer)
            layer->removeAll(element);
    }
}

void MVElement::enumerateSubElementsUsingBlock(const EnumerationBlock &block) const
{
    if (!block)
        return;
    bool stop = false;
    for (std::uint64_t index = 0; index < LayerCount && !stop; ++index) {
        if (!_subElements[index])
            continue;
        // A copy: a visited element may leave its parent while it is visited.
        const QList<MVElementPtr> layer = *_subElements[index];
        for (const MVElementPtr &element : layer) {
            block(element, index, &stop);
            if (stop)
                break;
        }
    }
}

MVElementPtr MVElement::selectSubElementUsingBlock(const SelectionBlock &block) const
{
    MVElementPtr found;
    if (!block)
        return found;
    // The first match ends the walk: with matches in layers 0 and 2, the one in layer 0 is
    // returned. Without a match the result is null.
    enumerateSubElementsUsingBlock([&](const MVElementPtr &element, std::uint64_t layerIndex, bool *stop) {
        if (block(element, layerIndex)) {
            found = element;
            *stop = true;
        }
    });
    return found;
}

void MVElement::removeFromMapView()
{
    if (!_mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.mapView")));
    enumerateSubElementsUsingBlock([](const MVElementPtr &element, std::uint64_t, bool *) { element->removeFromMapView(); });
}

void MVElement::dispose()
{
    _mapView.clear();
    _context = QVariant();
    _representedObject.reset();
    // Children are disposed while the layers still hold them; the lists are emptied afterwards.
    enumerateSubElementsUsingBlock([](const MVElementPtr &element, std::uint64_t, bool *) { element->dispose(); });
    for (auto &layer : _subElements) {
        if (layer)
            layer->clear();
    }
    HVObject::dispose();
}
