/*
 * Runs the operations on recorded sessions (count, list, add, delete, look up, save, refault) on
 * one serial queue and, when there is a context, inside that context's own queue. Each operation
 * passes a block to synchronouslyDispatchBlock() and waits, so results come back through captured
 * locals. Adding and deleting change the context alone; save() has to follow for the store to see
 * them.
 */
#include "HVTrackLogModelManager.h"

#include "HVTrackLogModelDescription.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"

// The address in the label tells the queues of several live managers apart.
HVTrackLogModelManager::HVTrackLogModelManager()
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(
          QStringLiteral("HVTrackLogModelManager.private %1").arg(quintptr(this), 0, 16)))
{
}

HVTrackLogModelManager::~HVTrackLogModelManager() = default;

QString HVTrackLogModelManager::modelPath()
{
    return HVTrackLogModelDescription::modelName();
}

platform::ManagedObjectModelPtr HVTrackLogModelManager::managedObjectModel()
{
    return HVTrackLogModelDescription::model();
}

// The new manager gets a queue of its own from the constructor, so work on it does not wait for
// this one.
std::shared_ptr<HVAbstractModelManager> HVTrackLogModelManager::newModelManager() const
{
    return std::make_shared<HVTrackLogModelManager>();
}

void HVTrackLogModelManager::synchronouslyDispatchBlock(const std::function<void()> &block)
{
    // The context is looked up when the block runs, not when it is handed over; without a context
    // the block still runs, and callers check for one themselves.
    auto run = [&] {
        if (const auto &context = managedObjectContext())
            context->performBlockAndWait(block);
        else
            block();
    };
    // Waiting on a serial queue from that same queue would never end. latestTrackSession() depends
    // on this branch, as its block calls allTrackSessions() and deleteTrackSession().
    if (!_dispatchQueue || _dispatchQueue->isCurrentDispatchQueue())
        run();
    else
        _dispatchQueue->synchronouslyDispatchBlock(run);
}

bool HVTrackLogModelManager::save(platform::Error *error)
{
    bool saved = false;
    // The base class is named because a plain save() would come back here without end; refault()
    // does the same.
    synchronouslyDispatchBlock([&] { saved = HVAbstractModelManager::save(error); });
    return saved;
}

void HVTrackLogModelManager::refault(const platform::ManagedObjectPtr &object)
{
    synchronouslyDispatchBlock([&] { HVAbstractModelManager::refault(object); });
}

quint64 HVTrackLogModelManager::countOfTrackSessions()
{
    quint64 count = 0;
    synchronouslyDispatchBlock([&] { count = countObjectsForEntity(HVTrackLogSession::entityName()); });
    return count;
}

std::optional<QList<HVTrackLogSessionPtr>> HVTrackLogModelManager::allTrackSessions()
{
    QList<HVTrackLogSessionPtr> sessions;
    synchronouslyDispatchBlock([&] {
        const auto &context = managedObjectContext();
        if (!context)
            return;
        platform::FetchRequest request(HVTrackLogSession::entityName());
        request.sortDescriptors = {platform::SortDescriptor(QStringLiteral("creationDate"), true)};
        for (const auto &object : context->fetchObjects(request))
            if (auto session = std::dynamic_pointer_cast<HVTrackLogSession>(object))
                sessions.append(std::move(session));
    });
    // A missing context and an empty store give the same answer here.
    if (sessions.isEmpty())
        return std::nullopt;
    return sessions;
}

HVTrackLogSessionPtr HVTrackLogModelManager::addTrackSession()
{
    if (isReadOnly()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([self isReadOnly])")));
        return nullptr;
    }
    if (!_dispatchQueue) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue")));
        return nullptr;
    }
    HVTrackLogSessionPtr session;
    synchronouslyDispatchBlock([&] {
        if (const auto &context = managedObjectContext())
            session = std::dynamic_pointer_cast<HVTrackLogSession>(
                context->insertNewObjectForEntityForName(HVTrackLogSession::entityName()));
    });
    return session;
}

void HVTrackLogModelManager::deleteTrackSession(const HVTrackLogSessionPtr &session)
{
    if (!session)
        return;
    // dispose() goes first: it needs the session still in its context to detach and delete the
    // entries.
    synchronouslyDispatchBlock([&] {
        session->dispose();
        if (const auto &context = managedObjectContext())
            context->deleteObject(session);
    });
}

HVTrackLogSessionPtr HVTrackLogModelManager::latestTrackSession()
{
    HVTrackLogSessionPtr latest;
    synchronouslyDispatchBlock([&] {
        const auto sessions = allTrackSessions();
        if (!sessions)
            return;
        // The list is oldest first, so it is walked from the back. With entry counts 5, 0, 0 the
        // last two sessions are deleted and the first is returned; the list is a separate copy, so
        // deleting does not disturb the walk.
        for (auto it = sessions->crbegin(); it != sessions->crend(); ++it) {
            if ((*it)->count() > 0) {
                latest = *it;
                return;
            }
            deleteTrackSession(*it);
        }
    });
    return latest;
}

// An ID lets two managers over one store refer to the same session, each getting the object of its
// own context. A null ID gives null.
HVTrackLogSessionPtr HVTrackLogModelManager::sessionWithID(const platform::ManagedObjectIDPtr &objectID)
{
    HVTrackLogSessionPtr session;
    synchronouslyDispatchBlock([&] {
        if (const auto &context = managedObjectContext(); context && objectID)
            session = std::dynamic_pointer_cast<HVTrackLogSession>(context->objectWithID(objectID));
    });
    return session;
}
