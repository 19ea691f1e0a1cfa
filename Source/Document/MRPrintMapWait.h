#pragma once

#include "GeoViewPackage/MapViewTilesServerNotificationObserver.h"

#include <QObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class MapView;
class QProgressDialog;
class QWidget;

// Holds a print run back until its map has come in. The print view is built a moment before
// the page is drawn, and most of its tiles (one level more detailed than the screen) are still
// loading then; a page drawn at once would show the fill, or whatever the caches had, where the
// map belongs. The wait ends, and the run goes on, when every tile of the print view's own level
// has arrived or was given up by the pipeline, or when the pipeline has nothing left to load (no
// tile waiting and none being downloaded), or when no tile has come for the limit's time (a
// slow server goes on as long as its tiles keep coming, a silent one must not keep the print
// back for ever); the page then shows what arrived, and the caller hears which tiles did not.
// The main loop runs meanwhile: after a short moment a progress panel on the document's window
// counts the tiles, and its Cancel ends the run without printing.
class MRPrintMapWait : public QObject, public MapViewTilesServerNotificationObserver
{
public:
    struct Tiles;
    // A tile's place on the printed page: its row and column.
    using Place = std::pair<int, int>;
    // Called once: true to print, false when the user cancelled or the view went; with the
    // view's tiles as they stood then.
    using Completion = std::function<void(bool print, const Tiles &tiles)>;

    // Seconds a print waits at most without any of its tiles coming in.
    static constexpr double WaitLimit = 30.0;
    // Milliseconds of waiting before the progress panel shows.
    static constexpr int PanelDelay = 400;
    // The progress panel's object name.
    static inline const QString PanelName = QStringLiteral("printMapProgress");

    // Calls the completion at once with true when the view's map is complete; else waits, as
    // above, and answers the wait (which deletes itself once it has called the completion).
    // The label is the progress panel's text, shown over the window.
    static MRPrintMapWait *waitForMap(MapView *view, QWidget *window, const QString &label, Completion completion);

    // How much of the view its own level's tiles cover, in places half a tile apart: places under
    // a tile that arrived or that the pipeline gave up count as done, places under a tile still
    // loading do not. A map without a background (no pipeline, "MRMapDownloadQuality" 0, no grid)
    // counts as complete.
    struct Tiles
    {
        int done = 0;
        int all = 0;
        // The tiles under the places: how many, and where on the page those lie that are still
        // missing (row, column, counted from 1 at the top left), row by row.
        int tileCount = 0;
        QList<Place> missing;
        bool complete() const { return done >= all; }
    };
    static Tiles tilesOfView(MapView *view);

    // Ends the wait without printing (the document closes).
    void cancel();

    ~MRPrintMapWait() override;

    // MapViewTilesServerNotificationObserver
    void updateAfterWaitingForImages(const platform::Notification &notification) override;
    void updateWhileWaitingForImages(const platform::Notification &notification) override;
    void updateAfterServiceBecameReady(const platform::Notification &notification) override;

private:
    MRPrintMapWait(MapView *view, QWidget *window, const QString &label, Completion completion);
    // Asks the pipeline again for the view's layers and ends the wait once they are complete.
    void update();
    void finish(bool print);
    QString limitSignature() const;

    // Starts the limit anew: tiles are still coming.
    void restartLimit();

    QPointer<MapView> _view;
    QPointer<QProgressDialog> _panel;
    Completion _completion;
    int _lastDone = 0;
    bool _finished = false;
};
