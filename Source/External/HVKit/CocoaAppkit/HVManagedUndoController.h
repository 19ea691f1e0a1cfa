#pragma once

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>
#include <unordered_set>

class HVUndoManager;

// Makes property changes of model objects undoable without undo code in their setters. It
// observes the undoable key paths (HVUndoableObject::undoableKeys) of every registered object
// with old and new values, and registers the inverse of each change with the undo manager, the
// object as target. Undoing runs the inverse, which changes the property again; the same
// observation then registers the redo.
//
// Objects unregistered one by one are kept as dead objects, so that undo actions that still
// target them stay valid, and are told when the controller finishes (unregisterAllObjects).
// The owner is observed like a registered object, tracked by a flag; it is held weakly, since
// it owns the controller. Main thread only.
class HVManagedUndoController : public platform::KeyValueObserver
{
public:
    HVManagedUndoController(std::shared_ptr<HVUndoManager> undoManager, const platform::ObjectPtr &owner);
    // Removes the observations that are still in place, so that no object calls a controller
    // that is gone when unregisterAllObjects was skipped.
    ~HVManagedUndoController() override;

    // Starts observing an object that supports undo; ignored after the controller finished.
    void registerObject(const platform::ObjectPtr &object);
    // Stops observing the object and keeps it as a dead object (the owner is only unmarked).
    // Exceptions of the removals are caught and shown once through the application's alert.
    void unregisterObject(const platform::ObjectPtr &object);
    // Unregisters everything, tells the dead objects and then the owner, and finishes.
    void unregisterAllObjects();

    static bool objectSupportsUndo(const platform::Object *object);
    static bool objectSupportsCollectionUndo(const platform::Object *object);

    // Records the inverse of a change.
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;

    // The name of an undo action for a change of the key path: the entry of the strings table
    // "Undo<ClassName>", or the "undoEdit" format filled with the key's text.
    static QString actionNameForObject(const platform::Object *object, const QString &keyPath,
                                       platform::KeyValueChangeKind changeKind);

    const std::shared_ptr<HVUndoManager> &undoManager() const { return _undoManager; }
    void setUndoManager(std::shared_ptr<HVUndoManager> undoManager) { _undoManager = std::move(undoManager); }

    // State, for the owner and for diagnostics.
    bool isObservingOwner() const { return _isObservingOwner; }
    bool hasUnregisteredAllObjects() const { return _hasUnregisteredAllObjects; }
    bool isManaged(const platform::ObjectPtr &object) const { return _managedObjects.count(object) > 0; }
    bool isDead(const platform::ObjectPtr &object) const { return _deadObjects.count(object) > 0; }

private:
    // Removes this controller's observations of the object's undoable key paths; answers the
    // last exception a removal raised.
    std::exception_ptr stopObserving(const platform::ObjectPtr &object);
    bool isOwner(const platform::Object *object) const { return object && object == _ownerIdentity; }

    // Objects by identity.
    std::unordered_set<platform::ObjectPtr> _managedObjects;
    std::unordered_set<platform::ObjectPtr> _deadObjects;
    std::weak_ptr<platform::Object> _owner;
    const platform::Object *_ownerIdentity = nullptr;
    bool _isObservingOwner = false;
    bool _hasUnregisteredAllObjects = false;
    std::shared_ptr<HVUndoManager> _undoManager;
};
