// Countries and states by ISO 3166 code and by position, from four text tables among the
// application's resources: "ISO 3166-1 Codes" (code, name), "ISO 3166-2 Codes" (country code,
// subdivision code, name), "Country Lat-Long" and "State Lat-Long" (code, latitude, longitude).
// Lines split at "\n", fields at ","; names may stand in double quotes.

#include "WorldMapServicesServer.h"

#include "GeoUtils.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QFile>
#include <QStringList>

namespace WorldMapServicesServerCountries {

// The lines of a table, each split into its fields; empty when the table is missing.
QList<QStringList> tableLines(const QString &name)
{
    const QString path = platform::Bundle::named(QStringLiteral("Moravel")).pathForResource(name, QStringLiteral("txt"));
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> lines;
    const QStringList texts = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &text : texts)
        lines.append(text.split(u','));
    return lines;
}

QString trimmedName(const QString &field)
{
    QString name = field.trimmed();
    while (name.startsWith(u'"'))
        name.remove(0, 1);
    while (name.endsWith(u'"'))
        name.chop(1);
    return name;
}

// The code of the line whose point lies nearest, a later line winning at equal distance; null
// when no line has the three fields.
QString nearestCode(const QString &table, const GeoPoint &point)
{
    double best = 9999999.999999;
    QString code;
    for (const QStringList &fields : tableLines(table)) {
        if (fields.size() < 3)
            continue;
        const GeoPoint place = HVMakeGeoPoint(0, 0, fields.at(2).trimmed().toDouble(), fields.at(1).trimmed().toDouble());
        const double distance = GeoUtils::distanceBetweenGeoPoint(point, place);
        if (distance <= best) {
            best = distance;
            code = fields.at(0).trimmed();
        }
    }
    return code;
}

} // namespace WorldMapServicesServerCountries

QString WorldMapServicesServer::countryForISOCode(const QString &code)
{
    using namespace WorldMapServicesServerCountries;
    QString country;
    for (const QStringList &fields : tableLines(QStringLiteral("ISO 3166-1 Codes"))) {
        if (fields.size() >= 2 && fields.at(0).trimmed() == code) {
            country = trimmedName(fields.at(1));
            break;
        }
    }
    platform::systemLog(QStringLiteral("countryForISOCode: %1").arg(country.isNull() ? QStringLiteral("(null)") : country));
    return country;
}

QString WorldMapServicesServer::stateForISOCode(const QString &code)
{
    using namespace WorldMapServicesServerCountries;
    QString state;
    for (const QStringList &fields : tableLines(QStringLiteral("ISO 3166-2 Codes"))) {
        if (fields.size() >= 3 && fields.at(1).trimmed() == code) {
            state = QStringLiteral("%1 (%2)").arg(trimmedName(fields.at(2)), countryForISOCode(fields.at(0).trimmed()));
            break;
        }
    }
    platform::systemLog(QStringLiteral("stateForISOCode: %1").arg(state.isNull() ? QStringLiteral("(null)") : state));
    return state;
}

QString WorldMapServicesServer::countryForLocation(const GeoPoint &point)
{
    const QString code = WorldMapServicesServerCountries::nearestCode(QStringLiteral("Country Lat-Long"), point);
    platform::systemLog(QStringLiteral("bestFitCountry: %1").arg(code.isNull() ? QStringLiteral("(null)") : code));
    if (code.isNull())
        return {};
    if (code == QLatin1String("US"))
        return stateForLocation(point);
    return countryForISOCode(code);
}

QString WorldMapServicesServer::stateForLocation(const GeoPoint &point)
{
    const QString code = WorldMapServicesServerCountries::nearestCode(QStringLiteral("State Lat-Long"), point);
    platform::systemLog(QStringLiteral("bestFitState: %1").arg(code.isNull() ? QStringLiteral("(null)") : code));
    if (code.isNull())
        return {};
    return stateForISOCode(code);
}
