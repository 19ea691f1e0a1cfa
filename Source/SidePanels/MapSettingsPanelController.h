#pragma once

class MyDocument;
class QWidget;

// The map settings of the document, shown as a pane pushed over the open side panel. It is not
// a side panel of its own: opening other panels leaves it alone.
class MapSettingsPanelController
{
public:
    virtual ~MapSettingsPanelController() = default;

    virtual void setDocument(MyDocument *document) = 0;
    virtual QWidget *contentView() = 0;
};
