#pragma once

#include "Platform/Foundation/Bundle.h"

#include <QString>

#include <gtest/gtest.h>

// The tests' bundle "LocalizerTests" stands in for the application's main bundle while a test of
// the localisers runs.
class LocalizerTestBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _previousMain = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("LocalizerTests"));
    }
    void TearDown() override { platform::Bundle::setMainBundleName(_previousMain); }

    static const platform::Bundle *bundle() { return &platform::Bundle::named(QStringLiteral("LocalizerTests")); }

private:
    QString _previousMain;
};

namespace localizertest {

// Texts the localiser tests expect in localised titles.
inline const QString ellipsis = QStringLiteral("\u2026");
inline const QString window = QStringLiteral("Window");

} // namespace localizertest
