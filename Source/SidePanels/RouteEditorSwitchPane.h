#pragma once

#include "MRSwitchPanelController.h"

#include <QString>

class QObject;

// The route editor pane: lays out routes over the whole network (world), near the map's
// centre (local) or in the default way.
class RouteEditorSwitchPane : public MRSwitchPanelController
{
public:
    static inline const QString NibName = QStringLiteral("RouteEditorSwitchPane");

    virtual void setDocument(MyDocument *document) = 0;
    virtual void showWorldPanel(QObject *sender) = 0;
    virtual void showLocalPanel(QObject *sender) = 0;
    virtual void showDefaultPanel(QObject *sender) = 0;
};
