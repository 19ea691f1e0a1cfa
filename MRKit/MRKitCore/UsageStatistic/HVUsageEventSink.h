#pragma once

#include <QString>
#include <QVariantMap>

// Where the usage statistic hands its feature events. The program ships no analytics client:
// without a sink events go nowhere, and no sink may send anything off the machine unless the
// user agreed to usage statistics.
class HVUsageEventSink
{
public:
    virtual ~HVUsageEventSink() = default;
    // The event's name, with measurements (name to number) or none.
    virtual void trackEvent(const QString &name, const QVariantMap &measurements) = 0;
};
