// The PDF data of the map view with its overlay controls hidden, and the warning while the tile
// pipeline stands in a fallback service.

#include "MapView.h"

#include "HUDSlider.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "MapViewTilesServer.h"

namespace MapViewImages {

// Makes the PDF data without the overlay controls, and puts up or takes down a warning as the view
// waits for map images. This string identifies the warning in both directions, so showing and
// removing have to use the same one. Both run as delayed tasks on the main queue under separate
// keys.
const QString CanNotDisplaySelectedMapQuality = QStringLiteral("canNotDisplaySelectedMapQuality");

} // namespace MapViewImages

using namespace MapViewImages;

// ---- PDF and tile waiting ----

QByteArray MapView::dataWithPDFInsideRect(const CGRect &rect)
{
    // The overlay controls do not belong on paper; each comes back as it was.
    QWidget *overlays[] = {_routeSlider.slider(), serviceInfoField(), _emptyMessage.emptyMessageView()};
    // A null overlay leaves its slot false and is skipped in both loops. The recorded isHidden is
    // the widget's own flag and, unlike isVisible, does not depend on its parents, so a PDF made
    // while the window is hidden does not leave the overlays hidden.
    bool wasHidden[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!overlays[i])
            continue;
        wasHidden[i] = overlays[i]->isHidden();
        overlays[i]->setHidden(true);
    }
    QByteArray data = GeoView::dataWithPDFInsideRect(rect);
    for (int i = 0; i < 3; ++i)
        if (overlays[i])
            overlays[i]->setHidden(wasHidden[i]);
    return data;
}

void MapView::updateWhileWaitingForImages(const platform::Notification &notification)
{
    GeoView::updateWhileWaitingForImages(notification);
    const auto server = MapViewTilesServer::sharedServer();
    // Warns only if the stored download quality is not 0 and the server has gone over to its
    // fallback; without a server there is no warning.
    if (HVUserDefaults::standardUserDefaults()->integerForKey(MapDownloadQualityKey) != 0 && server
        && server->usesFallbackService()) {
        QPointer<MapView> weakSelf(this);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("displayWarningMessage:")), face(), 0.1,
                                                          [weakSelf] {
                                                              // The pointer turns null when the view is destroyed
                                                              // before the task runs; isDisposed covers a view
                                                              // that is disposed of but still exists.
                                                              if (weakSelf && !weakSelf->isDisposed())
                                                                  weakSelf->statusMessages().displayWarningMessage(
                                                                      CanNotDisplaySelectedMapQuality);
                                                          });
    }
}

void MapView::updateAfterWaitingForImages(const platform::Notification &notification)
{
    GeoView::updateAfterWaitingForImages(notification);
    QPointer<MapView> weakSelf(this);
    // The delay of 2.0 against 0.1 for showing lets a warning queued just before appear first and
    // then be removed.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("removeWarningMessage:")), face(), 2.0,
                                                      [weakSelf] {
                                                          if (weakSelf && !weakSelf->isDisposed())
                                                              weakSelf->statusMessages().removeWarningMessage(CanNotDisplaySelectedMapQuality);
                                                      });
}
