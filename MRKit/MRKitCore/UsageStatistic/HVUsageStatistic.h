#pragma once

#include "Platform/Foundation/Object.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class HVUsageEventSink;
class HVUserDefaults;

// Counts which features the user works with, named by short category codes ("FG" the GPX
// importer, "BO" the OpenStreetMap background, ...). The first use of a category in a process
// adds one to its number in the stored summary "AUSUM" (so the number counts the sessions that
// used the feature) and sends the category's event to the event sink.
//
// Opt-in: nothing is counted, stored or sent unless the user turned the default
// "HVUsageStatistic enabled" on; while it is off the compact form is nil. Importers count from
// background queues, so the counters are kept under a lock.
class HVUsageStatistic : public platform::Object
{
public:
    static inline const QString EnabledDefaultsKey = QStringLiteral("HVUsageStatistic enabled");
    static inline const QString SummaryDefaultsKey = QStringLiteral("AUSUM");

    static const std::shared_ptr<HVUsageStatistic> &sharedInstance();
    // Counts on the shared instance.
    static void addSharedCountForCategory(const QString &category);

    // A statistic over the defaults (null: the standard defaults).
    explicit HVUsageStatistic(std::shared_ptr<HVUserDefaults> defaults = {});
    ~HVUsageStatistic() override;

    // Whether the user agreed to usage statistics.
    bool isEnabled() const;
    void setEnabled(bool enabled);
    void setEventSink(std::shared_ptr<HVUsageEventSink> sink);

    void addCountForCategory(const QString &category);
    // 1 once the category was used in this process, else 0.
    quint64 countForCategory(const QString &category) const;
    // The number of sessions stored for the category.
    quint64 countStoredForCategory(const QString &category) const;
    // Adds the categories of this process that the stored summary does not count yet.
    void synchronize();
    // "BO5FG12OP99": the codes used in three sessions or more with their numbers (99 at most);
    // nil without a stored summary or while statistics are off.
    QString serializedString() const;

    void trackEventWithCategory(const QString &category);
    void trackEventWithName(const QString &name);
    void trackEventWithName(const QString &name, const QVariantMap &measurements);

    QVariantMap sessionCount() const;
    QVariantMap storedSessionCount() const;

    // The event name of a category: its entry in the event table, else the code itself.
    static QString eventNameForCategory(const QString &category);

private:
    HVUserDefaults &defaults() const;

    std::shared_ptr<HVUserDefaults> _defaults;
    mutable std::mutex _lock;
    QVariantMap _sessionCount;
    QVariantMap _storedSessionCount;
    // Only the first background-map event of a run is sent.
    bool _backgroundMapEventSent = false;
    std::shared_ptr<HVUsageEventSink> _sink;
};
