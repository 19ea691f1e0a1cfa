#pragma once

#include "GeoUtils.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Document;
}
class QObject;
class QWidget;
namespace platform {
class Date;
class Object;
}

// What the route document asks of parts of the application that live outside it: the
// application controller's last-location memory, the selection history, the workout graph and
// the status line of the document window, and the windows the application controller opens for
// the document (the activity store and the place search have headers of their own, beside the
// classes they name). Each is an abstract class, implemented by the part that owns the work; a
// document without one skips that call.

// The application delegate's memory of the last map location, fed when a document is written.
class MRLastLocationUpdating
{
public:
    virtual ~MRLastLocationUpdating() = default;

    virtual void updateLastLocation(const GeoPoint &geoPoint) = 0;
};

// The document's selection history.
class MRSelectionHistoryControlling
{
public:
    virtual ~MRSelectionHistoryControlling() = default;

    // Pushes the delegate's current state (unless disabled or without a delegate).
    virtual void saveState() = 0;
    virtual void dispose() = 0;

    // ---- selection history: restoring a view ----
    // Pops the newest state and hands it to the delegate (unless disabled or without a delegate).
    virtual void restoreState() {}
};

// What the selection history asks of the window whose views it keeps: states are plain
// dictionaries that only the delegate makes, reads and compares.
class MRSelectionHistoryControllerDelegate
{
public:
    virtual ~MRSelectionHistoryControllerDelegate() = default;

    virtual QVariantMap saveStateForHistoryController(MRSelectionHistoryControlling *controller) = 0;
    virtual void restoreStateForHistoryController(MRSelectionHistoryControlling *controller,
                                                  const QVariantMap &state) = 0;
    virtual bool isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                                     MRSelectionHistoryControlling *controller) = 0;
};

// The workout graph of the document window, in the pane below the map.
class MRWorkoutGraphViewControlling
{
public:
    using Factory = std::function<std::shared_ptr<MRWorkoutGraphViewControlling>()>;

    virtual ~MRWorkoutGraphViewControlling() = default;

    virtual void reloadData() = 0;
    // While locked, the graph ignores changes of the points it shows.
    virtual void setLockViewUpdate(bool lock) { (void)lock; }
    // The track container whose points the graph shows.
    virtual void setRepresentedObject(const std::shared_ptr<platform::Object> &object) { (void)object; }
    // Shows the graph's split view when it has something to show and the user wants it.
    virtual void conditionallyShowSplitView() {}
    // The graph's view goes into the pane; the document is its delegate.
    virtual void installInView(QWidget *pane, platform::Document *delegate)
    {
        (void)pane;
        (void)delegate;
    }
    // The split view of map and graph keeps its divider under this name.
    virtual void setSplitViewAutosaveName(const QString &name) { (void)name; }
    virtual void collaseSplitView() {}
    // The graph's texts, localised by the document's set-up.
    virtual QVariantMap *localizedStrings() { return nullptr; }
    virtual void closeView(platform::Document *owner) { (void)owner; }

    // A controller made by the installed factory; nullptr without one.
    static std::shared_ptr<MRWorkoutGraphViewControlling> make();
    static void setFactory(Factory factory);

    // ---- selection history: the graph pane as part of a saved view ----
    // Whether the graph pane is open below the map.
    virtual bool isVisible() const { return false; }
    // Opens or closes the graph pane.
    virtual void showSplitView(bool show) { (void)show; }
};

// The overlay that shows the progress of a long load over the document window.
class MRLoadProgressViewControlling
{
public:
    using Factory = std::function<std::shared_ptr<MRLoadProgressViewControlling>()>;

    virtual ~MRLoadProgressViewControlling() = default;

    virtual void installInView(QWidget *view) = 0;
    virtual void setProgress(double progress) = 0;

    static std::shared_ptr<MRLoadProgressViewControlling> make();
    static void setFactory(Factory factory);
};

// The windows the application controller (the application's delegate) opens for the document's
// toolbar and tools. The document finds them on the application's delegate; a delegate that does
// not implement this class opens none.
class MRApplicationWindowShowing
{
public:
    virtual ~MRApplicationWindowShowing() = default;

    // Opens the track editor window (making it when missing or closed) for the main document's
    // active track; the sender is the document.
    virtual void showTrackEditorPanel(platform::Object *sender) = 0;
    // The diary window, and its training plan.
    virtual void showDiaryWindow(QObject *sender) = 0;
    virtual void showTrainingPlan(QObject *sender) = 0;
};
