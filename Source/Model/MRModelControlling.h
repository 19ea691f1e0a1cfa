#pragma once

#include "MRModelContext.h"
#include "MRModelNotification.h"

namespace platform {
class UndoManager;
} // namespace platform

// What the elements of the route network ask of the document's model controller, which holds
// them. The model controller implements it; elements hold it without depending on the whole
// controller.
class MRModelControlling : public MRModelNotification, public MRModelContext
{
public:
    // The document's undo manager; nullptr when it has none.
    virtual platform::UndoManager *undoManager() const = 0;
};
