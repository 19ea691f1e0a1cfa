#pragma once

#include "Platform/AppKit/WindowController.h"

#include <QPointer>

class HVBackgroundView;
class MapView;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class MRVSplitView;

namespace platform {
class SegmentedControl;
}

// The route document's window, built in code: the toolbar's views, the left column with the
// pane stack of the side panels, the map with the workout graph pane below it, the status line
// with the map tools, and the map's context menu with its background-map layer, section rating
// and section label menus. Texts are
// keys until the document's set-up localises them.
//
// Once its widgets exist the window hands itself to its document (MyDocument), which takes the
// views and wires them up before the window is first shown.
class MyDocumentWindow : public platform::WindowController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("MyDocument");
    // The segments of the map tool control: the five map tools and the track editor.
    static constexpr int ModeToolSegmentCount = 6;

    explicit MyDocumentWindow(QWidget *parent = nullptr);
    ~MyDocumentWindow() override;

    MapView *mapView() const;
    // The area of the left column in which the side panels' panes are shown.
    HVBackgroundView *paneContainer() const;
    HVBackgroundView *bookmarkContainer() const;
    platform::SegmentedControl *mapViewModeTools() const;
    QSlider *scaleSlider() const;
    QLineEdit *wayPointSearchField() const;
    QLabel *statusTextField() const;
    QLabel *statusImageView() const;
    QWidget *progressContentView() const;
    QMenu *mapViewContextMenu() const;
    QMenu *mapQualityLayerSelectionMenu() const;
    QMenu *sectionRatingMenu() const;
    QMenu *sectionLabelDisplayMenu() const;
    // The split view of map and workout graph, and the graph's pane.
    MRVSplitView *workingAreaSplitView() const;
    QWidget *workoutGraphPane() const;
    bool isWorkoutGraphCollapsed() const;
    void setWorkoutGraphCollapsed(bool collapsed);

    // The window's frame is kept in the user defaults under this name: set, it takes the frame
    // stored last; hidden or closed, it stores its frame.
    QString frameAutosaveName() const { return _frameAutosaveName; }
    // Takes the stored frame, then steps down and right from every other document window that
    // stands at the same place, as desktop applications cascade their new windows.
    void setFrameAutosaveName(const QString &name);
    // The step from one window of a cascade to the next, and how many steps are tried at most.
    static constexpr int CascadeOffset = 24;
    static constexpr int MaximumCascadeSteps = 64;
    static QString frameDefaultsKey(const QString &name);

protected:
    // Steps the window off the corners of the other document windows (see setFrameAutosaveName).
    void cascadeFromOtherDocumentWindows();

    void loadWindow() override;
    void awakeFromNib() override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeLeftColumn();
    QWidget *makeStatusLine();
    void makeMenus();

    QPointer<MapView> _mapView;
    QPointer<HVBackgroundView> _paneContainer;
    QPointer<HVBackgroundView> _bookmarkContainer;
    QPointer<platform::SegmentedControl> _modeTools;
    QPointer<QSlider> _scaleSlider;
    QPointer<QLineEdit> _searchField;
    QPointer<QLabel> _statusText;
    QPointer<QLabel> _statusImage;
    QPointer<QWidget> _progressContentView;
    QPointer<QMenu> _contextMenu;
    QPointer<QMenu> _layerMenu;
    QPointer<QMenu> _ratingMenu;
    QPointer<QMenu> _labelMenu;
    QPointer<MRVSplitView> _workingArea;
    QPointer<QWidget> _graphPane;
    QString _frameAutosaveName;
};
