#include "DocumentImporterSupport.h"

#include "AbstractDocumentImporter.h"
#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"

#include "Platform/Foundation/Scanner.h"

#include <cmath>

namespace DocumentImporterSupport {

void ensureParseArguments(const QByteArray &data, const QString &identifierPrefix,
                          const std::optional<platform::Date> &creationDate)
{
    const auto report = [](const char *name) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QString::fromLatin1(name)));
    };
    if (data.isNull())
        report("data");
    if (identifierPrefix.isNull())
        report("identifierPrefix");
    if (!creationDate)
        report("creationDate");
}

TNImportRoutePtr templateRoute(const QString &title, const std::optional<platform::Date> &creationDate)
{
    auto route = std::make_shared<TNImportRoute>();
    if (creationDate) {
        route->setCreationDate(creationDate);
        route->setModificationDate(creationDate);
    }
    if (!title.isNull())
        route->setTitle(title);
    return route;
}

TNImportRoutePtr cloneRoute(const TNImportRoute &route)
{
    return std::static_pointer_cast<TNImportRoute>(route.clone());
}

bool isUsableCoordinate(std::optional<double> latitude, std::optional<double> longitude)
{
    return latitude && longitude && GeoLocationCoordinate2DIsValid({*latitude, *longitude});
}

double altitudeOrNoValue(std::optional<double> altitude)
{
    if (!altitude || std::fabs(*altitude) < 1e-5)
        return AbstractDocumentImporter::NoValue;
    return *altitude;
}

QVariant flagOfText(const QString &text)
{
    return QVariant(text.isEmpty() || platform::Scanner::boolValueOfString(text));
}

} // namespace DocumentImporterSupport
