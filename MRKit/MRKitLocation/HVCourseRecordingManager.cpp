/*
 * Records the user's course into a track log store, with a worker thread that polls for fixes
 * instead of being called with them. The location manager's callback leaves its newest fix in a
 * locked field; the thread picks it up, or a point of a simulation track, drops what is unmoved or
 * inaccurate, and saves the rest through its own clone of the model manager. The main side keeps a
 * second view of the same session, which has to be refaulted to show what the thread saved.
 * Starting ends an earlier thread, makes and saves a session and then launches the loop; stopping
 * cancels the sleep, waits for the thread and rereads the session. Course and distance are shared
 * under one lock, the latest fix under another, and the cancel flag goes with the sleep condition.
 */
#include "HVCourseRecordingManager.h"

#include "HVUserLocation.h"
#include "TimerThreadContext.h"

#include "Bundle+MRKitAdditions.h"
#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace HVCourseRecordingManagerFile {

// The value under this key is text of the form "latitude,longitude", written by
// setLastKnownLocation() and parsed by lastKnownLocation().
const QString LastKnownLocationKey = QStringLiteral("HVCourseRecordingManager lastKnownLocation");
// Fixes at the same place: a squared difference of the coordinates below this is no movement.
constexpr double SameCoordinateThreshold = 1e-10;
// Simulated fixes are as good as a fix may be and still count.
constexpr double SimulationHorizontalAccuracy = 70;
constexpr double SimulationVerticalAccuracy = 12;

// Compares in degrees, without scaling longitude by latitude. The threshold equals a step of
// 0.00001 degrees, about 1.1 m of latitude: a change of 0.000005 gives 2.5e-11 and is the same
// place, a change of 0.00002 gives 4e-10 and is movement.
bool isSameCoordinate(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLatitude = a.latitude - b.latitude;
    const double dLongitude = a.longitude - b.longitude;
    return dLatitude * dLatitude + dLongitude * dLongitude < SameCoordinateThreshold;
}

void reportEnsure(const QString &text)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(text));
}

} // namespace HVCourseRecordingManagerFile

using namespace HVCourseRecordingManagerFile;

const std::shared_ptr<HVCourseRecordingManager> &HVCourseRecordingManager::sharedCourseRecordingManager()
{
    // Kept until exit and never destroyed: a destructor run at exit would stop the recording
    // thread and dispose of the store manager after the queues and the location service they use
    // are gone. Every fix is saved when it is taken, so the store loses nothing by it.
    // Its recording thread is ended, without closing the session, when the application object
    // goes, before the globals the thread uses.
    static const auto *const shared = [] {
        // The routine runs when the application object is destroyed, after this initializer has
        // returned, so its call back into this function finds the finished static.
        qAddPostRoutine([] { sharedCourseRecordingManager()->haltRecordingAtExit(); });
        return new std::shared_ptr<HVCourseRecordingManager>(std::make_shared<HVCourseRecordingManager>());
    }();
    return *shared;
}

// Unlike stopRecording(), this neither closes the session nor touches the location manager or the
// main-side store. The session left open is what hasUnfinishedRecording() finds at the next start.
void HVCourseRecordingManager::haltRecordingAtExit()
{
    if (!_timerThread)
        return;
    // Set before the cancel flag, because the thread reads it as soon as its loop ends. In the
    // other order the thread could see the cancel first and close the session.
    _haltedAtExit = true;
    {
        // The flag changes under the lock that the sleeper holds while testing it. Otherwise the
        // notification could fall between its test and its wait, and the thread would sleep out
        // its whole interval.
        std::lock_guard lock(_sleepLock);
        _cancelled = true;
    }
    _sleepCondition.notify_all();
    // The thread waits for nothing on the main thread, so a plain join ends it.
    _timerThread->wait();
    _timerThread.reset();
}

QString HVCourseRecordingManager::trackLogStorePath()
{
    return QDir(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())).filePath(trackLogStoreFileName());
}

HVCourseRecordingManager::HVCourseRecordingManager()
    : _allocationThread(QThread::currentThread())
    , _locationManager(std::make_unique<platform::LocationManager>())
    , _timerThreadContext(std::make_shared<TimerThreadContext>())
{
    flush();
    // The delegate is this object itself, so dispose() has to take it back before the object goes.
    _locationManager->setDelegate(this);
}

HVCourseRecordingManager::~HVCourseRecordingManager()
{
    if (!isDisposed())
        dispose();
}

// Does nothing until there is both a session and a store, which is also the case when the
// constructor calls it.
void HVCourseRecordingManager::flush()
{
    if (_recordingSession && _modelManager)
        _modelManager->synchronouslyDispatchBlock([&] { _recordingSession->flush(); });
}

// The order matters: the alive flag falls first, then the thread ends, and only then are session,
// context and store released, since ending the thread still uses all three. The destructor calls
// this unless it has been done before.
void HVCourseRecordingManager::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    // Observers, delayed performs and main-queue calls aimed at the recorder go with it; work
    // its own thread queued for the main thread is turned away by the alive flag.
    _HVDisposingDisposeControllerHandler(this);
    *_alive = false;
    _delegate = nullptr;
    // Waiting for the thread serves the main event loop, so blocks the thread queued earlier may
    // run in here. They find the alive flag already false and do nothing.
    stopRecording();
    _locationManager->setDelegate(nullptr);
    if (_isRecording)
        reportEnsure(QStringLiteral("!(_isRecording)"));
    // Cleared after the thread has ended, so that no late fix can be appended to the emptied
    // course.
    resetRecordedCourse();
    _recordingSession.reset();
    _simulationTrack.reset();
    if (_timerThreadContext)
        _timerThreadContext->dispose();
    _timerThreadContext.reset();
    if (_modelManager)
        _modelManager->synchronouslyDispatchBlock([&] { _modelManager->dispose(); });
    _modelManager.reset();
}

// ---- Store ----

void HVCourseRecordingManager::setupTrackLogStore()
{
    // A store that exists already, including one given to setTrackLogStore(), is kept. When the
    // model path or the model is missing, _modelManager stays null, and callers test for that.
    if (_modelManager)
        return;
    if (HVTrackLogModelManager::modelPath().isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("modelPath")));
        return;
    }
    const platform::ManagedObjectModelPtr model = HVTrackLogModelManager::managedObjectModel();
    if (!model) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("managedObjectModel")));
        return;
    }
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    const QString path = trackLogStorePath();
    // SQLite creates the database file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::Error error;
    if (!coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(),
                                                 QUrl::fromLocalFile(path), {}, &error)) {
        HVLogError(error);
        // The recorded courses are the user's: an unreadable store is kept aside, not deleted.
        resetTrackLogStore();
        // The first failure is wiped, so that the error describes the second attempt alone.
        error = platform::Error();
        if (!coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(),
                                                     QUrl::fromLocalFile(path), {}, &error)) {
            HVLogError(error);
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("error")));
        }
    }
    // This context belongs to the main queue; the recording thread does not use it but works on a
    // clone of the manager.
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    auto manager = std::make_shared<HVTrackLogModelManager>();
    manager->setManagedObjectContext(context);
    _modelManager = manager;
}

// Returns the new path of the moved store, or an empty string when there was no file or it could
// not be renamed. In both of those cases nothing has been moved.
QString HVCourseRecordingManager::resetTrackLogStore()
{
    HVTrace(QString());
    const QString path = trackLogStorePath();
    if (!QFileInfo::exists(path))
        return {};
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = info.dir().filePath(QStringLiteral("TrackLogStore-%1.sqlite").arg(stamp));
    // Two resets within one second would get the same stamp. The first takes the plain stamped
    // name, the next one the name ending in -2, then -3, so an earlier copy is not overwritten.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.dir().filePath(QStringLiteral("TrackLogStore-%1-%2.sqlite").arg(stamp).arg(n));
    // The database goes first: if it cannot be moved, the function leaves before touching the
    // journals, and they stay beside the file they belong to.
    if (!QFile::rename(path, aside)) {
        platform::systemLog(QStringLiteral("Cannot move the unreadable track-log store %1 aside").arg(path));
        return {};
    }
    // The journal files belong to the moved store; left behind they would be applied to the new one.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    platform::systemLog(QStringLiteral("The track-log store could not be opened and was moved to %1").arg(aside));
    _movedAsideStorePath = aside;
    return aside;
}

// A manager without a context is refused and the present store stays in use.
void HVCourseRecordingManager::setTrackLogStore(const HVTrackLogModelManagerPtr &newStore)
{
    if (!newStore || !newStore->managedObjectContext()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[newStore managedObjectContext]")));
        return;
    }
    _modelManager = newStore;
}

// Without a store the answer is false and the error is left untouched, so a caller that looks only
// at the error does not notice that case.
bool HVCourseRecordingManager::saveTrackLogStore(platform::Error *error)
{
    return _modelManager && _modelManager->save(error);
}

// Opens the store on first use, so even a plain query such as latestRecording() can create the
// file. The result may still be null.
HVTrackLogModelManagerPtr HVCourseRecordingManager::modelManager()
{
    setupTrackLogStore();
    return _modelManager;
}

// ---- Recording ----

void HVCourseRecordingManager::startRecordingWithContext(const QVariantMap &context)
{
    _isRecording = true;
    setupTrackLogStore();
    // A second start while recording ends the running thread, which closes its session, before a
    // new one is made. internalStartTimerThread() refuses to run while a thread is still held.
    stopTimerThread();
    // A simulation needs no device fixes. stopRecording() makes the same test, so starting and
    // stopping the updates match as long as the simulation track is not exchanged during a
    // recording.
    if (!_simulationTrack)
        _locationManager->startUpdatingLocation();
    startTimerThreadWithContext(context);
}

void HVCourseRecordingManager::startTimerThreadWithContext(const QVariantMap &context)
{
    // Seconds since the reference date; elapsedTime() and the playback position of a simulation
    // are both measured from here.
    _timerThreadContext->startTime = platform::Date::now().timeIntervalSinceReferenceDate();
    // The zero coordinate stands for "no fix yet", so that the first real fix counts as movement.
    _timerThreadContext->setLastCoordinate(GeoLocationCoordinate2DZero);
    _timerThreadContext->isResuming = false;
    _recordingSession = modelManager() ? _modelManager->addTrackSession() : nullptr;
    if (!_recordingSession) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.recordingSession")));
        return;
    }
    _modelManager->synchronouslyDispatchBlock([&] {
        for (auto it = context.cbegin(); it != context.cend(); ++it) {
            // The caller's keys are the session's own additional properties from now on.
            HVAbstractManagedObject::registerAdditionalPropertyKey(it.key(), true, _recordingSession->objectClass());
            _recordingSession->setAdditionalProperty(it.value(), it.key());
        }
    });
    internalStartTimerThread();
}

// Continues the latest session if it was never closed. A call during a recording is ignored, and a
// missing or closed session is reported and leaves the state unchanged.
void HVCourseRecordingManager::resumeRecording()
{
    if (_isRecording)
        return;
    const HVTrackLogSessionPtr lastSession = latestRecording();
    if (!lastSession) {
        reportEnsure(QStringLiteral("lastSession"));
        return;
    }
    bool closed = false;
    // Objects of the store are read inside the manager's block, here and elsewhere. _modelManager
    // cannot be null at this point, because latestRecording() returned a session from it.
    _modelManager->synchronouslyDispatchBlock([&] { closed = lastSession->isClosed(); });
    if (closed) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([lastSession isClosed])")));
        return;
    }
    _isRecording = true;
    setupTrackLogStore();
    stopTimerThread();
    if (!_simulationTrack)
        _locationManager->startUpdatingLocation();
    resumeTimerThreadWithSession(lastSession);
}

void HVCourseRecordingManager::resumeTimerThreadWithSession(const HVTrackLogSessionPtr &session)
{
    _modelManager->synchronouslyDispatchBlock([&] {
        // The start is the session's creation, not the moment of resuming, so the pause counts as
        // elapsed time. A session created 30 minutes ago begins again with elapsedTime() at about
        // 1800 seconds.
        _timerThreadContext->startTime =
            session->creationDate().value_or(platform::Date::now()).timeIntervalSinceReferenceDate();
        const auto last = session->lastLocation();
        // With the last stored place restored, a user who has not moved since does not get a
        // duplicate first point.
        _timerThreadContext->setLastCoordinate(last ? last->coordinate() : GeoLocationCoordinate2DZero);
        _timerThreadContext->isResuming = true;
        const auto locations = session->locations();
        const auto resumedTrack = locations ? GeoLocationTrack::trackWithLocations(*locations, QString()) : nullptr;
        std::lock_guard lock(_courseLock);
        // Only the distance is computed here; the thread loads the course itself and, when
        // resuming, leaves this sum alone.
        _recordingDistance = resumedTrack ? resumedTrack->distance() : 0;
    });
    _recordingSession = session;
    internalStartTimerThread();
}

void HVCourseRecordingManager::internalStartTimerThread()
{
    if (_timerThread) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("_timerThread")));
        return;
    }
    if (!_recordingSession) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.recordingSession")));
        return;
    }
    // The thread's function holds its own reference to the context, so the context lives at least
    // as long as the loop.
    const std::shared_ptr<TimerThreadContext> context = _timerThreadContext;
    context->setSimulationTrack(_simulationTrack);
    // Saved first, so that the new session has the identifier the thread looks it up by.
    platform::Error error;
    saveTrackLogStore(&error);
    if (error)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("error")));
    // The main side's session object is not handed over. The thread gets the identifier and
    // fetches its own object from its clone.
    context->setCurrentRecordingSession(nullptr);
    context->setCurrentRecordingSessionObjectID(_recordingSession->objectID());
    // An earlier stop leaves the flag true, and the new loop would end in its first pass if it
    // were not cleared before the thread starts.
    _cancelled = false;
    _timerThread.reset(QThread::create([this, context] { loopTimerThread(context); }));
    _timerThread->setObjectName(QStringLiteral("HVCourseRecordingManager"));
    // Linux's normal scheduling ignores the priority; it is the best that can be asked for.
    _timerThread->start(QThread::TimeCriticalPriority);
}

// Returns early once the flag is set, and at once if it was set before the wait began. The
// condition also keeps a spurious wake-up from shortening the interval.
void HVCourseRecordingManager::interruptibleSleep(double seconds)
{
    std::unique_lock lock(_sleepLock);
    _sleepCondition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _cancelled.load(); });
}

// Runs on the recording thread until cancelled. Each pass chooses a candidate, compares it with
// the last accepted place, checks its accuracy, stores it and tells the main queue, then sleeps.
// The store objects used here come from the clone, which is made at the beginning and disposed of
// at the end of this function.
void HVCourseRecordingManager::loopTimerThread(const std::shared_ptr<TimerThreadContext> &context)
{
    context->isRunning = true;
    const auto base = std::static_pointer_cast<HVTrackLogModelManager>(_modelManager->clonedModelManager());
    context->setModelManager(base);
    const auto objectID = context->currentRecordingSessionObjectID();
    if (!objectID)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("context.currentRecordingSessionObjectID")));
    if (context->currentRecordingSession())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("context.currentRecordingSession")));
    const HVTrackLogSessionPtr session = base->sessionWithID(objectID);
    context->setCurrentRecordingSession(session);
    if (!session)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("context.currentRecordingSession")));

    if (context->isResuming && session) {
        std::optional<QList<platform::Location>> locations;
        base->synchronouslyDispatchBlock([&] { locations = session->locations(); });
        std::lock_guard lock(_courseLock);
        // With the stored course loaded, the next fix adds its distance from the last stored
        // point, and the total runs on from the sum made when resuming.
        _recordingCourse = locations.value_or(QList<platform::Location>());
    } else {
        resetRecordedCourse();
    }

    // Blocks queued for the main queue may run after the recorder is gone. They hold this weak
    // flag and touch the recorder only if the flag still exists and is true.
    const std::weak_ptr<bool> alive = _alive;
    while (context->isRunning) {
        const platform::Date now = platform::Date::now();
        context->lastUpdateTime = now.timeIntervalSinceReferenceDate();
        // Tested before a fix is taken, so a cancel during the sleep ends the loop without
        // recording another point.
        if (_cancelled) {
            context->isRunning = false;
            break;
        }
        const auto simulation = context->simulationTrack();
        std::optional<platform::Location> candidate;
        if (simulation) {
            // With a speed factor of 10, for example, the pass 30 seconds after the start plays
            // the point 300 seconds into the track.
            const double courseTime = (context->lastUpdateTime - context->startTime) * SimulationSpeed;
            const platform::Location played = simulation->locationBeforeCourseDuration(courseTime);
            // The point keeps its place and altitude but is dated now, so the recorded session
            // carries the times of the simulation run, not those of the track played.
            candidate = platform::Location(played.coordinate(), played.altitude(), SimulationHorizontalAccuracy, SimulationVerticalAccuracy, now);
        } else {
            candidate = managerLocation();
            // A device fix is passed on in each pass, even if it is empty or unmoved. A simulated
            // one is passed on further down, and only when it has moved.
            handToUserLocation(candidate);
        }
        // The comparison is with the last accepted fix, not the last seen one, so slow movement
        // adds up. Three steps of 0.000004 degrees in one direction give 1.6e-11, 6.4e-11 and then
        // 1.44e-10, and the third is recorded.
        if (candidate && session && !isSameCoordinate(candidate->coordinate(), context->lastCoordinate())) {
            if (HVUserLocation::isAccuracyValidForLocation(candidate)) {
                context->setLastCoordinate(candidate->coordinate());
                appendRecordedCourseLocation(candidate);
                base->synchronouslyDispatchBlock([&] {
                    session->appendLocation(candidate);
                    // The qualified call below runs the base class's save() itself, even where a
                    // derived class overrides it.
                    platform::Error saveError;
                    // A failed save is tried again with the next fix.
                    base->HVAbstractModelManager::save(&saveError);
                });
                // The main side's session does not show the new point until it is refaulted, and
                // that has to happen on the main thread.
                TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([this, alive, candidate] {
                    if (alive.lock() && *alive.lock())
                        notifyLocationChange(candidate);
                });
            } else {
                // A moved but inaccurate fix is not stored and does not become the last
                // coordinate, so the next accurate one is still compared with the last accepted
                // place.
                base->synchronouslyDispatchBlock([&] { session->pauseContinuousSignalSequence(); });
            }
            handToUserLocation(candidate);
        }
        interruptibleSleep(simulation ? SimulationInterval : DeviceInterval);
    }

    context->isRunning = false;
    context->isResuming = false;
    // Halted as the process ends: the session stays open, to be resumed at the next start.
    if (session && !_haltedAtExit) {
        platform::Error saveError;
        base->synchronouslyDispatchBlock([&] {
            // The closing mark is what makes resumeRecording() refuse this session later.
            session->close();
            base->HVAbstractModelManager::save(&saveError);
        });
        if (saveError)
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("saveError")));
    }
    base->synchronouslyDispatchBlock([&] { base->dispose(); });
    context->setModelManager(nullptr);
    context->setCurrentRecordingSession(nullptr);
}

void HVCourseRecordingManager::stopRecording()
{
    if (!_isRecording)
        return;
    // Cleared before the wait in stopTimerThread(), which serves main-queue blocks:
    // notifyLocationChange() then returns early instead of refaulting a session that is being
    // ended.
    _isRecording = false;
    if (!_simulationTrack)
        _locationManager->stopUpdatingLocation();
    stopTimerThread();
}

// Returns only when the thread has ended, then brings the main side's session up to date. It does
// nothing without a thread, so the start methods can call it unconditionally.
void HVCourseRecordingManager::stopTimerThread()
{
    if (!_timerThread)
        return;
    {
        std::lock_guard lock(_sleepLock);
        _cancelled = true;
    }
    _sleepCondition.notify_all();
    _timerThread->requestInterruption();
    // The thread hands work to the main queue; keep serving it while waiting for the end.
    while (!_timerThread->wait(100))
        QCoreApplication::processEvents();
    _timerThread.reset();
    if (!_recordingSession)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.recordingSession")));
    else if (_modelManager)
        _modelManager->synchronouslyDispatchBlock([&] {
            // The thread marked entries this context may hold already (the closing mark above
            // all): they are read again, not only the session.
            _modelManager->refault(_recordingSession);
            if (const auto &context = _modelManager->managedObjectContext())
                for (const auto &entry : _recordingSession->objectsForKey(QStringLiteral("dataPoints")))
                    context->refreshObject(entry, false);
            _recordingSession->flush();
        });
    // Only the thread's context lets go of the track. _simulationTrack stays, and the next start
    // hands it over again.
    _timerThreadContext->setSimulationTrack(nullptr);
    _timerThreadContext->setCurrentRecordingSessionObjectID(nullptr);
}

HVTrackLogSessionPtr HVCourseRecordingManager::latestRecording()
{
    if (!modelManager())
        return nullptr;
    return _modelManager->latestTrackSession();
}

bool HVCourseRecordingManager::hasUnfinishedRecording()
{
    const HVTrackLogSessionPtr session = latestRecording();
    bool closed = true;
    if (session)
        _modelManager->synchronouslyDispatchBlock([&] { closed = session->isClosed(); });
    return session && !closed;
}

// ---- Locations ----

std::optional<platform::Location> HVCourseRecordingManager::managerLocation() const
{
    // The location callback writes this field while the recording thread reads it, so a copy is
    // returned under the lock.
    std::lock_guard lock(_managerLocationLock);
    return _managerLocation;
}

// Called from the recording thread, so the shared user location is set by way of the main queue.
// An empty location is passed on too and clears the shared one.
void HVCourseRecordingManager::handToUserLocation(const std::optional<platform::Location> &location)
{
    const std::weak_ptr<bool> alive = _alive;
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([alive, location] {
        if (const auto flag = alive.lock(); flag && *flag)
            if (const auto shared = HVUserLocation::sharedUserLocation())
                shared->setLocation(location);
    });
}

// During a recording the last accepted point is preferred to the raw fix, which may be inaccurate.
// Asking also updates the shared user location, even with an empty answer.
std::optional<platform::Location> HVCourseRecordingManager::location()
{
    std::optional<platform::Location> answer;
    if (_isRecording)
        answer = lastRecordedCourseLocation();
    if (!answer)
        answer = managerLocation();
    if (const auto shared = HVUserLocation::sharedUserLocation())
        shared->setLocation(answer);
    return answer;
}

// Blocks for up to the timeout, given in seconds, while serving events. A recorded point that is
// accurate enough is returned at once; a fix that never reaches the accuracy gives an empty
// answer, though the update block has seen it.
std::optional<platform::Location> HVCourseRecordingManager::waitLocationWithAccuracy(double accuracy, double timeout,
                                                                                     const UpdateBlock &updateBlock)
{
    std::optional<platform::Location> candidate;
    if (_isRecording) {
        candidate = lastRecordedCourseLocation();
        if (candidate && CLLocationAdditions::hasAccuracy(*candidate, accuracy))
            return candidate;
    }
    const auto shared = HVUserLocation::sharedUserLocation();
    // The loop below serves events, and a handler may call this method again. Such a nested call
    // answers from the fix at hand instead of starting a second loop, and leaves the updates to
    // the outer call.
    if (_isWaitingForLocation) {
        candidate = managerLocation();
        if (shared)
            shared->setLocation(candidate);
        return candidate && CLLocationAdditions::hasAccuracy(*candidate, accuracy) ? candidate : std::nullopt;
    }
    _locationManager->startUpdatingLocation();
    _isWaitingForLocation = true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Accuracy is tested before the clock, so a good fix read in the last pass still counts.
        // With a timeout of 0 the loop ends before it reads the manager's fix or calls the update
        // block.
        if (candidate && CLLocationAdditions::hasAccuracy(*candidate, accuracy))
            break;
        if (double(clock.elapsed()) / 1000.0 >= timeout)
            break;
        candidate = managerLocation();
        if (shared)
            shared->setLocation(candidate);
        if (updateBlock)
            updateBlock(candidate);
        QEventLoop loop;
        // Without this, whatever is queued for the waiting thread would be held up until the
        // timeout.
        loop.processEvents(QEventLoop::AllEvents, 100);
    }
    _isWaitingForLocation = false;
    _locationManager->stopUpdatingLocation();
    return candidate && CLLocationAdditions::hasAccuracy(*candidate, accuracy) ? candidate : std::nullopt;
}

std::shared_ptr<GeoLocationTrack> HVCourseRecordingManager::track()
{
    std::shared_ptr<GeoLocationTrack> result;
    if (_recordingSession && _modelManager)
        _modelManager->synchronouslyDispatchBlock([&] { result = _recordingSession->track(); });
    return result;
}

double HVCourseRecordingManager::elapsedTime() const
{
    if (!_timerThreadContext)
        return 0;
    return platform::Date::now().timeIntervalSinceReferenceDate() - _timerThreadContext->startTime;
}

double HVCourseRecordingManager::recordingDistance() const
{
    std::lock_guard lock(_courseLock);
    return _recordingDistance;
}

QList<platform::Location> HVCourseRecordingManager::recordingCourse() const
{
    // The caller gets its own list value, which later appends by the recording thread do not
    // change.
    std::lock_guard lock(_courseLock);
    return _recordingCourse;
}

// Replaces the course only; the recorded distance keeps its value.
void HVCourseRecordingManager::restoreRecordingCourseFromSession(const HVTrackLogSessionPtr &session)
{
    if (!session) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("session")));
        return;
    }
    const auto locations = session->locations();
    std::lock_guard lock(_courseLock);
    _recordingCourse = locations.value_or(QList<platform::Location>());
}

void HVCourseRecordingManager::appendRecordedCourseLocation(const std::optional<platform::Location> &location)
{
    if (!location) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("location")));
        return;
    }
    std::lock_guard lock(_courseLock);
    // Measured before the append, while last() is still the previous point; afterwards it would be
    // the new one and add nothing. Points 30 m and then 40 m apart take the distance from 0 to 30
    // to 70.
    if (!_recordingCourse.isEmpty())
        _recordingDistance += _recordingCourse.last().distanceFromLocation(*location);
    _recordingCourse.append(*location);
}

void HVCourseRecordingManager::resetRecordedCourse()
{
    std::lock_guard lock(_courseLock);
    _recordingCourse.clear();
    _recordingDistance = 0;
}

std::optional<platform::Location> HVCourseRecordingManager::lastRecordedCourseLocation() const
{
    std::lock_guard lock(_courseLock);
    if (_recordingCourse.isEmpty())
        return std::nullopt;
    return _recordingCourse.last();
}

// Runs on the main thread after the recording thread has saved a point, and makes the main side's
// session read the store again. The location itself is not used.
void HVCourseRecordingManager::notifyLocationChange(const std::optional<platform::Location> &location)
{
    Q_UNUSED(location)
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        reportEnsure(QStringLiteral("[NSThread isMainThread]"));
        return;
    }
    // A block queued just before the stop can arrive after it.
    if (!_isRecording)
        return;
    if (!_recordingSession) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.recordingSession")));
        return;
    }
    if (_modelManager)
        _modelManager->refault(_recordingSession);
}

// Answers from the defaults if a text is stored, else from the last point of the latest session.
// "48.5,9.25" gives latitude 48.5 and longitude 9.25; "48.5" alone or a third part gives nothing,
// and the session is not asked then.
std::optional<platform::Location> HVCourseRecordingManager::lastKnownLocation()
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    const QString stored = defaults->stringForKey(LastKnownLocationKey);
    std::optional<platform::Location> found;
    if (!stored.isEmpty()) {
        const QStringList parts = stored.split(QLatin1Char(','));
        bool latitudeOK = false, longitudeOK = false;
        const double latitude = parts.value(0).toDouble(&latitudeOK);
        const double longitude = parts.value(1).toDouble(&longitudeOK);
        if (parts.size() == 2 && latitudeOK && longitudeOK)
            found = CLLocationAdditions::locationWithCoordinate2D(CLLocationCoordinate2D{latitude, longitude});
    } else if (const auto session = latestRecording()) {
        _modelManager->synchronouslyDispatchBlock([&] { found = session->lastLocation(); });
    }
    // A place found in the session is thereby stored, and the next call can answer without opening
    // the track log.
    if (found)
        setLastKnownLocation(found);
    return found;
}

void HVCourseRecordingManager::setLastKnownLocation(const std::optional<platform::Location> &location)
{
    // An empty location does not erase the place stored before.
    if (!location)
        return;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // asprintf() writes a decimal point whatever the user's locale, so the comma can only be the
    // separator. Six decimals are kept, about 0.1 m: 48.1234567 is stored as 48.123457.
    defaults->setObject(QString::asprintf("%f,%f", location->coordinate().latitude, location->coordinate().longitude),
                        LastKnownLocationKey);
    defaults->synchronize();
}

void HVCourseRecordingManager::didUpdateLocations(platform::LocationManager *manager, const QList<platform::Location> &locations)
{
    Q_UNUSED(manager)
    if (locations.isEmpty())
        return;
    {
        std::lock_guard lock(_managerLocationLock);
        // Only the last fix of a delivery is kept. The recording thread polls this field, so fixes
        // that come and go between two passes are not recorded.
        _managerLocation = locations.last();
    }
    if (const auto shared = HVUserLocation::sharedUserLocation())
        shared->setLocation(locations.last());
}

void HVCourseRecordingManager::didFailWithError(platform::LocationManager *manager, const platform::Error &error)
{
    Q_UNUSED(manager)
    HVLogError(error);
    // The shared location is cleared but _managerLocation keeps the last fix. A running device
    // recording therefore sets the shared one again in its next pass.
    if (const auto shared = HVUserLocation::sharedUserLocation())
        shared->setLocation(std::nullopt);
}
