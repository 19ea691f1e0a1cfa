#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace platform {

class ArrayController;
class ObservationToken;

// The "selection" of an array controller: an object that stands for all selected objects at
// once, so that a control can be bound to "selection.<key>" of the controller.
//
// Reading a key answers the selected objects' common value, NoSelectionMarker without a
// selection, MultipleValuesMarker when they disagree and NotApplicableMarker when they do not
// have the key. Setting a key sets it on every selected object. A key, once read, is watched on
// the selected objects (and on those selected later), and its observers hear when one of them
// changes it; the controller tells the observers of "selection" when the selection changes.
// Main thread only.
class ArrayControllerSelection : public Object
{
public:
    explicit ArrayControllerSelection(ArrayController *controller);
    ~ArrayControllerSelection() override;

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

    // Moves the watching of the keys read so far to the objects selected now; the controller
    // calls it after each change of its selected objects.
    void selectionDidChange();
    // The controller is going: the selection is empty from now on.
    void detachFromController();

private:
    void watchKey(const QString &key) const;
    void watchObjects() const;

    ArrayController *_controller;
    // Per watched key, the observations of the selected objects.
    mutable std::map<QString, std::vector<std::unique_ptr<ObservationToken>>> _watched;
};

} // namespace platform
