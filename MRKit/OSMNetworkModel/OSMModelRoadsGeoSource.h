#pragma once

#include "OSMNetworkTypes.h"

#include "OSMModelGeoSource.h"
#include "TBDispatchQueue.h"

#include <QByteArray>

#include <memory>
#include <mutex>

class OSMRoutingModel;

// The roads overlay: a map tile source whose tiles are not downloaded but rendered from the
// on-device OSM routing model, a transparent picture of the roads and trails the router knows,
// drawn at 70 % opacity from zoom 14 on. Enabling it installs this class as the geo kit's model
// tile source, which the map uses as its trails overlay; it cannot be switched off again in the
// same process.
//
// Requests for one tile that arrive while its snapshot is being made share that snapshot. The
// table of waiting requests lives on the serial queue "OSMModelRoadsGeoSource.private".
class OSMModelRoadsGeoSource : public OSMModelGeoSource
{
public:
    // The answers' result kind, whatever the outcome.
    static constexpr std::uint64_t ResultKind = 3;
    // The import options of the tiles: download, altitudes, tile cache read and write.
    static constexpr OSMRoutingImportOptions ImportOptions = OSMRoutingImportOptionDownload
                                                             | OSMRoutingImportOptionUpdateAltitude
                                                             | OSMRoutingImportOptionWriteTile
                                                             | OSMRoutingImportOptionReadTile;

    OSMModelRoadsGeoSource();

    // YES (once) enables the overlay for the rest of the process; NO does nothing.
    static void setOSMModelRoadsGeoSourceEnabled(bool enabled);
    static bool isOSMModelRoadsGeoSourceEnabled();
    // The serial queue "OSMModelRoadsGeoSource.private" of the waiting requests.
    static std::shared_ptr<TBSerialDispatchQueue> privateDispatchQueue();
    // PNG data of a transparent 256 × 256 image: the answer below zoom 14.
    static QByteArray emptyTileData();

    // The routing model of the tiles; the shared model, taken on the first read, when none was set.
    std::shared_ptr<OSMRoutingModel> model();
    void setModel(const std::shared_ptr<OSMRoutingModel> &model);
    OSMRoutingImportOptions importOptions() const { return ImportOptions; }

    // Renders the request's tile (see the class comment) and answers its PNG data, the
    // snapshot's error and ResultKind; writes the data to the request's disk path when it has
    // one. Below zoom 14 answers the empty tile at once.
    void loadRequest(const GeoSourceRequestPtr &request, LoadCompletionHandler completionHandler) override;

    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    std::uint64_t minZoomLevel() const override;
    bool isATSCompliant() const override;
    QString contentFileExtension() const override;
    std::uint64_t featureSet() const override;
    double alpha() const override;
    bool canRenderInHIDPI() const override;

    // Writes the tile data through a file beside it, so that a crash never leaves half a tile
    // for the map's tile cache to show. Failures are traced, not reported.
    static void writeTileData(const QByteArray &data, const QString &path);

private:
    std::mutex _modelMutex;
    std::shared_ptr<OSMRoutingModel> _model;
};
