#pragma once

#include "MVAnnotation.h"

// Annotations whose hidden, selected and highlighted states live in their view on the map view:
// callers show, hide, select and highlight them without holding the view. Without a view,
// reading a state answers NO and writing it does nothing.
class MVAnnotationInteractable : public MVAnnotation
{
public:
    virtual bool hidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual bool selected() const = 0;
    virtual void setSelected(bool selected) = 0;
    virtual bool highlighted() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
};
