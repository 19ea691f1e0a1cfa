#pragma once

#include "HVDisposing.h"
#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Location/LocationManager.h"

#include <QList>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class GeoLocationTrack;
class TimerThreadContext;

// Whatever the host wants to keep with the recorder; the recorder sends it nothing.
class HVCourseRecordingManagerDelegate
{
public:
    virtual ~HVCourseRecordingManagerDelegate() = default;
};

// Records a course live. A dedicated thread takes a location once a second from the recorder's
// own location manager (or, with a simulation track, from the track at sixteen times real speed),
// keeps every new, accurate fix in an in-memory course with its running distance, appends it to a
// track-log session and saves at once, so that a recording cut short by the end of the process is
// still in the store and can be resumed. The thread works on its own clone of the store manager;
// the main context learns of its entries by refaulting the session on the main thread.
class HVCourseRecordingManager : public platform::LocationManagerDelegate, public HVDisposing
{
public:
    using UpdateBlock = std::function<void(const std::optional<platform::Location> &)>;

    static const std::shared_ptr<HVCourseRecordingManager> &sharedCourseRecordingManager();
    static QString trackLogStoreFileName() { return QStringLiteral("TrackLogStore.sqlite"); }
    // The store file in the application-support folder.
    static QString trackLogStorePath();

    HVCourseRecordingManager();
    ~HVCourseRecordingManager() override;

    void dispose() override;
    void flush() override;

    // ---- Store ----
    void setupTrackLogStore();
    // Moves an unreadable store aside as "TrackLogStore-<date>.sqlite" (with its journal files)
    // and answers the path it went to, empty when there was nothing to move.
    QString resetTrackLogStore();
    void setTrackLogStore(const HVTrackLogModelManagerPtr &newStore);
    bool saveTrackLogStore(platform::Error *error);
    HVTrackLogModelManagerPtr modelManager();
    // Where the last unreadable store was moved to; empty when none was.
    const QString &movedAsideStorePath() const { return _movedAsideStorePath; }

    // ---- Recording ----
    void startRecordingWithContext(const QVariantMap &context);
    void stopRecording();
    void resumeRecording();
    bool isRecording() const { return _isRecording; }
    HVTrackLogSessionPtr latestRecording();
    bool hasUnfinishedRecording();
    HVTrackLogSessionPtr recordingSession() const { return _recordingSession; }

    std::shared_ptr<GeoLocationTrack> simulationTrack() const { return _simulationTrack; }
    void setSimulationTrack(std::shared_ptr<GeoLocationTrack> track) { _simulationTrack = std::move(track); }
    HVCourseRecordingManagerDelegate *delegate() const { return _delegate; }
    void setDelegate(HVCourseRecordingManagerDelegate *delegate) { _delegate = delegate; }

    // ---- Locations ----
    std::optional<platform::Location> location();
    std::optional<platform::Location> waitLocationWithAccuracy(double accuracy, double timeout, const UpdateBlock &updateBlock);
    std::shared_ptr<GeoLocationTrack> track();
    double elapsedTime() const;
    double recordingDistance() const;
    QList<platform::Location> recordingCourse() const;
    void restoreRecordingCourseFromSession(const HVTrackLogSessionPtr &session);
    void appendRecordedCourseLocation(const std::optional<platform::Location> &location);
    void resetRecordedCourse();
    std::optional<platform::Location> lastRecordedCourseLocation() const;
    void notifyLocationChange(const std::optional<platform::Location> &location);
    std::optional<platform::Location> lastKnownLocation();
    void setLastKnownLocation(const std::optional<platform::Location> &location);

    // ---- Location-manager delegate ----
    void didUpdateLocations(platform::LocationManager *manager, const QList<platform::Location> &locations) override;
    void didFailWithError(platform::LocationManager *manager, const platform::Error &error) override;

    // ---- Thread control ----
    void loopTimerThread(const std::shared_ptr<TimerThreadContext> &context);
    void startTimerThreadWithContext(const QVariantMap &context);
    void resumeTimerThreadWithSession(const HVTrackLogSessionPtr &session);
    void internalStartTimerThread();
    void stopTimerThread();

    // Course time advances this much faster than wall time while a simulation track plays.
    static constexpr double SimulationSpeed = 16.0;
    static constexpr double SimulationInterval = 0.0625;
    static constexpr double DeviceInterval = 1.0;

private:
    std::optional<platform::Location> managerLocation() const;
    void handToUserLocation(const std::optional<platform::Location> &location);
    // Sleeps for the interval unless the thread is cancelled meanwhile.
    void interruptibleSleep(double seconds);
    // Ends the recording thread as the application object goes, leaving the session open in the
    // store to be resumed: a thread still running while the process tears down its globals would
    // race with their destructors.
    void haltRecordingAtExit();

    QThread *_allocationThread = nullptr;
    std::unique_ptr<platform::LocationManager> _locationManager;
    HVCourseRecordingManagerDelegate *_delegate = nullptr;
    std::atomic<bool> _isRecording{false};
    bool _isWaitingForLocation = false;
    HVTrackLogModelManagerPtr _modelManager;
    HVTrackLogSessionPtr _recordingSession;
    mutable std::mutex _courseLock;
    QList<platform::Location> _recordingCourse;
    double _recordingDistance = 0;
    std::shared_ptr<GeoLocationTrack> _simulationTrack;
    std::unique_ptr<QThread> _timerThread;
    std::shared_ptr<TimerThreadContext> _timerThreadContext;
    std::mutex _sleepLock;
    std::condition_variable _sleepCondition;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _haltedAtExit{false};
    mutable std::mutex _managerLocationLock;
    std::optional<platform::Location> _managerLocation;
    QString _movedAsideStorePath;
    // Keeps queued main-thread work from reaching a recorder that is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
