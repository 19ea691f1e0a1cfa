/*
 * Checks the device's identifier and system version, and the free functions that look for a
 * development environment or a hardware address. Values that differ between machines are checked
 * by their form or against a second call. One test changes an environment variable of the process
 * and puts it back before it ends.
 */
#include "UXDevice.h"
#include "UXEnvironment.h"

#include "Platform/Foundation/SystemInformation.h"

#include <QRegularExpression>

namespace {

TEST(UXDevice, IdentifierModelAndFixedVersion)
{
    UXDevice &device = UXDevice::currentDevice();
    EXPECT_EQ(&device, &UXDevice::currentDevice());
    const QString identifier = device.systemGUIDString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(identifier).hasMatch()) << qPrintable(identifier);
    // Twelve hex digits are the six bytes of the address without their colons.
    EXPECT_EQ(identifier, platform::SystemInformation::installationAddressText().remove(QLatin1Char(':')));
    EXPECT_EQ(device.systemVersionMajor() * 10 + device.systemVersionMinor(), 110u);
    EXPECT_EQ(device.model(), device.model());
    UXDeviceGetSytemVersion();
}

TEST(UXDevice, StartedFromTheDevelopmentEnvironment)
{
    const QByteArray saved = qgetenv("XPC_SERVICE_NAME");
    qunsetenv("XPC_SERVICE_NAME");
    EXPECT_FALSE(wasStartedFromXcode());
    qputenv("XPC_SERVICE_NAME", "application.com.apple.dt.xcode.1234");
    EXPECT_TRUE(wasStartedFromXcode());
    qputenv("XPC_SERVICE_NAME", "session");
    EXPECT_FALSE(wasStartedFromXcode());
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed rather than written back.
    if (saved.isNull())
        qunsetenv("XPC_SERVICE_NAME");
    else
        qputenv("XPC_SERVICE_NAME", saved);
    EXPECT_EQ(isDebuggerAttached(), isDebuggerAttached());
    const QString address = UXDeviceGetMAC();
    // A null address is accepted; only one that was found must have the form of six pairs.
    if (!address.isNull()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(address).hasMatch());
    }
}

} // namespace
