// The layout route, which the user lays out on the map click by click, and the default names of
// routes.

#include "MRRouteController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "LocalizedLengthTransformer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

// Control and format characters (Cc, Cf) at the ends of a text, as pasted names bring them.
bool isControlCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString trimmedControlCharacters(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlCharacter(text.at(begin)))
        ++begin;
    while (end > begin && isControlCharacter(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The first character of a word, a surrogate pair kept whole.
QString firstCharacter(const QString &word)
{
    if (word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return word.left(2);
    return word.left(1);
}

void postRouteControllerNotification(const MRRouteController *controller, const QString &name)
{
    platform::NotificationCenter::defaultCenter().post(name, static_cast<const void *>(controller));
}

} // namespace

// ---- The layout route ----

void MRRouteController::setLayoutRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route) {
        _layoutRoute.reset();
        return;
    }
    HVAssert(route->validateForConsistency());
    // Observers of the layout route hold the object: later routes only lend it their content.
    if (!_layoutRoute)
        _layoutRoute = route;
    else if (route != _layoutRoute)
        _layoutRoute->setRoute(route);
}

void MRRouteController::replaceLayoutRouteWith(const std::shared_ptr<MRRoute> &route)
{
    if (!HVAssertNotNil(route) || !_layoutRoute)
        return;
    releaseSectionsUsage(_layoutRoute->sections());
    _layoutRoute->setRoute(route);
    retainSectionsUsage(_layoutRoute->sections());
}

bool MRRouteController::performLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!HVAssertNotNil(wayPoint) || !HVAssertNotNil(_layoutRoute))
        return false;
    const std::shared_ptr<MRWayPoint> last = _layoutRoute->lastWayPoint();
    if (!HVAssertNotNil(last))
        return false;

    resetSectionsUsage();
    if (!buildSpanTreeFrom(last, wayPoint)) {
        // Another part of the network: nothing to tell.
        resetSectionsUsage();
        return false;
    }
    const std::shared_ptr<MRRoute> path = makeRouteFromTreeBranch(wayPoint, last, predecessorSections());
    if (path && path->sectionsCount() > 0) {
        if (_layoutRoute->sectionsCount() > 0)
            _layoutRoute->appendRoute(path.get());
        else
            setLayoutRoute(path);
        resetSectionsUsage();
        postRouteControllerNotification(this, RouteControllerRouteChangedNotification);
        return true;
    }
    // The route's own end, or no path at all.
    postRouteControllerNotification(this, RouteControllerCannotAddWayPointNotification);
    resetSectionsUsage();
    return false;
}

bool MRRouteController::performLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section)
{
    if (!HVAssertNotNil(section) || !HVAssertNotNil(_layoutRoute))
        return false;

    if (!_layoutRoute->edgesOnSection(section.get()) && section->canBeVisited()) {
        // Bring the route to the end of the section that lies nearer to where the route starts.
        const std::shared_ptr<MRWayPoint> start = _layoutRoute->startWayPoint();
        if (!HVAssertNotNil(start))
            return false;
        const std::shared_ptr<MRWayPoint> &sectionStart = section->startWayPoint();
        const std::shared_ptr<MRWayPoint> &sectionEnd = section->endWayPoint();
        if (!HVAssertNotNil(sectionStart) || !HVAssertNotNil(sectionEnd))
            return false;
        const std::shared_ptr<MRWayPoint> &nearer =
            sectionEnd->distanceTo(start.get()) < sectionStart->distanceTo(start.get()) ? sectionEnd : sectionStart;
        if (!performLayoutRouteOperationToWayPoint(nearer))
            return false;
        if (!_layoutRoute->edgesOnSection(section.get())) {
            hvdebug::fail(HV_CHECK_SITE(true), "failed to extend route to section");
            return false;
        }
    }

    // A route without sections takes the section only where it starts: appended anywhere else it
    // would break the chain (and leave the layout route inconsistent).
    const bool startsOnSection = _layoutRoute->sectionsCount() == 0
                                 && (!_layoutRoute->startWayPoint()
                                     || section->containsWayPoint(_layoutRoute->startWayPoint().get()));
    if (startsOnSection || _layoutRoute->edgesOnSection(section.get())) {
        _layoutRoute->appendSection(section);
        retainSectionUsage(section);
        postRouteControllerNotification(this, RouteControllerRouteChangedNotification);
        return true;
    }
    return false;
}

void MRRouteController::removeLastSectionFromLayoutRoute()
{
    if (!_layoutRoute || _layoutRoute->sectionsCount() == 0)
        return;
    _layoutRoute->removeLastSection();
    resetSectionsUsage();
    retainSectionUsageForLayoutRoute();
    postRouteControllerNotification(this, RouteControllerRouteChangedNotification);
}

std::shared_ptr<MRRoute> MRRouteController::concludeLayoutRouteOperation()
{
    if (!_modelController) {
        hvdebug::fail(HV_CHECK_SITE(true), "no map-controller to add route to");
        return nullptr;
    }
    if (_layoutRoute && _layoutRoute->isEmpty())
        _layoutRoute.reset();
    resetSectionsUsage();

    const std::shared_ptr<MRRoute> route = _layoutRoute;
    if (route) {
        setDefaultNameForRoute(route);
        if (!_modelController->containsRoute(route.get()))
            _modelController->undoableAddRoute(route);
        retainSectionUsageForLayoutRoute();
    }
    HVTrace(QString::asprintf("<MRRoute: %p>", static_cast<const void *>(route.get())));
    _layoutRoute.reset();
    return route;
}

void MRRouteController::abortLayoutRouteOperation()
{
    if (_layoutRoute) {
        if (_modelController) {
            _modelController->setSelectedWayPoint(_layoutRoute->startWayPoint());
            if (platform::UndoManager *undoManager = _modelController->undoManager())
                undoManager->removeAllActionsWithTarget(_layoutRoute.get());
        }
        // A route of the document keeps its sections; an unsaved layout is emptied.
        if (!_modelController || !_modelController->containsRoute(_layoutRoute.get()))
            _layoutRoute->removeAllSections();
    }
    resetSectionsUsage();
    if (QWidget *view = viewHelper())
        view->update();
    postRouteControllerNotification(this, RouteControllerRouteLayoutAbortedNotification);
}

void MRRouteController::close()
{
    resetSectionsUsage();
    setLayoutRoute(nullptr);
    postRouteControllerNotification(this, RouteControllerRouteChangedNotification);
}

bool MRRouteController::setSectionsToMultiuseFromLayoutRouteToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint) {
        hvdebug::fail(HV_CHECK_SITE(true), "target waypoint null");
        return false;
    }
    if (!_layoutRoute) {
        hvdebug::fail(HV_CHECK_SITE(true), "target layoutRoute null");
        return false;
    }
    const std::shared_ptr<MRWayPoint> last = _layoutRoute->lastWayPoint();
    if (!HVAssertNotNil(last))
        return false;

    resetSectionsUsage();
    const bool reached = buildSpanTreeFrom(last, wayPoint);
    resetSectionsUsage();
    if (!reached)
        return false;
    if (const std::shared_ptr<MRRoute> path = makeRouteFromTreeBranch(wayPoint, last, predecessorSections())) {
        for (const std::shared_ptr<MRSection> &section : path->sections()) {
            if (_layoutRoute->containsSection(section.get()) && !section->multiuse())
                section->setMultiuse(true);
        }
    }
    return true;
}

// ---- Undoable forms ----

void MRRouteController::prepareForUndoLayoutRoute()
{
    if (!_layoutRoute || !_modelController)
        return;
    const std::shared_ptr<HVUndoManager> undoManager = _modelController->hvUndoManager();
    if (!undoManager)
        return;
    const std::shared_ptr<MRRoute> copy = MRRoute::routeWithRoute(_layoutRoute);
    // The undo stack does not keep the controller alive: once it is gone its layout is over.
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    undoManager->prepareWithInvocationTarget(this, "prepareForUndoLayoutRoute", platform::toVariant(_layoutRoute))
        .record([weakSelf, copy] {
            if (const auto self = std::static_pointer_cast<MRRouteController>(weakSelf.lock()))
                self->undoableReplaceLayoutRouteWithRoute(copy);
        });
}

void MRRouteController::undoableReplaceLayoutRouteWithRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!_layoutRoute)
        return;
    prepareForUndoLayoutRoute();
    replaceLayoutRouteWith(route);
    postRouteControllerNotification(this, RouteControllerRouteChangedNotification);
}

void MRRouteController::undobaleRemoveLastSectionFromLayoutRoute()
{
    prepareForUndoLayoutRoute();
    removeLastSectionFromLayoutRoute();
}

bool MRRouteController::undobalePerformLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section)
{
    prepareForUndoLayoutRoute();
    return performLayoutRouteOperationToSection(section);
}

bool MRRouteController::undobalePerformLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!HVAssertNotNil(wayPoint))
        return false;
    prepareForUndoLayoutRoute();
    return performLayoutRouteOperationToWayPoint(wayPoint);
}

// ---- Default route names ----

QString MRRouteController::defaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name)
{
    if (!route)
        return QString();

    QString base;
    if (!name.isEmpty())
        base = name;
    else if (const auto &start = route->startWayPoint(); start && !start->name().isEmpty())
        base = start->name();

    base = trimmedControlCharacters(platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(base));

    // One word stays whole; of several, the initials make the prefix, and the empty words that
    // runs of blanks leave are passed over.
    const QStringList parts = base.split(QLatin1Char(' '));
    QString prefix;
    if (parts.size() < 2) {
        prefix = base;
    } else {
        for (const QString &part : parts) {
            if (!part.isEmpty())
                prefix += firstCharacter(part).toUpper();
        }
    }

    const double distance = LocalizedLengthTransformer::localizedDistanceTransformer()->transformedFloat(route->distance());
    // Rounded as the C library does, independent of the user's locale: no decimal point.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", distance * 10.0);
    // Without a name to start from, the figure alone would read as the route's name ("68"): it
    // then follows the word for an unnamed route in the user's language ("Untitled 68").
    if (prefix.isEmpty())
        return MRStringWithFormat(
            platform::Bundle::main().localizedStringForKey(QStringLiteral("defaultRouteName"), QStringLiteral("Untitled %@")),
            {QString::fromLatin1(digits)});
    return prefix + QString::fromLatin1(digits);
}

bool MRRouteController::routeHasDefaultName(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return false;
    return route->name() == defaultNameForRoute(route, QString());
}

void MRRouteController::setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route)
{
    setDefaultNameForRoute(route, QString());
}

void MRRouteController::setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name)
{
    if (route)
        route->setName(defaultNameForRoute(route, name));
}
