#pragma once

#include "HVSyncAbstractClient.h"

#include <memory>

class MRModelController;

// The routes of one route document as a side of a synchronisation session: one item per route,
// keyed by the route's identifier. Listing gives a route that repeats an identifier listed
// before it a new one, so that the session never mistakes two routes for one.
//
// Life cycle: create, set the model controller, awake(), list, dispose(). Main thread only.
class MRRouteSyncClient : public HVSyncAbstractClient
{
public:
    MRRouteSyncClient();
    ~MRRouteSyncClient() override;

    // Held weakly: the document owns its model controller.
    std::shared_ptr<MRModelController> modelController() const { return _modelController.lock(); }
    void setModelController(const std::weak_ptr<MRModelController> &controller) { _modelController = controller; }

    // Calls the completion once, before returning, with one item per route in the model's order
    // and no error.
    void metadataItemsForSynchronization(const ItemsCompletion &completion) override;

    void awake() override;
    void dispose() override;

private:
    std::weak_ptr<MRModelController> _modelController;
};
