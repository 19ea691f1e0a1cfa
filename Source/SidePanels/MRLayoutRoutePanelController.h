#pragma once

#include "MRPanelEditorController.h"

#include <memory>

class MRRoute;

// The route layout panel: lays out a new route on the map, or changes an existing one
// (mode 1).
class MRLayoutRoutePanelController : public MRPanelEditorController
{
public:
    enum Mode : unsigned long {
        ModifyRouteMode = 1,
    };

    virtual void setDocument(MyDocument *document) = 0;
    virtual void setMode(unsigned long mode) = 0;
    virtual void setModifyRoute(const std::shared_ptr<MRRoute> &route) = 0;
};
