/*
 * Joins event texts into one name, which is returned whether or not it was recorded.
 */
#include "TrackEvent_Routing.h"

#include "HVUsageStatistic.h"
#include "UXEnvironment.h"

QString TrackEvent_Routing(const QStringList &arguments)
{
    QStringList parts {QStringLiteral("Routing")};
    for (const QString &argument : arguments) {
        // An empty but non-null text stays: "a", "", "b" give "Routing/a//b".
        if (argument.isNull())
            break;
        parts.append(argument);
    }
    const QString name = parts.join(QLatin1Char('/'));
    if (!isDebuggerAttached())
        HVUsageStatistic::sharedInstance()->trackEventWithName(name);
    return name;
}
