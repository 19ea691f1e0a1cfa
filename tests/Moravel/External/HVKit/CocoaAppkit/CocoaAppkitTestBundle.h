#pragma once

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

// The tests' bundle "CocoaAppkitTests" stands in for the application's main bundle (its
// identifier, "com.halvern.CocoaAppkitTests", names the controllers' error domain).
class CocoaAppkitTestBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _previousMain = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("CocoaAppkitTests"));
    }
    void TearDown() override { platform::Bundle::setMainBundleName(_previousMain); }

private:
    QString _previousMain;
};
