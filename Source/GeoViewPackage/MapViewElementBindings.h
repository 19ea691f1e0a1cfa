#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

class HVExtendedArrayController;
class HVKeyValueObserver;
class MapView;
class MRSection;

namespace platform {
class ArrayController;
struct KeyValueChange;
}

// The way points and sections the document binds to the map view ("wayPoints", "sections"):
// their array controllers and key paths, the arrays as last seen, and the observation of both
// containers, of their selections and of the selected way point. The view owns this object; its
// bind, unbind and observeValueForKeyPath hand the arrays' share to it. The view stays the
// registered observer, so the containers report to the view, which passes the reports on here.
class MapViewElementBindings
{
public:
    explicit MapViewElementBindings(MapView &view)
        : _view(view)
    {
    }
    MapViewElementBindings(const MapViewElementBindings &) = delete;
    MapViewElementBindings &operator=(const MapViewElementBindings &) = delete;

    // Containers and key paths of the two array bindings.
    const std::shared_ptr<platform::ArrayController> &wayPointsContainer() const { return _wayPointsContainer; }
    // Requires an array controller (a failed assertion "invalid object of class %@" otherwise).
    void setWayPointsContainer(const platform::ObjectPtr &container);
    const QString &wayPointsKeyPath() const { return _wayPointsKeyPath; }
    void setWayPointsKeyPath(const QString &keyPath) { _wayPointsKeyPath = keyPath; }
    const std::shared_ptr<HVExtendedArrayController> &sectionsContainer() const { return _sectionsContainer; }
    // Requires an HVExtendedArrayController.
    void setSectionsContainer(const platform::ObjectPtr &container);
    const QString &sectionsKeyPath() const { return _sectionsKeyPath; }
    void setSectionsKeyPath(const QString &keyPath) { _sectionsKeyPath = keyPath; }
    const platform::ObjectList &oldWayPoints() const { return _oldWayPoints; }
    void setOldWayPoints(const platform::ObjectList &wayPoints) { _oldWayPoints = wayPoints; }
    const platform::ObjectList &oldSections() const { return _oldSections; }
    void setOldSections(const platform::ObjectList &sections) { _oldSections = sections; }

    // The way-point container's array at the bound key path; the section container's content.
    platform::ObjectList wayPoints() const;
    platform::ObjectList sections() const;
    QString selectedWayPointName() const;
    void setSelectedWayPointName(const QString &name);

    // The view's bind and unbind of "wayPoints" and "sections": a container already bound is
    // unbound first; unbinding clears the document's selection in it.
    void bindWayPoints(const platform::ObjectPtr &object, const QString &keyPath);
    void unbindWayPoints();
    void bindSections(const platform::ObjectPtr &object, const QString &keyPath);
    void unbindSections();
    // The view's observeValueForKeyPath: takes the reports of the arrays, their selections and
    // the selected way point, and while the view does not update on observing every report,
    // which becomes an entry of the model controller's change queue. False for a report that is
    // the view's own.
    bool observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context);

    bool updateOnObserve() const { return _updateOnObserve; }
    // YES after NO redraws, forgets the change references and the check-point images.
    void setUpdateOnObserve(bool update);
    // Forgets highlight and pressed way point and re-reads both arrays.
    void clearChangeReferences();
    void updateForSectionDisplayChange(const std::shared_ptr<MRSection> &section);

    // The view's destructor: the document unbinds before it lets the view go, so containers still
    // bound are reported and their observations removed; then the selection observers go.
    void removeAllObservations();

private:
    void addWayPointsObservations();
    void removeWayPointsObservations();
    void observeSelectedWayPoint();
    void selectedWayPointDidChange(const QString &keyPath, void *context);
    void addSectionsObservations();
    void removeSectionsObservations();
    void disposeSelectedSectionObserver();
    void appendChangeEntry(const QString &keyPath, platform::Object *object);

    MapView &_view;
    platform::ObjectList _oldWayPoints;
    std::shared_ptr<platform::ArrayController> _wayPointsContainer;
    QString _wayPointsKeyPath;
    platform::ObjectList _oldSections;
    std::shared_ptr<HVExtendedArrayController> _sectionsContainer;
    QString _sectionsKeyPath;
    bool _updateOnObserve = true;
    std::shared_ptr<HVKeyValueObserver> _selectedSectionObserver;
    // The selected way point's name and position, standing in for the selection proxy.
    std::shared_ptr<HVKeyValueObserver> _selectedWayPointObserver;
};
