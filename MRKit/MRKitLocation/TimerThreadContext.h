#pragma once

#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"

#include "CLLocationCoordinate2D.h"

#include "Platform/Store/ManagedObjectID.h"

#include <atomic>
#include <memory>
#include <mutex>

class GeoLocationTrack;

// What the recorder and its recording thread share: flags and times written by the thread and
// read by the recorder, and the thread's own store manager, session and simulation track, each
// read and replaced as one unit.
class TimerThreadContext
{
public:
    std::atomic<bool> isRunning{false};
    std::atomic<bool> isResuming{false};
    // Seconds since the reference date.
    std::atomic<double> startTime{0};
    std::atomic<double> lastUpdateTime{0};

    CLLocationCoordinate2D lastCoordinate() const;
    void setLastCoordinate(CLLocationCoordinate2D coordinate);

    HVTrackLogModelManagerPtr modelManager() const;
    void setModelManager(HVTrackLogModelManagerPtr manager);
    platform::ManagedObjectIDPtr currentRecordingSessionObjectID() const;
    void setCurrentRecordingSessionObjectID(platform::ManagedObjectIDPtr objectID);
    HVTrackLogSessionPtr currentRecordingSession() const;
    void setCurrentRecordingSession(HVTrackLogSessionPtr session);
    std::shared_ptr<GeoLocationTrack> simulationTrack() const;
    void setSimulationTrack(std::shared_ptr<GeoLocationTrack> track);

    void dispose();

private:
    mutable std::mutex _lock;
    CLLocationCoordinate2D _lastCoordinate{};
    HVTrackLogModelManagerPtr _modelManager;
    platform::ManagedObjectIDPtr _currentRecordingSessionObjectID;
    HVTrackLogSessionPtr _currentRecordingSession;
    std::shared_ptr<GeoLocationTrack> _simulationTrack;
};
