#pragma once

#include "CloudFaultProxy.h"
#include "CloudTestAccount.h"
#include "CouchDBTestServer.h"

#include <gtest/gtest.h>

#include <memory>

// A suite of tests against the tests' CouchDB-compatible server, one server for the whole suite:
// starting it costs far more than a test. Base is the fixture the suite builds on otherwise.
template <class Base>
class CloudServerSuite : public Base
{
protected:
    static void SetUpTestSuite() { server = new CouchDBTestServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static inline CouchDBTestServer *server = nullptr;
};

// For each test the program's databases emptied, a fault proxy of its own in front of the server
// and the account pointed at that proxy. A suite that needs more before its tests calls this
// SetUp from its own.
class CloudServerTest : public CloudServerSuite<::testing::Test>
{
protected:
    void SetUp() override
    {
        server->deleteMoravelDatabases();
        proxy = std::make_unique<CloudFaultProxy>(server->address());
        account = std::make_unique<CloudTestAccount>(*server, *proxy);
    }

    std::unique_ptr<CloudFaultProxy> proxy;
    std::unique_ptr<CloudTestAccount> account;
};
