#pragma once

#include "HVAbstractModelManager.h"
#include "HVTrackLogSession.h"

#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/ManagedObjectModel.h"

#include <QList>

#include <functional>
#include <memory>

class TBSerialDispatchQueue;

// The only gate to the track-log store: every operation runs on the manager's own serial queue
// ("HVTrackLogModelManager.private <address>") and inside its context's queue, so a recorder on
// the main thread and its recording thread (each with its own manager over the same store) never
// touch one context from two threads. Nested calls on the same queue run at once.
class HVTrackLogModelManager : public HVAbstractModelManager
{
public:
    HVTrackLogModelManager();
    ~HVTrackLogModelManager() override;

    // The model's name, the resource the store is opened with.
    static QString modelPath();
    static platform::ManagedObjectModelPtr managedObjectModel();

    void synchronouslyDispatchBlock(const std::function<void()> &block);

    bool save(platform::Error *error) override;
    void refault(const platform::ManagedObjectPtr &object);

    quint64 countOfTrackSessions();
    // Oldest first; nil (an empty optional) when there is none.
    std::optional<QList<HVTrackLogSessionPtr>> allTrackSessions();
    // A new, unsaved session.
    HVTrackLogSessionPtr addTrackSession();
    // Deletes the session with its entries (not saved).
    void deleteTrackSession(const HVTrackLogSessionPtr &session);
    // The newest session with entries; newer empty ones are deleted on the way (not saved).
    HVTrackLogSessionPtr latestTrackSession();
    HVTrackLogSessionPtr sessionWithID(const platform::ManagedObjectIDPtr &objectID);

    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }

protected:
    std::shared_ptr<HVAbstractModelManager> newModelManager() const override;

private:
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
};

using HVTrackLogModelManagerPtr = std::shared_ptr<HVTrackLogModelManager>;
