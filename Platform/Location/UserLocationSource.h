#pragma once

#include "Platform/Location/Location.h"

#include <QList>

#include <functional>
#include <optional>

namespace platform {

// Where the user is, as far as this machine can tell: the reports that the user's settings or a
// test configure, handed out in order to whoever asks for the user's best location. It stands in
// for a device's location service, which a Linux desktop does not have as a rule.
//
// A request gets, each from its own pass of the main queue, the configured reports in order up
// to and including the first one that is at least as accurate as asked for (a horizontal
// accuracy not below 0 and not above the requested accuracy), then its completion, once. An empty
// report (no location) is passed on as such. When no report is accurate enough, the completion
// follows the last report; when the timeout passes first, the remaining reports are dropped and
// the completion runs then. Main thread only.
class UserLocationSource
{
public:
    using UpdateBlock = std::function<void(const std::optional<Location> &location)>;
    using CompletionBlock = std::function<void()>;

    // The process-wide source; it starts without reports.
    static UserLocationSource &shared();

    UserLocationSource() = default;
    UserLocationSource(const UserLocationSource &) = delete;
    UserLocationSource &operator=(const UserLocationSource &) = delete;

    const QList<std::optional<Location>> &reports() const { return _reports; }
    void setReports(const QList<std::optional<Location>> &reports) { _reports = reports; }

    // Requests the best location (accuracy in metres, timeout in seconds); see above. Either
    // block may be empty.
    void bestUserLocation(double accuracy, double timeout, UpdateBlock updateBlock, CompletionBlock completionBlock);

    // The number of requests made so far (for diagnostics and tests).
    int requestCount() const { return _requestCount; }

private:
    QList<std::optional<Location>> _reports;
    int _requestCount = 0;
};

} // namespace platform
