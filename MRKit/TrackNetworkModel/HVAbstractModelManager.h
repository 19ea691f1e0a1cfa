#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class HVAbstractModelManager;

// The base of the framework's store managers: one context, a nestable read-only switch, saving
// with logging, save-and-discard, blocks run once the context has reported its pending changes,
// translation of objects from other contexts and cloning onto a private-queue context over the
// same store. The context knows its manager (modelManager(context)).
//
// Every operation runs on the queue that owns the context; the context's change reports are
// handed to updateAfterManagedObjectContextObjectsDidChange asynchronously on that queue (the
// main queue for a main-queue context), never inside the change that caused them.
class HVAbstractModelManager : public platform::Object, public HVDisposing
{
public:
    using Block = std::function<void()>;

    HVAbstractModelManager();
    ~HVAbstractModelManager() override;

    // The manager the context was given to, or null.
    static std::shared_ptr<HVAbstractModelManager> modelManager(const platform::ManagedObjectContext &context);

    bool isDisposed() const override { return _disposingState == HVDisposingStateDisposed; }
    void flush() override {}
    void dispose() override;

    const platform::ManagedObjectContextPtr &managedObjectContext() const { return _managedObjectContext; }
    // Binds the manager to the context (and lets go of the previous one, dropping its pending
    // blocks unrun); the same context again changes nothing.
    virtual void setManagedObjectContext(const platform::ManagedObjectContextPtr &context);
    platform::UndoManager *undoManager() const;

    platform::ManagedObjectList allObjectsForEntity(const QString &entityName) const;
    quint64 countObjectsForEntity(const QString &entityName) const;

    // Read-only requests nest: the manager is writable again after as many NO as YES.
    bool isReadOnly() const { return _readOnlyStack > 0; }
    void setReadOnly(bool readOnly);
    std::uint64_t readOnlyStack() const { return _readOnlyStack; }

    // Runs the block once, after the context's next change report.
    void performOnProcessPendingChanges(Block block);

    // The same stored object as this manager's context sees it, or null (logged).
    platform::ManagedObjectPtr localRegisteredObjectForObject(const platform::ManagedObjectPtr &object) const;
    // Each object translated, nulls left out; an empty list when none translates.
    platform::ManagedObjectList localRegisteredObjectsForObjects(const platform::ManagedObjectList &objects) const;
    void undoRegistrationDisabled(const Block &block);
    // Turns the object into a fault, dropping its unsaved changes.
    void refault(const platform::ManagedObjectPtr &object);

    // Saves the context. NO without touching the error when nothing changed or while read-only;
    // NO with the error when the save failed (traced). Only a set error means failure.
    virtual bool save(platform::Error *error);
    // Saves, then discards what is left and the undo history. While read-only nothing is
    // written and nothing discarded: NO with an error, the changes kept for a later save.
    bool saveAndRollback(platform::Error *error);
    // Forgets every object of the context, then flushes.
    void reset();
    // A new manager of the same class over a new private-queue context on the same store
    // (store wins on conflicts, no undo).
    std::shared_ptr<HVAbstractModelManager> clonedModelManager() const;

    void ensureManagedObjectContextDidChangeObserver();
    void disposeManagedObjectContextDidChangeObserver();
    // Runs the pending blocks, in the order they were added; blocks added meanwhile wait.
    virtual void updateAfterManagedObjectContextObjectsDidChange(const platform::Notification &notification);

    // The error domain and code of a save refused while read-only.
    static QString errorDomain() { return QStringLiteral("HVAbstractModelManagerErrorDomain"); }
    enum ErrorCode { ReadOnlyErrorCode = 1 };

protected:
    // A new, empty manager of the receiver's own class (clonedModelManager's step 1).
    virtual std::shared_ptr<HVAbstractModelManager> newModelManager() const;
    // Gives the empty manager a new private-queue context on the receiver's store (store wins on
    // conflicts, no undo) and answers it: the rest of clonedModelManager, for subclasses whose
    // clones are made otherwise than by newModelManager.
    std::shared_ptr<HVAbstractModelManager> cloneOnto(std::shared_ptr<HVAbstractModelManager> clone) const;
    // Hands a change report to the queue that owns the context.
    virtual void deliverContextChange(Block delivery);

private:
    std::uint64_t _readOnlyStack = 0;
    platform::ManagedObjectContextPtr _managedObjectContext;
    platform::NotificationCenter::Token _managedObjectContextDidChangeObserver = 0;
    QList<Block> _pendingChangeBlocks;
};
