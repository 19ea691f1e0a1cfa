#pragma once

#include "MRPanelEditorController.h"

#include "HVCollectionValues.h"

#include "Platform/Foundation/Object.h"

#include <QVariantMap>

#include <memory>

class MRWorkout;

// An editor panel that lists imported route items (workouts with their routes) for the user to
// pick from before they enter the diary or the network.
class MRRouteItemBrowser : public MRPanelEditorController
{
public:
    // The workout of the selected item; nullptr when none is selected.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const = 0;
    // The selected item; nullptr when none is selected.
    virtual platform::ObjectPtr selectedRouteItem() const = 0;
    // Replaces the item's "workout" and "route" with those of the properties, undoably.
    virtual void undoableSetPropertiesForRouteItem(const QVariantMap &properties, const platform::ObjectPtr &item) = 0;
    // Splits the selected workout at its points of the indexes into separate items.
    virtual void splitSelectedWorkoutAtIndexes(const HVIndexSet &indexes) = 0;
};
