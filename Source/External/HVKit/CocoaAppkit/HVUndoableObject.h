#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class HVManagedUndoController;

// What a model object answers to take part in the managed undo controller: the key paths whose
// changes are undoable, and the setter that puts an old value back. The controller records the
// inverse of every change itself, so the object's setters carry no undo code.
class HVUndoableObject
{
public:
    virtual ~HVUndoableObject() = default;

    // The key paths of the object's class whose changes are undoable.
    virtual QStringList undoableKeys() const = 0;
    // Sets a value for one of those key paths (the inverse of a value change).
    virtual void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath) = 0;
    // Told when the controller the object was registered with finishes; nothing by default.
    virtual void undoControllerWillUnregister(HVManagedUndoController *controller) { Q_UNUSED(controller); }
};
