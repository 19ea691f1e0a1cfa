#pragma once

#include "MRPanelEditorController.h"

#include <memory>

class MRWorkout;

// An editor panel that lists imported route items (workouts with their routes) for the user to
// pick from before they enter the diary or the network.
class MRRouteItemBrowser : public MRPanelEditorController
{
public:
    // The workout of the selected item; nullptr when none is selected.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const = 0;
};
