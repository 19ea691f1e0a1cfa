#pragma once

class QWidget;

// A delegate of side-panel editors that shows an opening panel's content view in its pane
// stack: the route document makes it the root pane, a route editor hosting a nested panel pushes
// it. A panel asks for this first.
class MREditorPaneHost
{
public:
    virtual ~MREditorPaneHost() = default;
    virtual void showEditorPane(QWidget *view) = 0;
};
