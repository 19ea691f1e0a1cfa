#pragma once

#include "Platform/Foundation/NotificationCenter.h"

#include "GeoViewPackage/ColourTilesServer.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"
#include "GeoViewPackage/MRLayoutElementController.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <memory>

// A document's model and map view for the layout element controller's tests: the map shows a
// few kilometres around Zurich on an 800 × 600 view, and way points are placed by view point,
// so that each test reads as the clicks a user makes.
namespace layouttest {

// What the document hears from the map view: warning and assistance keys (an empty key for a
// cleared warning), the routes whose status was shown and the exceptions the view caught.
class RecordingUser : public MapViewUserDelegate
{
public:
    void showWarningStatusMessage(const QString &messageKey) override { warnings << messageKey; }
    void showAssistanceStatusMessage(const QString &messageKey) override { assistance << messageKey; }
    void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) override { statusRoutes << route; }
    void showAlertWithException(std::exception_ptr exception) override
    {
        alerts << platform::describeException(exception);
    }

    // The warnings other than the clearing of the line.
    QStringList shownWarnings() const
    {
        QStringList shown;
        for (const QString &key : warnings)
            if (!key.isEmpty())
                shown << key;
        return shown;
    }

    QStringList warnings;
    QStringList assistance;
    QList<std::shared_ptr<MRRoute>> statusRoutes;
    QStringList alerts;
};

// Counts the notifications of one name from one sender.
class NotificationCount
{
public:
    NotificationCount(const QString &name, const void *object)
    {
        _token = platform::NotificationCenter::defaultCenter().addObserver(
            name, object, [this](const platform::Notification &) { ++count; });
    }
    ~NotificationCount() { platform::NotificationCenter::defaultCenter().removeObserver(_token); }
    NotificationCount(const NotificationCount &) = delete;
    NotificationCount &operator=(const NotificationCount &) = delete;

    int count = 0;

private:
    platform::NotificationCenter::Token _token = 0;
};

class LayoutElementFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        model = std::make_shared<MRModelController>();
        undo = std::make_shared<HVUndoManager>();
        model->setUndoManager(undo);
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        sectionsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
        sectionsController->setSelectsInsertedObjects(false);
        model->setSectionsController(sectionsController);
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));

        view = std::make_unique<MapView>();
        view->setModelController(model);
        view->setUserDelegate(user);
        view->setFrame(QRectF(0, 0, 800, 600));
        view->setCenterGeoPoint(modeltest::geoPoint(8.51, 47.305));
        view->updateDisplayGeoRect();
        view->bind(MapView::WayPointsBinding, model->wayPointsController(), QStringLiteral("arrangedObjects"));
        view->bind(MapView::SectionsBinding, sectionsController, QStringLiteral("arrangedObjects"));
    }

    void TearDown() override
    {
        platform::setDebugEnabled(false);
        view->modeState().setInteractionMode(MapView::MVSelectionMode);
        view->unbind(MapView::WayPointsBinding);
        view->unbind(MapView::SectionsBinding);
        view->dispose();
        view.reset();
        model->dispose();
    }

    // ---- The network, by view point ----

    GeoPoint geoAt(CGPoint point) const { return view->geoPointForScreenPoint(point); }
    CGPoint pointOf(const std::shared_ptr<MRWayPoint> &wayPoint) const
    {
        return view->screenPointForGeoPoint(wayPoint->geoPosition());
    }

    std::shared_ptr<MRWayPoint> addWayPoint(const QString &name, CGPoint point)
    {
        const GeoPoint geo = geoAt(point);
        const auto wayPoint = net.add(name, geo.lon, geo.lat);
        model->addWayPoint(wayPoint);
        return wayPoint;
    }
    std::shared_ptr<MRWayPoint> wp(const char *name) const { return net.at(QString::fromUtf8(name)); }
    MRSectionPtr addSection(const char *a, const char *b)
    {
        const auto section = net.section(QString::fromUtf8(a), QString::fromUtf8(b));
        model->addSection(section);
        return section;
    }
    // The view's visible set, as its deferred update after a model change makes it.
    void refresh() { view->updateVisibleElements(); }

    // ---- Clicks ----

    // An event of the kind the map view hands the controller: a press, or the press of a double
    // click.
    static QMouseEvent press(bool doubleClick = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QMouseEvent(doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, QPointF(),
                           QPointF(), Qt::LeftButton, Qt::LeftButton, modifiers);
    }

    // One step of the user: the event's undo group is closed afterwards.
    void step(const std::function<void()> &work)
    {
        work();
        finishStep();
        refresh();
    }
    void finishStep()
    {
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return undo->groupingLevel() == 0; }));
    }

    // A mouse-down straight to the controller, as its one classification.
    void down(CGPoint point, bool doubleClick = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        step([&] {
            QMouseEvent event = press(doubleClick, modifiers);
            controller->mouseDown(&event, geoAt(point));
        });
    }
    void move(CGPoint point) { controller->mouseMoved(nullptr, geoAt(point)); }

    // Events through the map view, as the window delivers them.
    void sendMouse(QEvent::Type type, CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendMouse(type, point, modifiers, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton);
    }
    // A move with the button held is a drag.
    void sendMouse(QEvent::Type type, CGPoint point, Qt::KeyboardModifiers modifiers, Qt::MouseButtons held)
    {
        const QPointF position = view->widgetPointFromViewPoint(point);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : held;
        QMouseEvent event(type, position, position, view->mapToGlobal(position), button, buttons, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void clickMap(CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        step([&] {
            sendMouse(QEvent::MouseMove, point, modifiers);
            sendMouse(QEvent::MouseButtonPress, point, modifiers);
            sendMouse(QEvent::MouseButtonRelease, point, modifiers);
        });
    }

    // ---- The undo stack ----

    void undoStep()
    {
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        refresh();
    }
    void redoStep()
    {
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        refresh();
    }

    ColourTilesServerScope tiles;
    UserDefaultScope showTracks{MapView::ShowTracksKey, true};
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<HVUndoManager> undo;
    std::shared_ptr<HVExtendedArrayController> sectionsController;
    routetest::RouteNetwork net;
    std::shared_ptr<RecordingUser> user = std::make_shared<RecordingUser>();
    std::unique_ptr<MapView> view;
    std::shared_ptr<MRLayoutElementController> controller;
};

} // namespace layouttest
