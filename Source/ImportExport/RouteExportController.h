#pragma once

#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class HVActionToolbar;
class HVActionToolbarItem;
class HVConfigurableColumnTableView;
class HVKeyValueObserverChange;
class HVLabelGridView;
class MRRoute;
namespace platform {
class Document;
}
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace platform {
class ArrayControllerTableModel;
}

// The side panel with which the user exports routes of the document: it lists the routes the
// document offers, each with a check box, and writes the checked ones either to a GPX or TCX file
// chosen in a save sheet (mode 1) or to a private temporary GPX file that it hands to a GPS
// loader program (mode 2). The routes may be reduced to a maximum number of track points first,
// and a boundary route may be added that runs the selected route with an out-and-back detour
// into every branch at its check points. The selected route, compressed when compression is on,
// is the document's preview route.
//
// Main thread only.
class RouteExportController : public MRRouteItemBrowser
{
    Q_OBJECT

public:
    enum Mode : int {
        ExportToFileMode = 1,
        SendToGPSUnitMode = 2,
    };

    static inline const QString NibName = QStringLiteral("RouteExport");
    static inline const QString TableViewIdentifier = QStringLiteral("ExportRoutesTableView");
    static inline const QString DistanceColumnIdentifier = QStringLiteral("ExportRoutesDistanceColumn");
    static inline const QString DateColumnIdentifier = QStringLiteral("ExportRoutesDateColumn");

    // The user defaults the panel reads.
    static inline const QString CompressTracksKey = QStringLiteral("RouteExportCompressTracks");
    static inline const QString CompressTrackPointCountKey = QStringLiteral("RouteExportCompressTrackPointCount");
    static inline const QString ExportBoundaryRouteKey = QStringLiteral("RouteExportExportBoundaryRoute");
    // The program that loads a GPX file, given as its one argument, into a GPS unit; looked up
    // on the PATH.
    static inline const QString GPSLoaderApplicationKey = QStringLiteral("RouteExportGPSLoaderApplication");
    static inline const QString DefaultGPSLoaderApplication = QStringLiteral("qmapshack");

    static inline const QString NothingToExportMessageKey = QStringLiteral("nothingToExport");
    // The feature counts of the two export paths.
    static inline const QString LoaderUsageCategory = QStringLiteral("OL");
    static inline const QString FileUsageCategory = QStringLiteral("OF");
    // The context of the panel's observations of the user defaults.
    static constexpr std::intptr_t SettingsObservationContext = 2001;
    // The smallest point count a compressed copy is made with: its two ends.
    static constexpr std::uint64_t MinimumCompressTrackPointCount = 2;
    // The wait before the rows are sorted again after a change of the selection, in seconds.
    static constexpr double ResortDelay = 1.5;

    // initWithDelegate:mode: — the file type starts as the GPX document type.
    explicit RouteExportController(platform::Document *delegate = nullptr, int mode = ExportToFileMode);
    ~RouteExportController() override;

    int mode() const { return _mode; }

    // The routes the document offers.
    const QList<std::shared_ptr<MRRoute>> &exportRoutes() const { return _exportRoutes; }
    virtual void setExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes);
    // MRGPXDocumentType or MRGarminHistoryDocumentType (TCX).
    const QString &exportFileType() const { return _exportFileType; }
    void setExportFileType(const QString &type) { _exportFileType = type; }

    // ---- Panel life ----

    QString windowNibName() const override { return NibName; }
    // Opens the panel with the offered routes as its rows, every one checked.
    void open(QObject *sender) override;
    void dispose() override;

    // ---- Export ----

    // The export button: mode 2 hands the routes to the GPS loader and closes the panel, mode 1
    // runs the save sheet. Without checked routes the user is told "nothingToExport".
    void exportCheckedRoutes(QObject *sender);
    // The checked routes in list order (compressed when compression is on), followed by the
    // boundary route of the selected row when that is asked for; empty when none is checked.
    QList<std::shared_ptr<MRRoute>> routesForExport();
    // A copy of the route reduced to at most "RouteExportCompressTrackPointCount" track points
    // (at least 2), with the route's name and speed; nullptr for a route without track.
    std::shared_ptr<MRRoute> compressedRouteForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The route with an out-and-back detour into every section of the document's network that
    // branches off at one of its check points and that neither route holds yet, named "{name}".
    std::shared_ptr<MRRoute> boundaryRouteForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The UTF-8 text of the routes as "gpx" or "tcx"; a null array for another type or no routes.
    QByteArray dataForExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes, const QString &type) const;
    // Writes the data of the routes, typed by the path's extension, atomically to the path;
    // false with the error when there is nothing to write or the write fails.
    bool exportRoutesToFile(const QList<std::shared_ptr<MRRoute>> &routes, const QString &filePath,
                            platform::Error *error = nullptr) const;
    // Proposes the first route's name (its identifier when it has none) in the document's save
    // sheet; the panel closes when the sheet ends.
    void exportWithSavePanel(QObject *sender);
    // Hands the file to the GPS loader program, or warns that the program is missing. Answers
    // whether the program was started.
    bool sendRouteFile(const QString &filePath);
    // The selected route, or its compressed copy, becomes the document's preview route.
    void updateForPreviewCompressedRoute();

    // ---- The panel's views ----

    QTableView *routesTableView() const;
    QCheckBox *compressTracksCheckBox() const;
    QLineEdit *compressTrackPointCountField() const;
    QCheckBox *exportBoundaryRouteCheckBox() const;
    QPushButton *exportButton() const;

    // The remembered preview and the point count it was made with.
    const std::shared_ptr<MRRoute> &compressedRoute() const { return _compressedRoute; }
    std::uint64_t compressedRouteCompression() const { return _compressedRouteCompression; }

    // Replaces the rows by one row per route, checked when it is the document's active selected
    // route or the only route; nothing happens for no routes.
    void setCheckRoutes(const QList<std::shared_ptr<MRRoute>> &routes);
    // The routes of the checked rows, in list order.
    QList<std::shared_ptr<MRRoute>> checkedRowRoutes() const;

protected:
    // The point count of a compressed copy: the user default, raised to 2 below 3.
    static std::uint64_t compressTrackPointCount();
    static bool compressTracks();
    // Writes the routes' GPX into a new private temporary file for the loader; its path, or a
    // null string with the error.
    QString writeLoaderFile(const QList<std::shared_ptr<MRRoute>> &routes, platform::Error *error) const;
    void presentExportError(const platform::Error &error);

    // ---- The base's hooks ----

    void updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &change) override;
    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    std::optional<QStringList> tableViewOptionalColumnIdentifiers(HVConfigurableColumnTableView *table);

    void loadWindow() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;

private:

    QString taskSignature(const QString &operation) const;

    int _mode = ExportToFileMode;
    std::shared_ptr<MRRoute> _compressedRoute;
    std::uint64_t _compressedRouteCompression = 0;
    QList<std::shared_ptr<MRRoute>> _exportRoutes;
    QString _exportFileType;
    bool _observesSettings = false;

    QPointer<QTableView> _routesTableView;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    QPointer<QCheckBox> _compressTracksCheckBox;
    QPointer<QLineEdit> _compressTrackPointCountField;
    QPointer<QCheckBox> _exportBoundaryRouteCheckBox;
    QPointer<QPushButton> _exportButton;
};
