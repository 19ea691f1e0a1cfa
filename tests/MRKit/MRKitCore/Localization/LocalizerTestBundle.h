#pragma once

#include "Bundle+HVKitAdditions.h"
#include "Bundle+MRKitAdditions.h"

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
    void TearDown() override
    {
        platform::Bundle::setMainBundleName(_previousMain);
        // The application's name and folders are read from the main bundle once. Read while the
        // stand-in was main they would be those of "Localizer Tests", and every later test of the
        // process would look for its stores in a folder that no helper process writes to.
        HVKitAdditions::detail::resetApplicationValuesForTesting();
        MRKitAdditions::detail::resetBundleFoldersForTesting();
    }

    static const platform::Bundle *bundle() { return &platform::Bundle::named(QStringLiteral("LocalizerTests")); }

private:
    QString _previousMain;
};

namespace localizertest {

// Texts the localiser tests expect in localised titles.
inline const QString ellipsis = QStringLiteral("\u2026");
inline const QString window = QStringLiteral("Window");

} // namespace localizertest
