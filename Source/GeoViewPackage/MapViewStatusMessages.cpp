/*
 * Passes the map's status messages on to the view's user delegate. The delegate is fetched anew on
 * each call, so a changed one is picked up at once, and a message sent while there is none is
 * dropped, not queued.
 */
#include "MapViewStatusMessages.h"

#include "MapView.h"

void MapViewStatusMessages::displayStatusMessageForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (const auto delegate = _view.userDelegate())
        delegate->showStatusMessageForRoute(route);
}

void MapViewStatusMessages::displayWarningMessage(const QString &messageKey)
{
    if (const auto delegate = _view.userDelegate())
        delegate->showWarningStatusMessage(messageKey);
}

void MapViewStatusMessages::removeWarningMessage(const QString &messageKey)
{
    if (const auto delegate = _view.userDelegate())
        delegate->removeWarningStatusMessage(messageKey);
}

void MapViewStatusMessages::displayAssistanceMessage(const QString &messageKey)
{
    if (const auto delegate = _view.userDelegate())
        delegate->showAssistanceStatusMessage(messageKey);
}
