#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoSRTMService.h"
#include "HVWindowController.h"
#include "MainWindowChangeObserver.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>

class HVKeyValueObserver;
class MRTrackController;
class MRTrackPoint;
namespace platform {
class Document;
}
class QCloseEvent;

namespace platform {
class ArrayControllerTableModel;
}

// The track editor: a window with a table of the points of the main document's active track
// (the route, workout or section the document shows), with time, distance and altitude columns.
// Selecting rows selects the point on the map. Its commands split the network at the selection,
// trim the track to it, remove the selected points, and fill in the altitudes of the selected
// points from the SRTM elevation service, counting the outstanding answers in a status line.
//
// Every edit goes to the document of the application's main window at the moment of the action;
// without one the commands do nothing. The table shows that document's track controller, and
// follows the main window when another document window becomes main.
//
// The window is a tool window, so that it never becomes the main window itself. Closing it closes
// the controller: bindings go, the controller is disposed, and the application makes a new one
// the next time. Main thread only; elevation answers are moved to the main queue.
class TrackEditorController : public HVWindowController,
                              public platform::Responder,
                              public platform::UserInterfaceValidations
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("TrackEditor");
    static inline const QString TimeColumnIdentifier = QStringLiteral("timeColumn");
    static inline const QString DistanceColumnIdentifier = QStringLiteral("distanceColumn");
    static inline const QString AltitudeColumnIdentifier = QStringLiteral("altitudeColumn");
    static inline const QString NoNameKey = QStringLiteral("noName");
    // The usage category counted for each elevation request.
    static inline const QString ElevationUsageCategory = QStringLiteral("SE");
    // The wait before the title, the shown track and the columns follow a selection change.
    static constexpr double ContentUpdateDelay = 0.1;

    using Factory = std::function<std::unique_ptr<TrackEditorController>(HVWindowControllerDelegate *delegate)>;
    // Asks for the altitude of one coordinate; the handler may run on any thread.
    using AltitudeLookup = std::function<void(CLLocationCoordinate2D coordinate, GeoSRTMService::AltitudeHandler handler)>;

    explicit TrackEditorController(HVWindowControllerDelegate *delegate);
    ~TrackEditorController() override;

    QString windowNibName() const override;

    // A new editor told of its closing by the delegate, its window built; nullptr without a
    // factory. The caller holds it. The application installs the factory at start-up.
    static std::unique_ptr<TrackEditorController> windowControllerWithDelegate(HVWindowControllerDelegate *delegate);
    static void setFactory(Factory factory);

    // Where the altitudes come from: the shared SRTM service unless another lookup is set (an
    // empty one restores the service).
    static void setAltitudeLookup(AltitudeLookup lookup);

    // ---- Window ----

    // Shows the window in front; on the next turn of the main task queue the map selects the
    // table's selected point. Showing a closed controller fails its check.
    void showWindow(QObject *sender);
    bool windowShouldClose(QObject *sender);

    // ---- Commands ----

    void splitAtSelection(QObject *sender);
    void trimToSelection(QObject *sender);
    void removeSelection(QObject *sender);
    // The window's standard delete command: removeSelection.
    void delete_(QObject *sender);
    void loadElevation(QObject *sender);
    // The main document can remove the selection from its active track; NO without one.
    bool canRemoveSelection() const;

    // ---- Updates ----

    // Empty for a count below 2 (or NSNotFound), otherwise "Loading (n)".
    void updateDownloadStatusRemaining(qsizetype remaining);
    void updateForTrackPointsArrayControllerSelectionIndexesChange();
    void delayedupdateForTrackPointsArrayControllerSelectionIndexesChange();
    void updateForTrackPointsContentChange();
    // The time column shows only while the last point of the list has a time.
    void updateTableColumns();

    // ---- Outlets ----

    // The track controller the table shows: the main document's active track controller.
    const std::shared_ptr<MRTrackController> &trackPointsArrayController() const { return _ibTrackPointsArrayController; }
    QTableView *tableView() const { return _tableView; }
    QLabel *loadElevationStatusField() const { return _loadElevationStatusField; }
    QPushButton *splitButton() const { return _splitButton; }
    QPushButton *trimButton() const { return _trimButton; }
    QPushButton *removeButton() const { return _removeButton; }
    QPushButton *loadElevationButton() const { return _loadElevationButton; }

    // ---- Responder ----

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(QObject *item) override;

    QString localizedStringForKey(const QString &key) override;

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupLocalisation() override;
    void setupBindings() override;
    void teardownBindings() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The main document, or nullptr.
    static std::shared_ptr<platform::Document> mainDocument();
    // Shows the track controller in the table (nullptr: an empty table) and watches its
    // selection and points.
    void setTrackPointsArrayController(const std::shared_ptr<MRTrackController> &controller);
    void updateForMainWindowChange();
    // The controls bound to canRemoveSelection follow it.
    void triggerChangeValueForCanRemoveSelection();
    void scheduleContentUpdate();
    QString taskSignature(const char *task) const;
    // The answer of one elevation request, on the main queue.
    void applyElevationAnswer(const std::shared_ptr<MRTrackPoint> &point, double altitude, const platform::Error &error,
                              const std::shared_ptr<qsizetype> &remaining);

    std::shared_ptr<MRTrackController> _ibTrackPointsArrayController;
    QPointer<QTableView> _tableView;
    QPointer<QLabel> _loadElevationStatusField;
    QPointer<QPushButton> _splitButton;
    QPointer<QPushButton> _trimButton;
    QPointer<QPushButton> _removeButton;
    QPointer<QPushButton> _loadElevationButton;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    std::shared_ptr<HVKeyValueObserver> _trackPointsArrayControllerObserver;
    MainWindowChangeObserver _mainWindowObserver;
};
