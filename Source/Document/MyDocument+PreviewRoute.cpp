#include "MyDocument.h"

#include "HVKeyValueObserver.h"
#include "MRRoute.h"
#include "SidePanels/DiaryBrowserController.h"
#include "SidePanels/DocumentSourceController.h"

// The preview route and the track container whose points the document shows.

std::shared_ptr<MRRoute> MyDocument::previewRoute() const
{
    return nullptr;
}

void MyDocument::setPreviewRoute(const std::shared_ptr<MRRoute> &)
{
}

std::shared_ptr<platform::Object> MyDocument::activeRoutePointsTrackContainer() const
{
    return activeSelectedRoute();
}

std::shared_ptr<MRRoute> MyDocument::activeRouteFromTrackContainer()
{
    return std::dynamic_pointer_cast<MRRoute>(activeRoutePointsTrackContainer());
}

void MyDocument::updateArrangedRoutePointsForActiveRoute()
{
}

std::shared_ptr<ASActivity> MyDocument::selectedActivity() const
{
    if (_sourceController) {
        if (const auto browser = _sourceController->diaryBrowser())
            return browser->selectedActivity();
    }
    return nullptr;
}
