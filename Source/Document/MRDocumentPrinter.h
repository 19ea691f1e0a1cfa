#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <utility>

class MapView;
class MRPrintMapWait;
class MyDocument;
class QObject;
class QPrintDialog;
class QPrinter;

namespace platform {
class Error;
struct PrintInfo;
}

// Printing a route document prints a map of its own: the active route (or the preview route)
// over the background map, one zoom level more detailed than the screen. The view is built for
// a print run and dropped when the run ends, so that the next run shows the then current map and
// route. The platform asks the document to print; the document hands the run to this object.
//
// Also the developer's report on the document's selection (selectionInfo:).
//
// Main thread only.
class MRDocumentPrinter
{
public:
    explicit MRDocumentPrinter(MyDocument &document);
    ~MRDocumentPrinter();

    MRDocumentPrinter(const MRDocumentPrinter &) = delete;
    MRDocumentPrinter &operator=(const MRDocumentPrinter &) = delete;

    // The identifier of the print run's map view.
    static inline const QString PrintMapViewIdentifier = QStringLiteral("DocumentPrintMapView");
    // The print run's map view, built on first use and kept until the run ends; nullptr without
    // the document's map view.
    MapView *printView();
    platform::PrintInfo printInfo() const;
    void printDocument(QObject *sender);
    // Prints the print view into the printer; the run's end drops the view.
    bool printToPrinter(QPrinter &printer, platform::Error *error);
    // Waits for the print view's tiles (MRPrintMapWait), keeping the window usable meanwhile.
    void prepareToPrint(std::function<void(bool ready)> ready);
    void documentDidPrint(bool didPrint);
    // After a print whose wait ended without some of its tiles: says which are blank on the page.
    void tellOfMissingPrintTiles();
    // The print panel with the page setup reachable from it; the caller opens it.
    QPrintDialog *printOperationWithSettings(const QVariantMap &settings, platform::Error *error);
    // The disposal of the document: a print run that never ended leaves its view, which still
    // draws the document's network.
    void endUnfinishedPrintRun();

    // The report on the selected route, workout, activity, way point and section.
    QString selectionInfoText() const;
    // The report shown in a modal alert titled "Selection Details".
    void selectionInfo(QObject *sender);
    // The developer's snapshots of the selection and of the whole network, written to the log.
    void writeSelectionSnapshot(QObject *sender);
    void writeModelSnapshot(QObject *sender);

private:
    MyDocument &_document;

    QPointer<MapView> _printView;
    QPointer<MRPrintMapWait> _printMapWait;
    // The tiles the last print's wait ended without, and how many the print has.
    QList<std::pair<int, int>> _printMissingTiles;
    int _printTileCount = 0;
};
