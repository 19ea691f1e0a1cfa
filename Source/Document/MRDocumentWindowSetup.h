#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "MyDocumentWindow.h"

#include "Platform/AppKit/SegmentedControl.h"

class HVKeyValueObserver;
class MRRoute;
class MRSection;
class MRWayPoint;
class MyDocument;

namespace platform {
struct KeyValueChange;
}

// The set-up of the route document's window: the window's views become the document's, the
// model controller meets its array controllers, the map view and the side panels are configured,
// the zoom bar and the context menu are built, the window is localised, and the observations
// through which model, selection and map changes reach the document are registered (and taken
// down again). The document owns it and hands it out as windowSetup(). The observations are
// registered under the document, so that the document's own removal of its observers ends them
// too. Main thread only.
class MRDocumentWindowSetup
{
public:
    explicit MRDocumentWindowSetup(MyDocument &document);
    ~MRDocumentWindowSetup();

    // The key paths observed on every way point, section and route of the controllers. The sets
    // are class-wide; setupDependentKeys makes them again.
    static void setupDependentKeys();
    static QStringList wayPointObservedKeyPaths();
    static QStringList sectionObservedKeyPaths();
    static QStringList routeObservedKeyPaths();

    // Makes the document's window; its widgets are built and wired up at once, so the window
    // is ready before it is shown.
    void makeWindowControllers();
    // The set-up of a loaded window: its views become the document's, then the steps below run
    // in order and the file read is applied.
    void windowControllerDidLoadNib(MyDocumentWindow *windowController);
    void setupViews();
    // The map tool control's tool tips, localised and followed by the tools' keys.
    void setupModeToolTips();
    void setupContextMenu();
    void setupBindings();
    void setupLocalisation();
    void setupZoomButtonBar();
    void setupLocactionSearch();
    void teardownBindings();
    void setUpdateOnObserve(bool update);

    void updateForMapViewZoomLevelChange(const platform::KeyValueChange &change);
    void updateForWayPointsControllerSelectionChange(const platform::KeyValueChange &change);
    void updateForSectionsControllerSelectionChange(const platform::KeyValueChange &change);
    void updateForContentCountBinding(const platform::KeyValueChange &change);
    void updateForWayPointAttributeChange(const std::shared_ptr<MRWayPoint> &wayPoint, const QString &keyPath);
    void updateForWayPointLocationChange(const std::shared_ptr<MRWayPoint> &wayPoint);
    void updateForSectionAttributeChange(const std::shared_ptr<MRSection> &section, const QString &keyPath);
    void updateForRouteAttributeChange(const std::shared_ptr<MRRoute> &route, const QString &keyPath);

    // The document's table ("MyDocument"), then the main menu's, then the kit's.
    QString localizedStringForKey(const QString &key);
    void showWindows();
    // The window's delegate answers.
    bool windowShouldClose(QWidget *window) const;
    bool windowShouldZoom(QWidget *window, const QRect &frame) const;
    QSize windowWillResize(QWidget *window, const QSize &proposedSize) const;

    // The views the window set-up made or was given.
    MyDocumentWindow *windowController() const { return _windowController; }
    QMenu *mapViewContextMenu() const { return _ibMapViewContextMenu; }
    void setMapViewContextMenu(QMenu *menu) { _ibMapViewContextMenu = menu; }
    QMenu *mapQualityLayerSelectionMenu() const { return _ibMapQualityLayerSelectionMenu; }
    void setMapQualityLayerSelectionMenu(QMenu *menu) { _ibMapQualityLayerSelectionMenu = menu; }
    QWidget *bookmarkContainer() const { return _bookmarkContainer; }
    void setBookmarkContainer(QWidget *container) { _bookmarkContainer = container; }
    // The views of the window layout the toolbar and the tools work with; the document's tool
    // accessors keep them here.
    platform::SegmentedControl *mapViewModeTools() const { return _ibMapViewModeTools; }
    void setMapViewModeTools(platform::SegmentedControl *control) { _ibMapViewModeTools = control; }
    QSlider *mapViewScaleSliderView() const { return _ibMapViewScaleSliderView; }
    void setMapViewScaleSliderView(QSlider *slider) { _ibMapViewScaleSliderView = slider; }
    QLineEdit *wayPointSearchFieldView() const { return _ibWayPointSearchFieldView; }
    void setWayPointSearchFieldView(QLineEdit *field) { _ibWayPointSearchFieldView = field; }

private:
    MyDocument &_document;

    QPointer<QWidget> _bookmarkContainer;
    QPointer<QMenu> _ibMapViewContextMenu;
    QPointer<QMenu> _ibMapQualityLayerSelectionMenu;
    QPointer<platform::SegmentedControl> _ibMapViewModeTools;
    QPointer<QSlider> _ibMapViewScaleSliderView;
    QPointer<QLineEdit> _ibWayPointSearchFieldView;
    QPointer<MyDocumentWindow> _windowController;

    // The map view is a widget, not an observable object: its zoom level and interaction mode
    // reach the document through the view's notifications, registered under this flag's
    // address and compared with the values last seen.
    bool _mapViewObserver = false;
    long _observedZoomLevel = 0;
    unsigned long _observedInteractionMode = 0;
    std::shared_ptr<HVKeyValueObserver> _wayPointsControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _sectionsControllerObserver;
};
