#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Location.h"
#include "Platform/Location/LocationSource.h"

#include <QList>

#include <memory>
#include <optional>

namespace platform {

// A location source that plays a script, for tests: the authorisation it answers and the fixes
// and failures of a run, each at its time on the platform clock, so that a test with a manual
// clock decides when each arrives. It counts what it was asked. Main thread only.
class ScriptedLocationSource : public LocationSource, public std::enable_shared_from_this<ScriptedLocationSource>
{
public:
    // One event of a run: a fix, or a failure when the error is set.
    struct Step
    {
        double delay = 0;
        std::optional<Location> location;
        Error error;
    };

    // What requestAuthorization answers, that many seconds later (LocationManager's statuses;
    // NotDetermined gives no answer). Authorized at once until set.
    void setAuthorizationAnswer(int status, double delay = 0);
    // The steps of every run from now on, each its delay in seconds after the start; a stop
    // drops the steps still to come.
    void setScript(const QList<Step> &steps) { _steps = steps; }

    void requestAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    void setDesiredAccuracy(double accuracy) override { _desiredAccuracy = accuracy; }

    int authorizationRequestCount() const { return _authorizationRequests; }
    int startCount() const { return _starts; }
    int stopCount() const { return _stops; }
    bool isUpdating() const { return _updating; }
    double desiredAccuracy() const { return _desiredAccuracy; }

private:
    int _answerStatus = 3;
    double _answerDelay = 0;
    QList<Step> _steps;
    int _authorizationRequests = 0;
    int _starts = 0;
    int _stops = 0;
    bool _updating = false;
    double _desiredAccuracy = 0;
    // Counts the starts and stops, so that a step queued before a stop is dropped.
    quint64 _generation = 0;
};

} // namespace platform
