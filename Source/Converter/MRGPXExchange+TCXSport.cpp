#include "MRGPXExchange.h"

#include "SportActivityTools.h"

unsigned MRGPXExchange::sportActivityTypeForTCXString(const QString &sport)
{
    if (sport == u"Running")
        return SportActivityTools::SportKindRunning;
    if (sport == u"Biking")
        return SportActivityTools::SportKindBiking;
    return SportActivityTools::SportKindOther;
}

QString MRGPXExchange::stringTCXForSportActivityType(unsigned sportKind)
{
    // The format knows no other sport, so race and mountain biking leave as "Other" too.
    switch (sportKind) {
    case SportActivityTools::SportKindRunning:
        return QStringLiteral("Running");
    case SportActivityTools::SportKindBiking:
        return QStringLiteral("Biking");
    default:
        return QStringLiteral("Other");
    }
}
