/*
 * Decides what the mouse highlights on the map and gives access to the selected way point and
 * section. The highlight is state of this object, an element with the screen point where it was
 * picked up, while the selection lives in the model controller and the bound section container.
 * Without a model controller there is no selected element to return and setting one stores
 * nothing. The two perform methods clear the other kind of selection first, so that a way point
 * and a section are not selected together.
 */
#include "MapViewElementSelection.h"

#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewMode.h"

#include <QSet>
#include <QString>

// ---- Highlighting ----

bool MapViewElementSelection::canHiliteObjectClass(const QString &className) const
{
    // A value that names no mode highlights nothing.
    const MapViewMode *mode = _view.modeState().modeFor(_view.modeState().mainInteractionMode());
    if (!mode)
        return false;
    const bool isSection = className == QLatin1String("MRSection");
    const bool isWayPoint = className == QLatin1String("MRWayPoint");
    // A hidden track network rules out both kinds whatever the mode says; other class names are
    // left to the mode alone.
    if ((isSection || isWayPoint) && !_view.settings().isTrackNetworkVisible())
        return false;
    return mode->hilitesObjectClass(className);
}

// Compares the elements under the point with the current highlight and redraws only on a
// difference, so the stored screen point is where the highlight began, not the latest mouse
// position. If the mode allows neither kind, highlight and cursor stay untouched.
void MapViewElementSelection::hiliteForMouse(CGPoint point, const QInputEvent *event)
{
    const bool wayPoints = canHiliteObjectClass(QStringLiteral("MRWayPoint"));
    const bool sections = canHiliteObjectClass(QStringLiteral("MRSection"));
    if (!wayPoints && !sections)
        return;
    const auto w = wayPoints ? _view.wayPointUnderScreenPoint(point, 20) : nullptr;
    auto s = sections ? _view.sectionUnderScreenPoint(point, 20) : nullptr;
    // A way point wins over a section under the same point.
    if (w && s)
        s.reset();
    if (s && _view.modeState().sectionIsDuringLayout(s.get()))
        s.reset();
    // Leaving a way point only clears its highlight; a section now under the mouse is taken up by
    // the next call.
    if (!w && _hiliteWayPoint) {
        _view.setNeedsDisplayWayPoint(_hiliteWayPoint);
        _hiliteWayPoint.reset();
        _hiliteScreenPoint = HVNotFoundPoint;
    } else if (w == _hiliteWayPoint) {
        if (!s && _hiliteSection) {
            _view.setNeedsDisplaySection(_hiliteSection);
            _hiliteSection.reset();
            _hiliteScreenPoint = HVNotFoundPoint;
        } else if (s && s != _hiliteSection) {
            // The old section needs a redraw too, or its highlight would stay visible.
            if (_hiliteSection)
                _view.setNeedsDisplaySection(_hiliteSection);
            _view.setNeedsDisplaySection(s);
            _hiliteSection = s;
            _hiliteScreenPoint = point;
        }
    } else {
        _view.setNeedsDisplay();
        _hiliteWayPoint = w;
        _hiliteScreenPoint = point;
        if (_hiliteSection) {
            _view.setNeedsDisplaySection(_hiliteSection);
            _hiliteSection.reset();
        }
    }
    _view.cursors().setCursorForInteractionMode(event);
}

// ---- Selection ----

std::shared_ptr<MRWayPoint> MapViewElementSelection::anySelectedWayPoint() const
{
    const auto &model = _view.modelController();
    return model ? model->selectedWayPoint() : nullptr;
}

void MapViewElementSelection::setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (const auto &model = _view.modelController())
        model->setSelectedWayPoint(wayPoint);
}

bool MapViewElementSelection::isSelectedWayPoint(const MRWayPoint *wayPoint) const
{
    const auto &model = _view.modelController();
    return model && model->isSelectedWayPoint(wayPoint);
}

std::shared_ptr<MRSection> MapViewElementSelection::selectedSection() const
{
    const auto &model = _view.modelController();
    return model ? model->selectedSection() : nullptr;
}

void MapViewElementSelection::setSelectedSection(const std::shared_ptr<MRSection> &section)
{
    // Selecting the same section again stops here and so keeps its selected track point.
    if (section == selectedSection())
        return;
    // Has to run before the model changes the selection: afterwards selectedObjects() could no
    // longer name the sections being left, and they would keep their track point index.
    if (const auto &sections = _view.bindings().sectionsContainer())
        for (const auto &object : sections->selectedObjects())
            if (auto selected = std::dynamic_pointer_cast<MRSection>(object))
                selected->setSelectedTrackPointIndex(NSNotFound);
    if (const auto &model = _view.modelController())
        model->setSelectedSection(section);
    _view.setNeedsDisplay();
}

bool MapViewElementSelection::isSelectedsection(const std::shared_ptr<MRSection> &section) const
{
    // A drawing pass looks the selection up once.
    if (const auto &passSelected = _view.painter().passSelectedSections())
        return section && passSelected->contains(section.get());
    const auto &sections = _view.bindings().sectionsContainer();
    if (!sections || !section)
        return false;
    for (const auto &object : sections->selectedObjects())
        if (object == section)
            return true;
    return false;
}

bool MapViewElementSelection::performSelectWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Clearing the section this way also resets the track point index of the sections selected
    // until now.
    setSelectedSection(nullptr);
    setSelectedWayPoint(wayPoint);
    return true;
}

bool MapViewElementSelection::performSelectSection(const std::shared_ptr<MRSection> &section)
{
    setSelectedWayPoint(nullptr);
    setSelectedSection(section);
    _view.setNeedsDisplaySection(section);
    return true;
}

QList<std::shared_ptr<MRSection>> MapViewElementSelection::sectionsContainingWayPoints(
    const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const
{
    QList<std::shared_ptr<MRSection>> result;
    const auto &model = _view.modelController();
    if (!model)
        return result;
    // Lists each section once, in the order first met. If the first way point lies in section A
    // and the second in A and B, the result is A, B. Raw pointers suffice for the lookup because
    // the result holds the sections.
    QSet<MRSection *> seen;
    for (const auto &wayPoint : wayPoints)
        for (const auto &section : model->sectionsContainingWayPoint(wayPoint.get()))
            if (!seen.contains(section.get())) {
                seen.insert(section.get());
                result.append(section);
            }
    return result;
}
