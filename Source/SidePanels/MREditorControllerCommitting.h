#pragma once

#include "Platform/Foundation/Object.h"

class MRPanelEditorController;

// A delegate that receives what a nested picker pane hands back: the route editors open such a
// pane (the route selection) and take the user's choice from it.
class MREditorControllerCommitting
{
public:
    virtual ~MREditorControllerCommitting() = default;
    // The context is what the user chose (a route), or null when nothing was chosen.
    virtual void commitEditorController(MRPanelEditorController *controller, const platform::ObjectPtr &context) = 0;
};
