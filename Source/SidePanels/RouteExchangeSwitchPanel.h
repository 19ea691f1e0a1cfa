#pragma once

#include "MRSwitchPanelController.h"

#include <QString>

class QObject;

// The route exchange pane: downloads routes from the route portal and uploads them.
class RouteExchangeSwitchPanel : public MRSwitchPanelController
{
public:
    static inline const QString NibName = QStringLiteral("RouteExchangeSwitchPanel");

    virtual void setDocument(MyDocument *document) = 0;
    virtual void showUploadPanel(QObject *sender) = 0;
};
