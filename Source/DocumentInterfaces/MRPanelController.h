#pragma once

// A side panel of the route document's window: the document opens one at a time in the left
// column and closes the others first. A panel in the middle of an edit may refuse to close.
//
// Two kinds exist: switch panels (MRSwitchPanelController), whose view the document pushes into
// the pane stack, and editor panels (MRPanelEditorController), which install their own view
// through the document when they open. Panels are made by the side-panel factory
// (MRSidePanelFactory); the document only knows these interfaces.
class MRPanelController
{
public:
    virtual ~MRPanelController() = default;

    // Whether the panel is closed (a new panel is closed until it opens).
    virtual bool isClosed() const = 0;
};
