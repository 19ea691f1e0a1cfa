#pragma once

#include "CloudServerTest.h"

#include "TNCloudKitConfiguration.h"

#include "Platform/Net/NetworkReachability.h"

#include <memory>

// Two devices syncing one production zone through the tests' server: each its own configuration,
// the network reachable for the test's length.
class TNCloudTwoDevicesTest : public CloudServerTest
{
protected:
    void SetUp() override
    {
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        CloudServerTest::SetUp();
        configurationA = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
        configurationB = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
    }
    void TearDown() override
    {
        configurationA->dispose();
        configurationB->dispose();
        platform::NetworkReachability::simulate(std::nullopt);
    }

    std::shared_ptr<TNCloudKitConfiguration> configurationA;
    std::shared_ptr<TNCloudKitConfiguration> configurationB;
};
