#pragma once

#include "CloudFaultProxy.h"
#include "CouchDBTestServer.h"
#include "UserDefaultScope.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Foundation/SecretStore.h"

#include <memory>

// Points the cloud container's account at a test server through its fault proxy for the life of
// the object: the address and user settings, and the password in a secret store in memory.
class CloudTestAccount
{
public:
    CloudTestAccount(const CouchDBTestServer &server, const CloudFaultProxy &proxy)
        : _address(platform::CloudContainer::AddressDefaultsKey, proxy.address().toString())
        , _user(platform::CloudContainer::UserDefaultsKey, server.user())
    {
        auto secrets = std::make_shared<platform::MemorySecretStore>();
        secrets->writePassword(platform::CloudContainer::SecretService, server.user(), server.password());
        platform::SecretStore::setShared(secrets);
    }
    ~CloudTestAccount() { platform::SecretStore::setShared(nullptr); }

    CloudTestAccount(const CloudTestAccount &) = delete;
    CloudTestAccount &operator=(const CloudTestAccount &) = delete;

private:
    UserDefaultScope _address;
    UserDefaultScope _user;
};
