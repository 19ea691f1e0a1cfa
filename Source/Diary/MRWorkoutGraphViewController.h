#pragma once

#include "Services/MRDocumentServices.h"
#include "HVGraph2ViewDelegate.h"
#include "HVViewControllerMRV.h"

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Object.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class HVGraph2Row;
class HVGraph2View;
class HVKeyValueObserver;
class HVUserDefaultsObserver;
class MapView;
class MRTrack;
class MRTrackController;
class MRVSplitView;
class MRWorkout;
class MRWorkoutGraphViewControllerDelegate;
class QColor;
class SpeedFormatter;

// The workout graph pane: the profile of one track along its distance (altitude, a distance grid,
// altitude markers, speed with the zones the athlete spent most time in, heart rate with the
// athlete's zones, cadence, power, vertical oscillation, temperature) with other workouts laid
// over it. It fills its graph view from the track controller's points on every reload, answers
// the graph's questions (label texts, point-to-point speeds, deleting the selection), shows or
// collapses the split-view pane that holds the graph, and marks the selected stretch on the map.
//
// Content changes clear the graph at once and rebuild it one second after the last change;
// selection changes move the map's highlight; changes of the observed user defaults reload at
// once. Main thread only.
class MRWorkoutGraphViewController : public HVViewControllerMRV, public MRWorkoutGraphViewControlling
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("WorkoutGraphView");
    static inline const QString AutosaveName = QStringLiteral("WorkoutGraphView");
    // User-defaults keys the pane reads.
    static inline const QString ConditionallyShowsKey = QStringLiteral("MRConditionallyShowsWorkoutGraphView");
    static inline const QString HorizontalIntervalResolutionKey = QStringLiteral("MRHorizontalIntervalResolution");
    static inline const QString VerticalIntervalResolutionKey = QStringLiteral("MRVerticalIntervalResolution");
    static inline const QString AggregatesWithStatisticalValuesKey = QStringLiteral("MRAggregatesWithStatisticalValues");
    // What a missing aggregate reads as.
    static constexpr double MissingValue = -9999999.999999;
    // How long a content change waits for the next before the graph is rebuilt.
    static constexpr double ContentReloadDelay = 1.0;

    MRWorkoutGraphViewController();
    ~MRWorkoutGraphViewController() override;

    // A pane for a document window. Installed, its graph is a widget of the host's window; the
    // pointer then deletes the pane only while that window has not.
    static std::shared_ptr<MRWorkoutGraphViewController> create();

    // ---- Outlets (what the window's layout connects) ----

    void setGraphView(HVGraph2View *graphView);
    HVGraph2View *graphView() const;
    void setTrackController(const std::shared_ptr<MRTrackController> &controller) { _ibTrackController = controller; }
    const std::shared_ptr<MRTrackController> &trackController() const { return _ibTrackController; }
    void setSplitView(MRVSplitView *splitView);
    MRVSplitView *splitView() const;
    // The split view's pane that collapses: the graph view, or the holder it sits in.
    QWidget *collapsibleView() const;
    void setMapView(MapView *mapView);
    MapView *mapView() const;

    // ---- Life cycle ----

    void viewDidLoad() override;
    void setupBindings() override;
    void teardownBindings() override;
    void dispose() override;
    static QStringList observedKeysForPreferencesObservationContext();

    // ---- Content ----

    void setContentTrack(const std::shared_ptr<MRTrack> &track);
    void reloadData() override;
    // Whether the graph view is in a window (a collapsed pane is not).
    bool isVisible() const override;
    std::shared_ptr<MRWorkout> contentTrackAsWorkout() const;
    // The delegate's aggregate when it answers one, else the content track's value; else the
    // missing-value marker.
    double doubleValueForContentTrackForKeyPath(const QString &keyPath) const;
    void setVerticalExtendFactor(double factor);
    double scaleFactorForY() const { return _scaleFactorForY; }
    double horizontalCompressionUnit() const { return _horizontalCompressionUnit; }
    unsigned char lockViewUpdate() const { return _lockViewUpdate; }
    void setLockViewUpdate(bool lock) override { _lockViewUpdate = lock ? 1 : 0; }
    MRWorkoutGraphViewControllerDelegate *delegate() const { return _delegate.get(); }
    void setDelegate(const std::shared_ptr<MRWorkoutGraphViewControllerDelegate> &delegate) { _delegate = delegate; }
    const std::shared_ptr<SpeedFormatter> &speedFormatter() const { return _speedFormatter; }
    // The document window's active route, workout or section: Delete reaches the document only
    // while one is set.
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { _representedObject = object; }
    const std::shared_ptr<platform::Object> &representedObject() const { return _representedObject; }

    // ---- Document window ----

    // Puts the graph into the window's pane below the map, with the document as data owner.
    void installInView(QWidget *pane, platform::Document *document) override;
    using HVViewControllerMRV::closeView;
    void closeView(platform::Document *owner) override;
    QVariantMap *localizedStrings() override;

    // ---- Split pane ----

    void setSplitViewAutosaveName(const QString &name) override;
    void collaseSplitView() override;
    void unCollaseSplitView();
    void showSplitView(bool show) override;
    void conditionallyShowSplitView() override;
    // The proposed minimum plus the split view's constraint height.
    double splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const;
    bool splitViewCanCollapseSubview(QWidget *subview) const;

    // ---- Graph-view delegate answers ----

    bool graphViewDeleteSelection(HVGraph2View *graphView, const platform::ObjectPtr &selection);
    std::optional<platform::ObjectList> graphRowDisplayDataPointsForObjects(HVGraph2Row &row,
                                                                           const platform::ObjectList &objects,
                                                                           const QString &keyPath);
    // A null string is the nil answer.
    QString graphViewStringForObjectsRange(HVGraph2View *graphView, const platform::ObjectList &objects,
                                           const QString &keyPath);

    // ---- Row builders ----

    void addCustomRow(const QString &keyPath, const QColor &color, const std::shared_ptr<platform::Formatter> &formatter);
    void addHeartRateZoneRow(unsigned zone, const QString &label, const QColor &color, int location, int length);
    void addSpeedZoneRow(const QString &zoneKey, const QColor &color, double lowerLimit, double upperLimit);
    void addPrimarySpeedZoneRowForWorkout(const std::shared_ptr<MRWorkout> &workout, unsigned activityType);

    // ---- Observation callbacks ----

    void updateForTrackSelectionChange();
    void updateForDataPointsControllerContentObservationChange();

    QString localizedStringForKey(const QString &key) override;

protected:
    void loadView() override;

private:
    class GraphDelegate;
    // The signature of a deferred call of the pane.
    QString signatureFor(const char *operation) const;
    void scheduleReload(const char *operation, double delay);
    std::shared_ptr<HVGraph2Row> addRowsForOverlay(const std::shared_ptr<HVGraph2Row> &baseRow,
                                                   const std::shared_ptr<MRWorkout> &other, const QColor &primary,
                                                   const QString &title);

    QPointer<HVGraph2View> _ibGraphView;
    std::shared_ptr<MRTrackController> _ibTrackController;
    QPointer<MRVSplitView> _ibSplitView;
    QPointer<QWidget> _collapsibleView;
    QPointer<MapView> _ibMapView;
    double _scaleFactorForY = 5.0;
    double _horizontalCompressionUnit = 250.0;
    unsigned char _lockViewUpdate = 0;
    std::shared_ptr<SpeedFormatter> _speedFormatter;
    std::shared_ptr<HVKeyValueObserver> _trackControllerObserver;
    std::shared_ptr<HVUserDefaultsObserver> _preferencesObservation;
    std::shared_ptr<MRWorkoutGraphViewControllerDelegate> _delegate;
    std::shared_ptr<platform::Object> _representedObject;
    std::unique_ptr<GraphDelegate> _graphDelegate;
    QVariantMap _localizedStrings;
};
