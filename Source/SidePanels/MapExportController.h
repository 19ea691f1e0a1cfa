#pragma once

#include "GeoUtils.h"
#include "SidePanels/MRPanelEditorController.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <memory>

class MapView;
class MRModelController;
class MRRoute;
class MRRouteCheckPoint;

// What the map export asks of the route document that owns it.
class MapExportDocument
{
public:
    virtual ~MapExportDocument() = default;
    virtual std::shared_ptr<MRRoute> activeRouteFromTrackContainer() = 0;
    virtual std::shared_ptr<MRModelController> modelController() = 0;
    // The document's main map view, whose section-label style the export takes; may be null.
    virtual MapView *mainMapView() = 0;
    virtual void showAlertWithErrorMessage(const QString &message) = 0;
};

// Writes the active route's map of a route document as a PDF file and renders the route's cover
// image and its check points' nano maps, with an off-screen map view of its own.
//
// A PDF export whose tiles are still loading waits once for the tile pipeline's "after waiting"
// notification, at most ExportWaitTimeout seconds, then writes the file once with what it has;
// a failed write is shown to the user. Main thread only.
//
// The document also installs it as an editor panel of its window's left column; the panel only
// keeps its open state, the export works the same whether it is open or not.
class MapExportController : public MRPanelEditorController
{
    Q_OBJECT

public:
    static constexpr double ExportWaitTimeout = 30.0;
    static inline const QString WindowNibName = QStringLiteral("MapExport");

    // The document owns the controller and outlives it.
    explicit MapExportController(MapExportDocument *document);
    ~MapExportController() override;

    unsigned long mode() const { return _mode; }
    void setMode(unsigned long mode) { _mode = mode; }
    // Made on first use: 100 by 100 points at the origin.
    MapView *exportMapView();
    const QString &fileName() const { return _fileName; }
    const GeoRect &exportGeoRect() const { return _exportGeoRect; }
    // Whether an export waits for tiles.
    bool isWaitingForTiles() const { return _waitToken != 0; }

    // An empty path is refused. Answers whether the export started.
    bool writeToFile(const QString &path);
    void prepareForExportToFile();
    // Writes the PDF of the export rect to the file name (once per export) and stops waiting.
    void tileServerDidLoadImages();

    QImage coverImageForRoute(const std::shared_ptr<MRRoute> &route, QSizeF size);
    QImage nanoMapForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size);

    // The editor panel.
    bool isClosed() const override { return _closed; }
    bool canClose() override { return true; }
    void open(QObject *) override { _closed = false; }
    void close() override { _closed = true; }
    void cancel(QObject *) override { _closed = true; }

private:
    void stopWaiting();

    MapExportDocument *_document;
    unsigned long _mode = 0;
    std::unique_ptr<MapView> _exportMapView;
    GeoRect _exportGeoRect = HVZeroGeoRect;
    QString _fileName;
    platform::NotificationCenter::Token _waitToken = 0;
    QTimer _waitTimer;
    bool _closed = true;
};
