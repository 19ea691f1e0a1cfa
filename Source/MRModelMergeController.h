#pragma once

#include "Platform/Foundation/Object.h"

#include <memory>

class MRModelController;
class MRRoute;
class MRSection;
class MRSequence;
class MRWayPoint;

// Folds new geometry (an imported or drawn route with its way points and sections) into one
// document's route network. Every insertion and deletion goes through the model controller's
// undoable operations, so a whole merge undoes step by step. Short-lived: one per user action or
// import. Everything runs on the main thread.
class MRModelMergeController : public platform::Object
{
public:
    // ---- Merge mapping and exchange ----

    // ---- Splitting and joining sections ----

    // ---- Collapsing and merging sections ----

    // ---- Consolidated merge ----

private:
    // ---- fields: merge mapping ----
    // ---- fields: consolidated merge ----
};
