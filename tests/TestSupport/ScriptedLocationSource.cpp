/*
 * Replays scripted answers and steps through the main queue into LocationManager. Queued blocks
 * hold weak pointers, so they deliver nothing unless a shared_ptr still owns the source. A
 * generation counter shared by starts and stops tells whether a queued step is still current.
 */
#include "ScriptedLocationSource.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Location/LocationManager.h"

namespace platform {

void ScriptedLocationSource::setAuthorizationAnswer(int status, double delay)
{
    _answerStatus = status;
    _answerDelay = delay;
}

void ScriptedLocationSource::requestAuthorization()
{
    ++_authorizationRequests;
    if (_answerStatus == LocationManager::NotDetermined)
        return;
    DispatchQueue::main()->after(DispatchTime::afterSeconds(_answerDelay), [weakSelf = weak_from_this(), status = _answerStatus] {
        // A source that was replaced meanwhile speaks for nobody.
        const auto self = weakSelf.lock();
        if (self && LocationManager::source() == self)
            LocationManager::setAuthorizationStatus(status);
    });
}

void ScriptedLocationSource::startUpdatingLocation()
{
    ++_starts;
    _updating = true;
    // From 0, a start captures 1 and a stop makes it 2, so the steps queued under 1 are dropped; a
    // second start without a stop drops them too.
    const quint64 generation = ++_generation;
    for (const Step &step : std::as_const(_steps)) {
        DispatchQueue::main()->after(DispatchTime::afterSeconds(step.delay), [weakSelf = weak_from_this(), generation, step] {
            const auto self = weakSelf.lock();
            if (!self || self->_generation != generation)
                return;
            // An error wins over a location, and a step with neither reports nothing.
            if (step.error)
                LocationManager::sourceDidFail(step.error);
            else if (step.location)
                LocationManager::sourceDidUpdateLocation(*step.location);
        });
    }
}

void ScriptedLocationSource::stopUpdatingLocation()
{
    ++_stops;
    _updating = false;
    ++_generation;
}

} // namespace platform
