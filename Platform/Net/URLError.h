#pragma once

// Codes of errors in platform::Error::UrlDomain. They keep the values that peers and stored
// error records use, so a remembered server error or a "not available" marker written by one
// version reads the same in the next. Retries and caches decide on these codes.
namespace platform::URLError {

enum Code : long long {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    HTTPTooManyRedirects = -1007,
    ResourceUnavailable = -1008,
    NotConnectedToInternet = -1009,
    BadServerResponse = -1011,
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    CannotCreateFile = -3000,
};

// Whether a transfer failed with this code because its server could not be reached at all (no
// network, no name, no connection, no answer in time), rather than because of what it answered.
constexpr bool isUnreachable(long long code)
{
    switch (code) {
    case TimedOut:
    case CannotFindHost:
    case CannotConnectToHost:
    case NetworkConnectionLost:
    case NotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

} // namespace platform::URLError
