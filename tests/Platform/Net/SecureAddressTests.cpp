/*
 * Runs a table of addresses through carriesSecretsSafely: the https entries pass, while plain http
 * passes just for localhost and loopback addresses.
 */
#include "Platform/Net/SecureAddress.h"

#include <gtest/gtest.h>

using platform::SecureAddress;

TEST(SecureAddress, ALoginGoesOverHttpsOrStaysOnThisMachine)
{
    struct Case
    {
        const char *address;
        bool safe;
    };
    const Case cases[] = {
        {"https://couch.example.org:6984/", true},
        {"HTTPS://Couch.Example.org/", true},
        {"http://localhost:5984/", true},
        {"http://LocalHost/", true},
        {"http://127.0.0.1:5984/", true},
        {"http://127.8.9.10/", true},
        {"http://[::1]:5984/", true},
        // Plain http to any other computer, or a name that only looks local.
        {"http://192.168.1.20:5984/", false},
        {"http://couch.example.org/", false},
        {"http://localhost.couch.example.org/", false},
        {"http://127.0.0.1.couch.example.org/", false},
        {"http://[::ffff:192.168.1.20]/", false},
        // Other schemes and nothing at all.
        {"ftp://127.0.0.1/", false},
        {"couch.example.org", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SecureAddress::carriesSecretsSafely(QUrl(QString::fromLatin1(c.address))), c.safe) << c.address;
}
