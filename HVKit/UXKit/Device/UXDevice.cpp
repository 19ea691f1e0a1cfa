/*
 * Both readings are taken at most once per process through std::call_once and then answered from
 * function statics, which every caller shares.
 */
#include "UXDevice.h"

#include "HVDebug.h"

#include "Platform/Foundation/SystemInformation.h"

#include <mutex>

UXDevice &UXDevice::currentDevice()
{
    static UXDevice device;
    return device;
}

QString UXDevice::systemGUIDString() const
{
    static std::once_flag once;
    static QString systemGUID;
    std::call_once(once, [] {
        systemGUID = platform::SystemInformation::installationAddressText().remove(QLatin1Char(':'));
    });
    if (!HVEnsureNotNil(systemGUID))
        return {};
    return systemGUID;
}

QString UXDevice::model() const
{
    static std::once_flag once;
    static QString model;
    // An empty reading leaves the static null, so callers get nil and later calls do not ask the
    // system again.
    std::call_once(once, [] {
        const QString read = platform::SystemInformation::hardwareModel();
        if (!read.isEmpty())
            model = read;
    });
    return model;
}
