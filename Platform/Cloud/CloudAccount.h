#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// Where the user's cloud database is and the login for it: a plain value, read from the
// settings and the secret store each time the database is reached.
struct CloudAccount
{
    QUrl address;
    QString user;
    QString password;

    // An address and a user are set.
    bool isConfigured() const { return address.isValid() && !address.host().isEmpty() && !user.isEmpty(); }
    // https, or plain http to this machine only: a login never crosses the network in the clear.
    bool isSecure() const;
};

} // namespace platform
