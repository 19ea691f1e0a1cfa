#pragma once

// Stored entities for the tests of the stored-entity base: a model built in code, entity classes
// with a dependent key, and a SQLite stack in a temporary folder.

#include "HVAbstractManagedObject.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "ManualClockScope.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace coredatatest {

// "distance" depends on "course" (updateDistance: twice the course); "speed" changes leave the
// modification date alone; "note", "flag" and "count" are additional properties.
class HVTestTrack : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("HVTestTrack"); }

    void setupDependencies() override;
    QSet<QString> keyPathsForValuesNotAffectingModificationDate() const override;
    void updateDistance();

    double course() const { return valueForKey(QStringLiteral("course")).toDouble(); }
    void setCourse(double course) { setValueForKey(course, QStringLiteral("course")); }
    // Answers the distance after a pending update of it, as getters of dependent keys do.
    double distance()
    {
        attendUpdateForKeyWithSelector(QStringLiteral("distance"));
        return valueForKey(QStringLiteral("distance")).toDouble();
    }

    int distanceUpdates = 0;
};

// "distance" and "speed" depend on each other.
class HVTestLoop : public HVAbstractManagedObject
{
public:
    void setupDependencies() override;
    void updateDistance();
    void updateSpeed();

    int distanceUpdates = 0;
    int speedUpdates = 0;
};

// The stored attributes every entity of the base declares.
void addBaseAttributes(platform::EntityDescription &entity);
// The HVTestTrack and HVTestLoop entities, each with the base attributes, "course", "distance" and "speed".
platform::ManagedObjectModelPtr trackModel();

// A SQLite store in a temporary folder with a main-queue context and an undo manager.
struct Stack
{
    explicit Stack(const platform::ManagedObjectModelPtr &model = trackModel(), bool withUndoManager = true);
    ~Stack();

    std::shared_ptr<HVTestTrack> insertTrack();
    // Runs the block in one undo group.
    void step(const std::function<void()> &block);
    // A second context on the same store, as another window would have.
    platform::ManagedObjectContextPtr newContext() const;

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::unique_ptr<platform::UndoManager> undoManager;
};

struct DebugScope
{
    explicit DebugScope(bool enabled);
    ~DebugScope();
    bool previous;
};

} // namespace coredatatest
