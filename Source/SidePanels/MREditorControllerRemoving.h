#pragma once

class MRPanelEditorController;

// A delegate that keeps track of the side-panel editors it hosts and is told first when one of
// them closes.
class MREditorControllerRemoving
{
public:
    virtual ~MREditorControllerRemoving() = default;
    virtual void removeEditorController(MRPanelEditorController *controller) = 0;
};
