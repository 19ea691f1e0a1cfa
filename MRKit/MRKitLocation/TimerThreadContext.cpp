/*
 * Guards the coordinate, store manager, session, session ID and simulation track with one mutex,
 * so each getter returns a whole value even while another thread replaces it. Each call locks
 * separately, so two getters in a row may straddle a setter or dispose().
 */
#include "TimerThreadContext.h"

#include "GeoLocationTrack.h"

CLLocationCoordinate2D TimerThreadContext::lastCoordinate() const
{
    std::lock_guard lock(_lock);
    return _lastCoordinate;
}

void TimerThreadContext::setLastCoordinate(CLLocationCoordinate2D coordinate)
{
    std::lock_guard lock(_lock);
    _lastCoordinate = coordinate;
}

HVTrackLogModelManagerPtr TimerThreadContext::modelManager() const
{
    std::lock_guard lock(_lock);
    return _modelManager;
}

void TimerThreadContext::setModelManager(HVTrackLogModelManagerPtr manager)
{
    std::lock_guard lock(_lock);
    _modelManager = std::move(manager);
}

platform::ManagedObjectIDPtr TimerThreadContext::currentRecordingSessionObjectID() const
{
    std::lock_guard lock(_lock);
    return _currentRecordingSessionObjectID;
}

void TimerThreadContext::setCurrentRecordingSessionObjectID(platform::ManagedObjectIDPtr objectID)
{
    std::lock_guard lock(_lock);
    _currentRecordingSessionObjectID = std::move(objectID);
}

HVTrackLogSessionPtr TimerThreadContext::currentRecordingSession() const
{
    std::lock_guard lock(_lock);
    return _currentRecordingSession;
}

void TimerThreadContext::setCurrentRecordingSession(HVTrackLogSessionPtr session)
{
    std::lock_guard lock(_lock);
    _currentRecordingSession = std::move(session);
}

// The returned copy shares ownership, so the caller's track stays alive after a later
// setSimulationTrack() or dispose().
std::shared_ptr<GeoLocationTrack> TimerThreadContext::simulationTrack() const
{
    std::lock_guard lock(_lock);
    return _simulationTrack;
}

void TimerThreadContext::setSimulationTrack(std::shared_ptr<GeoLocationTrack> track)
{
    std::lock_guard lock(_lock);
    // The previous track loses this reference while the lock is held; a destructor run here must
    // not call back into this object, as the mutex is not recursive.
    _simulationTrack = std::move(track);
}

void TimerThreadContext::dispose()
{
    // One lock spans all four resets, so no getter runs between them; the coordinate and the
    // atomic flags and times keep their values.
    std::lock_guard lock(_lock);
    _modelManager.reset();
    _currentRecordingSessionObjectID.reset();
    _currentRecordingSession.reset();
    _simulationTrack.reset();
}
