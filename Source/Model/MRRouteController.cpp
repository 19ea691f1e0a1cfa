/*
 * Keeps a small usage count of sections on the sections themselves, as an interaction state that
 * climbs from idle to used to used repeatedly and steps back down on release. The state lives on
 * shared section objects, so whoever else holds a section sees the same marks, and a reset clears
 * them through the model controller. The rest sets up the controller, shows step alerts and guards
 * two route operations against null routes.
 */
#include "MRRouteController.h"

#include "HVDebug.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include <QMessageBox>
#include <QWidget>

MRRouteController::MRRouteController()
{
    setMaximumDeviation(0.0);
}

// Delegates first, so the deviation is already set when the model is stored.
MRRouteController::MRRouteController(const std::shared_ptr<MRModelController> &modelController)
    : MRRouteController()
{
    _modelController = modelController;
}

MRRouteController::~MRRouteController() = default;

std::shared_ptr<MRRouteController> MRRouteController::routeControllerWithModel(
    const std::shared_ptr<MRModelController> &modelController)
{
    return std::make_shared<MRRouteController>(modelController);
}

QWidget *MRRouteController::viewHelper() const
{
    // The QPointer turns null by itself once the widget is destroyed, so callers must expect
    // nullptr even after a view was set.
    return _viewHelper.data();
}

void MRRouteController::setViewHelper(QWidget *view)
{
    _viewHelper = view;
}

void MRRouteController::stepAlert(const QString &step, const QVariant &object)
{
    if (!_displayStepAlert)
        return;
    // repaint() draws at once, where update() would only queue the drawing; the view is therefore
    // current before the modal alert below blocks.
    if (_viewHelper)
        _viewHelper->repaint();
    QMessageBox alert(_viewHelper.data());
    alert.setText(step);
    alert.setInformativeText(object.toString());
    alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // Runs a nested event loop and returns only when the alert is dismissed, so the calling step
    // waits here.
    alert.exec();
}

// ---- Section usage ----

void MRRouteController::retainSectionUsage(const SectionPtr &section)
{
    if (!section)
        return;
    // The count saturates at used repeatedly: three retains from idle still end there, and two
    // releases then reach idle.
    switch (section->interactionState()) {
    case MRSectionInteractionStateUsedRepeatedly:
        break;
    case MRSectionInteractionStateUsed:
        section->setInteractionState(MRSectionInteractionStateUsedRepeatedly);
        break;
    default:
        section->setInteractionState(MRSectionInteractionStateUsed);
        break;
    }
}

void MRRouteController::retainSectionsUsage(const Sections &sections)
{
    // A section listed twice is retained twice, so one idle at the start ends as used repeatedly;
    // null entries are skipped.
    for (const SectionPtr &section : sections)
        retainSectionUsage(section);
}

void MRRouteController::releaseSectionUsage(const SectionPtr &section)
{
    if (!section)
        return;
    // Any state other than used repeatedly drops to idle, so releasing an idle section leaves it
    // idle.
    section->setInteractionState(section->interactionState() == MRSectionInteractionStateUsedRepeatedly
                                     ? MRSectionInteractionStateUsed
                                     : MRSectionInteractionStateIdle);
}

void MRRouteController::releaseSectionsUsage(const Sections &sections)
{
    for (const SectionPtr &section : sections)
        releaseSectionUsage(section);
}

void MRRouteController::resetSectionsUsage()
{
    if (!_modelController)
        hvdebug::fail(HV_CHECK_SITE(true), "resetSectionsUsage needs a data store (_modelController)");
    // Setting the states drops the model's caching flag, whatever it was; a search inside a
    // caching process must keep hitting the caches after a reset.
    const bool caching = _modelController->cachedProcess();
    // Marks a search put off are no longer wanted once every state is idle.
    _deferredMarks.clear();
    _modelController->setSectionsState(MRSectionInteractionStateIdle);
    _modelController->setCachedProcess(caching);
}

void MRRouteController::retainSectionUsageForLayoutRoute()
{
    if (_layoutRoute && _modelController)
        _modelController->setSectionsStateForRoute(_layoutRoute);
}

// ---- Other operations ----

bool MRRouteController::canAppendRoute(const MRRoute *route, const MRRoute *toRoute, bool ignoringMultiuse) const
{
    // The join is directional: toRoute must end where route starts. With toRoute running A-B-C, a
    // route C-D passes and D-C does not.
    if (!route || !toRoute || toRoute->lastWayPoint() != route->startWayPoint())
        return false;
    // The flag waives only the check on the sections; the join above is still required.
    return ignoringMultiuse || toRoute->canAppendSections(route->sections());
}

void MRRouteController::setLockWayPoint(const WayPointPtr &wayPoint, const RoutePtr &route)
{
    if (!route) {
        hvdebug::fail(HV_CHECK_SITE(true), "lockWayPoint for Route");
        return;
    }
    route->setLockWayPoint(wayPoint);
}
