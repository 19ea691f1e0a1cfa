#pragma once

class QWidget;

// A delegate of side-panel editors that shows an opening panel's content view in a content area
// of its own (the switch panels). Asked when the delegate is no editor pane host.
class MRContentViewHost
{
public:
    virtual ~MRContentViewHost() = default;
    virtual void installContentView(QWidget *view) = 0;
};
