#pragma once

#include "MRPanelEditorController.h"

#include <QList>

#include <memory>

class MRRoute;

// The route export pane: writes routes to a file or sends them to a GPS unit.
class RouteExportController : public MRPanelEditorController
{
public:
    enum Mode : unsigned long {
        ExportToFileMode = 1,
        SendToGPSUnitMode = 2,
    };

    virtual unsigned long mode() const = 0;
    // The routes to export; empty lets the pane offer the network's routes.
    virtual void setExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes) = 0;
    // Lets go of everything; the pane is closed afterwards.
    virtual void dispose() = 0;
};
