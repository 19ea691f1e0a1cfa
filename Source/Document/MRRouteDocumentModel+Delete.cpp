/*
 * Carries out the document's edit commands on the route network: deleting, duplicating and
 * copying. For a selection, handleDeleteSelection chooses between two paths: a section or way
 * point that a route runs over leads to the detour question, anything else to the cascade, which
 * gathers what depends on the selected objects. Both questions are alerts whose buttons call a
 * confirmed... method later, so those methods check the model again before they change it.
 * Deletions run from the dependent to the independent, routes before sections before way points,
 * and go through the model controller's undoable calls.
 */
#include "MRRouteDocumentModel.h"

#include "MyDocument.h"

#include "Converter/MRGPXExchange.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVStringLocalizer.h"
#include "HVUndoManager.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/RoutesBrowserController.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLNode.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

// The edit commands of the route network: deleting with what depends on it, duplicating a
// route and copying the selected part of a track.

namespace MRRouteDocumentModelDeleteFile {

// The detour question reads its texts from this table; the cascade's question names no table for
// its own.
const QString HelpStringsTable = QStringLiteral("HelpStrings");

template<typename T>
QList<std::shared_ptr<T>> elementsOf(const platform::ObjectList &objects)
{
    // A failed cast gives null and is skipped, so objects of another type drop out, the result
    // holds no null pointers and the order of the input stays.
    QList<std::shared_ptr<T>> elements;
    for (const auto &object : objects)
        if (auto element = std::dynamic_pointer_cast<T>(object))
            elements.append(std::move(element));
    return elements;
}

template<typename T>
platform::ObjectList objectsOf(const QList<std::shared_ptr<T>> &elements)
{
    // Widens a typed list to the general object list that undoableDeleteObjects is given here. The
    // pointers are shared, so the elements themselves are not copied.
    return platform::ObjectList(elements.begin(), elements.end());
}

template<typename T>
bool containsElement(const QList<std::shared_ptr<T>> &elements, const T *element)
{
    // Compares addresses, not contents: two sections with equal data still count as different
    // elements.
    return std::any_of(elements.begin(), elements.end(), [element](const auto &e) { return e.get() == element; });
}

// The pasteboard's form of a track: its points as the body of a "gpx" element, which the
// document's paste and other programs read as GPX.
QString pasteboardTextForTrack(const std::shared_ptr<MRTrack> &track)
{
    // A null segment gives an empty string, which copy() takes as the sign to leave the clipboard
    // as it is.
    const platform::XMLElement segment = MRGPXExchange::sharedInstance().xmlNodeForTrackPoints(track->trackPoints());
    if (segment.isNull())
        return {};
    // The points' element goes inside a "trk" element, and the text of that is then wrapped in
    // "gpx", so the result nests as gpx, trk, points.
    platform::XMLElement trk = platform::XMLNode::elementWithName(QStringLiteral("trk"));
    trk.addChild(segment);
    return MRStringWithFormat(QStringLiteral("<gpx>%@</gpx>"), {trk.XMLString()});
}

} // namespace MRRouteDocumentModelDeleteFile

// ---- The Delete command ----

void MRRouteDocumentModel::deleteCommand(QObject *sender)
{
    // The first target found takes the command: the routes browser, then the diary browser, then
    // the map. The returns matter, because without them one key press would delete in a browser
    // and on the map as well.
    if (const auto &sources = _document.sourceController()) {
        if (RoutesBrowserController *routes = sources->routesBrowser()) {
            routes->deleteSelection(sender);
            return;
        }
        if (DiaryBrowserController *diary = sources->diaryBrowser()) {
            diary->deleteSelection(sender);
            return;
        }
    }
    if (MapView *mapView = _document.mapView())
        mapView->deleteSelection();
}

void MRRouteDocumentModel::handleDeleteSelection(MapView *)
{
    if (!_ibModelController)
        return;
    // Both selections are read before anything is asked. A section used by a route is handled
    // ahead of a way point, so with both selected the question is about the section.
    const auto section = _ibModelController->selectedSection();
    const auto wayPoint = _ibModelController->selectedWayPoint();
    if (section) {
        const auto routes = _ibModelController->routesContainingSection(section.get());
        if (!routes.isEmpty()) {
            // Of several routes over the section, the last one goes into the question; it is the
            // one that the "deleteRoute" button removes. confirmedDeleteElementFromRoutes also
            // takes the last route when it looks for a detour.
            askDeleteElementFromRoutes({section, nullptr, routes.last()});
            return;
        }
    }
    if (wayPoint) {
        const auto routes = _ibModelController->routesContainingWayPoint(wayPoint.get());
        if (!routes.isEmpty()) {
            askDeleteElementFromRoutes({nullptr, wayPoint, routes.last()});
            return;
        }
    }
    // Reached when no route uses the selected section or way point. The cascade reads the
    // selection again from the array controllers, which can hold several objects.
    deleteSelectedObjectsWithCascade();
}

// ---- A way point or section that routes use ----

void MRRouteDocumentModel::askDeleteElementFromRoutes(const DeleteElement &element)
{
    const platform::Bundle &bundle = platform::Bundle::main();
    const QString &table = MRRouteDocumentModelDeleteFile::HelpStringsTable;
    const QString title = bundle.localizedStringForKey(QStringLiteral("deleteElementRequiresDetourRoute"), {}, table);
    const QString message =
        bundle.localizedStringForKey(QStringLiteral("deleteElementRequiresDetourRouteDetail"), {}, table)
        + QStringLiteral("\n\n")
        + HVApplicationLocalizer::localize(QStringLiteral("deleteElementRequiresDetourRouteSolution"), table);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    // The handlers keep a weak pointer, so an open question does not keep the document alive; if
    // the document has gone by the time a button is pressed, lock() gives null and nothing
    // happens. The element is captured by value because the reference passed in may not outlive
    // this call.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("OK"), &_document), [weakSelf, element] {
        if (const auto self = weakSelf.lock())
            self->model().confirmedDeleteElementFromRoutes(element, DeleteElementDetourReturnCode);
    });
    // Cancel has no handler: nothing has been changed up to this point, so there is nothing to
    // take back.
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), &_document));
    alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("deleteRoute"), &_document),
                                       [weakSelf, element] {
                                           if (const auto self = weakSelf.lock())
                                               self->model().confirmedDeleteElementFromRoutes(
                                                   element, DeleteElementRouteReturnCode);
                                       });
    alert->showModalForWindow(_document.messages().sheetWindow());
}

void MRRouteDocumentModel::confirmedDeleteElementFromRoutes(const DeleteElement &element, int returnCode)
{
    // The answer arrives some time after the question was put, so the model and the document's
    // state are checked again here.
    if (!_ibModelController || isClosedOrCanceled())
        return;
    const auto &section = element.section;
    const auto &wayPoint = element.wayPoint;
    // Every code other than the one for deleting the route is handled as a request for a detour.
    if (returnCode != DeleteElementRouteReturnCode) {
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("RD"));
        const auto finder = MRRouteController::routeControllerWithModel(_ibModelController);
        std::shared_ptr<MRRoute> route;
        std::shared_ptr<MRRoute> detour;
        if (section) {
            // The route is looked up afresh instead of using element.route, as the network may
            // have changed meanwhile. With routes A and B over the section, B is last and gets the
            // detour; A still contains the section, so the section stays and is selected below,
            // and the next Delete deals with A.
            const auto routes = _ibModelController->routesContainingSection(section.get());
            route = routes.isEmpty() ? nullptr : routes.last();
            detour = route ? finder->findDetourRoute(route, section) : nullptr;
        } else if (wayPoint) {
            const auto routes = _ibModelController->routesContainingWayPoint(wayPoint.get());
            route = routes.isEmpty() ? nullptr : routes.last();
            detour = route ? finder->findDetourRoute(route, wayPoint) : nullptr;
        }
        // Without a detour the route keeps its course. The element is then still in use, and the
        // checks below select it instead of deleting it.
        if (detour)
            route->undoableSetRoute(detour, _undoManager.get());
    } else if (element.route && _ibModelController->containsRoute(element.route.get())) {
        _ibModelController->undoableDeleteObject(element.route);
    }

    // Another route may still use the element: it stays, selected, for the next question.
    if (section) {
        if (!_ibModelController->routesContainingSection(section.get()).isEmpty())
            _ibModelController->setSelectedSection(section);
        else
            _ibModelController->undoableDeleteObject(section);
    }
    if (wayPoint) {
        if (!_ibModelController->routesContainingWayPoint(wayPoint.get()).isEmpty()) {
            _ibModelController->setSelectedWayPoint(wayPoint);
        } else {
            // The selection is recorded as an undo step ahead of the deletion. Undo runs
            // backwards, so the way point is back in the network before its selection step is
            // undone.
            _ibModelController->undoableSetSelectedWayPoint(wayPoint);
            _ibModelController->undoableDeleteObject(wayPoint);
        }
    }
}

// ---- The cascade ----

void MRRouteDocumentModel::deleteSelectedObjectsWithCascade()
{
    if (!_ibModelController)
        return;
    const auto wayPoints = MRRouteDocumentModelDeleteFile::elementsOf<MRWayPoint>(_ibWayPointsController->selectedObjects());
    const auto connected = _ibModelController->sectionsConnectedToWayPoints(wayPoints);
    const auto selectedSections = MRRouteDocumentModelDeleteFile::elementsOf<MRSection>(_ibSectionsController->selectedObjects());
    // The union starts with the connected sections and adds the selected ones not yet in it.
    // Connected A and B with selected B and C give A, B, C, so no section that is both gets handed
    // over for deletion twice.
    QList<std::shared_ptr<MRSection>> sections = connected;
    for (const auto &section : selectedSections)
        if (!MRRouteDocumentModelDeleteFile::containsElement(sections, section.get()))
            sections.append(section);
    // Looked up for the whole union, so a route also counts when it merely runs over a section
    // that goes because of its way point.
    const auto routes = _ibModelController->routesContainingSections(sections);

    // Nothing else depends on them: no question.
    if (!wayPoints.isEmpty() && connected.isEmpty()) {
        _ibModelController->undoableDeleteObjects(MRRouteDocumentModelDeleteFile::objectsOf(wayPoints));
        return;
    }
    // With no way points selected, the selected sections make up the whole deletion, and an empty
    // route list means that nothing runs over them.
    if (!selectedSections.isEmpty() && wayPoints.isEmpty() && routes.isEmpty()) {
        _ibModelController->undoableDeleteObjects(MRRouteDocumentModelDeleteFile::objectsOf(selectedSections));
        return;
    }

    QString title;
    QString message;
    // When way points and sections are selected together, the question is worded for the way
    // points.
    if (!wayPoints.isEmpty()) {
        title = HVApplicationLocalizer::localize(QStringLiteral("deleteWayPointOne"));
        message = HVApplicationLocalizer::localize(QStringLiteral("deleteWayPointWillAlsoDelete"));
    } else if (!selectedSections.isEmpty()) {
        title = HVApplicationLocalizer::localize(QStringLiteral("deleteSectionOne"));
        message = HVApplicationLocalizer::localize(QStringLiteral("deleteSectionWillAlsoDelete"));
    }
    // The message is put together from pieces with nothing inserted between them, so the localized
    // texts must bring their own spacing. For a way point with three connected sections and one
    // route it is the opening text, "manySections" with 3, then "oneRoute".
    if (!connected.isEmpty()) {
        message += connected.size() == 1
                       ? HVApplicationLocalizer::localize(QStringLiteral("oneSection"))
                       : MRStringWithFormat(HVApplicationLocalizer::localize(QStringLiteral("manySections")),
                                            {qlonglong(connected.size())});
    }
    if (!routes.isEmpty()) {
        message += routes.size() == 1 ? HVApplicationLocalizer::localize(QStringLiteral("oneRoute"))
                                      : MRStringWithFormat(HVApplicationLocalizer::localize(QStringLiteral("manyRoutes")),
                                                           {qlonglong(routes.size())});
        // The user sees one of the routes that will go while the question is shown.
        const auto shown = activeSelectedRoute();
        if (!shown || !MRRouteDocumentModelDeleteFile::containsElement(routes, shown.get())) {
            MapView *mapView = _document.mapView();
            // Zooming to the selected route is switched off while the route is selected, so that
            // showing it does not move the map, and then gets its earlier value back, which may
            // have been off already.
            const bool zoomsToFit = mapView && mapView->settings().useZoomToFitSelectedRoute();
            if (mapView)
                mapView->settings().setUseZoomToFitSelectedRoute(false);
            _ibModelController->setSelectedRoute(routes.first());
            if (mapView)
                mapView->settings().setUseZoomToFitSelectedRoute(zoomsToFit);
        }
    }

    // The lists are copied into the handler below, so the answer applies to what was selected when
    // the question was put, even if the selection changes while it is open.
    const DeleteCascade cascade{routes, sections, wayPoints};
    if (cascade.isEmpty())
        return;
    // Without a title or message the user could not tell what would be deleted, so the command
    // stops here.
    if (!HVAssert(!title.isEmpty() && !message.isEmpty()))
        return;
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("OK"), &_document), [weakSelf, cascade] {
        if (const auto self = weakSelf.lock())
            self->model().confirmedDeleteObjects(cascade);
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), &_document));
    alert->showModalForWindow(_document.messages().sheetWindow());
}

void MRRouteDocumentModel::confirmedDeleteObjects(const DeleteCascade &cascade)
{
    if (!_ibModelController || isClosedOrCanceled())
        return;
    // The routes go undoably with the rest, so that one undo brings back the routes together
    // with the sections they run on (and redo takes them again).
    // The question was open for a while: only what the network still holds goes.
    for (auto it = cascade.routes.rbegin(); it != cascade.routes.rend(); ++it)
        if (_ibModelController->containsRoute(it->get()))
            _ibModelController->undoableDeleteObject(*it);

    // Taken before the sections go: afterwards nothing tells which way points they touched.
    const auto touched = _ibModelController->wayPointsForSections(cascade.sections);
    // Sections go after the routes that run on them and before the way points at their ends, so no
    // step removes something that a remaining element of the cascade still needs.
    if (!cascade.sections.isEmpty())
        _ibModelController->undoableDeleteObjects(MRRouteDocumentModelDeleteFile::objectsOf(cascade.sections));

    // Selects one neighbour that survives, so the user keeps a place to go on from. If B is
    // deleted between A and C and the touched list reads B, A, C, then B is skipped, A is selected
    // and the loop ends.
    for (const auto &wayPoint : touched) {
        if (MRRouteDocumentModelDeleteFile::containsElement(cascade.wayPoints, wayPoint.get()))
            continue;
        if (HVAssert(_ibModelController->containsWayPoint(wayPoint.get())))
            _ibModelController->undoableSetSelectedWayPoint(wayPoint);
        break;
    }

    if (!cascade.wayPoints.isEmpty())
        _ibModelController->undoableDeleteObjects(MRRouteDocumentModelDeleteFile::objectsOf(cascade.wayPoints));
}

// ---- Route check points ----

void MRRouteDocumentModel::deleteRouteCheckPoint(QObject *)
{
    // A check point is removed by joining the two sections that meet at its way point, so the
    // route stays whole instead of being cut. A beep tells the user when there is no way point or
    // the join is refused or fails.
    const auto checkPoint = _document.selection().selectedRouteCheckPoint();
    if (!checkPoint || !_ibModelController)
        return;
    MRModelMergeController merge(_ibModelController);
    const auto wayPoint = checkPoint->wayPoint();
    if (!wayPoint || !merge.canJoinWayPoint(wayPoint)) {
        platform::Application::beep();
        return;
    }
    const auto &previous = checkPoint->previousSection();
    const auto &following = checkPoint->followingSection();
    // The neighbour across the shorter section gets the selection: 300 before and 500 after select
    // the previous check point. Equal lengths, or a section missing on either side, select the
    // following one.
    const bool previousIsShorter = previous && following && previous->distance() < following->distance();
    // Fetched before the join, because joining changes the sections from which the neighbours were
    // worked out.
    const auto select = previousIsShorter ? checkPoint->previousCheckPoint() : checkPoint->followingCheckPoint();
    if (merge.joinSectionsAtWayPoint(wayPoint))
        _document.map().setSelectionsForCheckPoint(select);
    else
        platform::Application::beep();
}

// ---- Duplicate and copy ----

std::shared_ptr<MRRoute> MRRouteDocumentModel::duplicateRoute(const std::shared_ptr<MRRoute> &route)
{
    // A null result means that nothing was added; duplicate() then leaves the selection alone.
    if (!route || !_ibModelController)
        return nullptr;
    const auto copy = MRRoute::routeWithRoute(route);
    copy->setName(MRStringWithFormat(platform::Bundle::main().localizedStringForKey(QStringLiteral("routeNameCopy")),
                                     {route->name()}));
    // Added undoably: a copy that undo cannot take away would leave later undo steps acting on a
    // network they do not know.
    _ibModelController->undoableAddRoute(copy);
    return copy;
}

void MRRouteDocumentModel::duplicate(QObject *)
{
    const auto route = activeSelectedRoute();
    if (!route)
        return;
    // The copy becomes the whole selection, replacing the original route, so the next command acts
    // on the copy.
    if (const auto copy = duplicateRoute(route))
        _ibRoutesController->setSelectedObjects({copy});
}

void MRRouteDocumentModel::copy(QObject *sender)
{
    // A selected part of a track comes before the map's own copy. Even when it yields no text the
    // command ends here, and the clipboard keeps what it had.
    if (const auto track = _ibActiveTrackController ? _ibActiveTrackController->selectionTrack() : nullptr) {
        const QString text = MRRouteDocumentModelDeleteFile::pasteboardTextForTrack(track);
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (MapView *mapView = _document.mapView())
        mapView->copy(sender);
}
