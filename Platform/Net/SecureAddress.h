#pragma once

#include <QUrl>

namespace platform {

// Where a key, a token or a login may go: over https, or over plain http only to this machine
// (the name "localhost" or a loopback address), where it crosses no network. Every service and
// account of the program holds its addresses to this one rule.
//
// Thread-safe.
class SecureAddress
{
public:
    static bool carriesSecretsSafely(const QUrl &url);
};

} // namespace platform
