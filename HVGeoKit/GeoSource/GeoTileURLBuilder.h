#pragma once

#include "GeoTreeReference.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdint>

// How the raster tile sources turn a tile key into a download address. The providers' base
// addresses and keys are settings (GeoServiceSettings): a base address is an http or https URL
// with a host, optionally a port and a path, and at most one "{s}" slot that takes the mirror's
// name ("https://{s}.tile.openstreetmap.org"); user info, a query or a fragment are refused.
// The fixed path follows the base, numbers written in the C locale and query values
// percent-encoded, so no setting can change what the address asks for beyond its own value.
class GeoTileURLBuilder
{
public:
    static inline const QString ThunderforestBaseAddressKey = QStringLiteral("GeoTileSource thunderforestBaseAddress");
    static inline const QString ThunderforestAPIKeyKey = QStringLiteral("GeoTileSource thunderforestAPIKey");
    static inline const QString OpenStreetMapBaseAddressKey = QStringLiteral("GeoTileSource openStreetMapBaseAddress");
    static inline const QString MapBoxBaseAddressKey = QStringLiteral("GeoTileSource mapBoxBaseAddress");
    static inline const QString MapBoxAccessTokenKey = QStringLiteral("GeoTileSource mapBoxAccessToken");
    static inline const QString MapBoxTopoAccessTokenKey = QStringLiteral("GeoTileSource mapBoxTopoAccessToken");
    static inline const QString MapBoxTopoStyleKey = QStringLiteral("GeoTileSource mapBoxTopoStyle");
    static inline const QString MapQuestOpenBaseAddressKey = QStringLiteral("GeoTileSource mapQuestOpenBaseAddress");
    static inline const QString MapQuestSatelliteBaseAddressKey =
        QStringLiteral("GeoTileSource mapQuestSatelliteBaseAddress");
    static inline const QString OutdooractiveBaseAddressKey = QStringLiteral("GeoTileSource outdooractiveBaseAddress");
    static inline const QString HikeBikeMapBaseAddressKey = QStringLiteral("GeoTileSource hikeBikeMapBaseAddress");
    static inline const QString EarthToolsBaseAddressKey = QStringLiteral("GeoTileSource earthToolsBaseAddress");
    static inline const QString OSMXAPIBaseAddressKey = QStringLiteral("GeoTileSource osmXAPIBaseAddress");
    static inline const QString WaymarkedTrailsBaseAddressKey =
        QStringLiteral("GeoTileSource waymarkedTrailsBaseAddress");

    // The address: the base address of the setting with the mirror's name in its slot, then
    // the path and query, which the caller builds from fixed text, numbers() and queryItem().
    // Empty when the base address is empty or refused, or has a slot but no mirror is given.
    // A mirror given to a base without slot is left out (a single server serves every name).
    static QUrl tileURL(const QString &baseAddressKey, QStringView mirror, const QByteArray &pathAndQuery);

    // "z/x/y" of the key, each cut to a signed 32-bit integer as tile servers count.
    static QByteArray zoomColumnRow(const GeoTreeReference &reference);
    static QByteArray number(std::int64_t value);
    // "name=value" with the value percent-encoded; empty when the value is empty, which the
    // sources take as "not configured" and answer no address.
    static QByteArray queryItem(const char *name, const QString &value);

    // A mirror chosen at random: a 32-bit random number r, f = (r mod 100000) / 100000 · n, and
    // the name at f rounded half away from zero. With n = 2 the first three names come 1:2:1
    // (the fourth of "0123" never), with n = 3 four names about 1:2:2:1.
    static QString randomMirror(const QString &mirrors, int n);
    static qsizetype mirrorPosition(std::uint32_t random, int n);

    // A map style of a tile path: letters, digits, '.', '_', '/' and '-', no ".." step.
    static bool isValidStyle(const QString &style);
    // A host label taken from a setting (the contour host's subdomain).
    static bool isValidHostLabel(const QString &label);
};
