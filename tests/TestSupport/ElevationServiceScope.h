#pragma once

#include "ClosedPort.h"
#include "GeoSRTMService.h"
#include "UserDefaultScope.h"

#include <QDir>
#include <QString>
#include <QVariant>

// Points the shared elevation service at an address for the length of a test (an empty one
// leaves it without any, so it fails at once; the shipped default is never used, so nothing
// leaves the machine), with nothing of it remembered, before or after: no decoded tile in memory,
// no archive or "not found" marker on disk. So no test finds heights that another one served.
class ElevationServiceScope
{
public:
    explicit ElevationServiceScope(const QString &baseAddress)
        : _address(GeoSRTMService::BaseAddressKey, QVariant(baseAddress.isNull() ? QStringLiteral("") : baseAddress))
    {
        forget();
    }
    ~ElevationServiceScope() { forget(); }
    ElevationServiceScope(const ElevationServiceScope &) = delete;
    ElevationServiceScope &operator=(const ElevationServiceScope &) = delete;

    // The address of a port of this machine where nothing listens.
    static QString unreachableAddress() { return QStringLiteral("http://127.0.0.1:%1").arg(moraveltest::closedPort()); }

private:
    static void forget()
    {
        const auto &service = GeoSRTMService::defaultService();
        service->flush();
        QDir(service->cacheDirectory()).removeRecursively();
    }

    UserDefaultScope _address;
};
