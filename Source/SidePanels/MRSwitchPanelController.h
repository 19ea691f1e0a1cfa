#pragma once

#include "MRPanelController.h"

#include <limits>

class MyDocument;
class QWidget;

// A side panel that switches between sub-panels by index; the document pushes its view into the
// pane stack of the window's left column.
class MRSwitchPanelController : public MRPanelController
{
public:
    // The index that asks whether the panel may leave every sub-panel.
    static constexpr unsigned long NotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());

    // Whether the panel may switch to the sub-panel at index (NotFound: away from every one).
    virtual bool canTogglePanelViewToIndex(unsigned long index) = 0;
    // Opens the panel for the document; its view is in the pane stack by then.
    virtual void open(MyDocument *document) = 0;
    // Closes the panel's view; a panel closed by its user tells the document
    // windowControllerDidClose().
    virtual void closeView(MyDocument *document) = 0;
    // Drops an edit in progress and closes.
    virtual void cancel(MyDocument *document) = 0;
    // The panel's view; the pane stack shows it while the panel is open.
    virtual QWidget *view() = 0;
    // Lets go of everything; the panel is closed afterwards.
    virtual void dispose() = 0;
};
