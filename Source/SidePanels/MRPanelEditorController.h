#pragma once

#include "MRPanelController.h"

class MyDocument;

// A side panel that installs its own content view into the pane stack when it opens, through
// the document's showEditorPane() or pushEditorPane().
class MRPanelEditorController : public MRPanelController
{
public:
    // Whether the panel may close now (false while an edit cannot be given up).
    virtual bool canClose() = 0;
    // Opens the panel for the document.
    virtual void open(MyDocument *document) = 0;
    // Closes the panel (once): it tells its delegate, the document, windowControllerWillClose()
    // and windowControllerDidClose(); a panel without delegate closes silently.
    virtual void close() = 0;
    // Drops an edit in progress and closes without telling the document.
    virtual void cancel(MyDocument *document) = 0;
};
