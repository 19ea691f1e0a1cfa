#pragma once

#include "MRImportResult.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AbstractHistoryImporter;
class MRImportItem;

// What a history importer reports to the workout import window that drives it, and the settings
// both read. The window lives above the importers (it shows the map and the diary), so the
// importers know it only through this; every report arrives on the main thread.
class HistoryImporterDelegate
{
public:
    using ItemPtr = std::shared_ptr<MRImportItem>;
    using ItemList = QList<ItemPtr>;

    // The user's hidden dates (workouts never listed again), kept in the defaults.
    static inline const QString IgnoreDatesDefaultsKey = QStringLiteral("MRRunLogController ImportIgnoreDates");
    // The helpers the window reads from; the helper list names them with these identifiers.
    static inline const QString GarminANTAgentIdentifier = QStringLiteral("garmin-ant-agent");
    static inline const QString GarminConnectIdentifier = QStringLiteral("garmin-connect");
    static inline const QString GarminMassStorageIdentifier = QStringLiteral("garmin-mass-storage");
    static inline const QString GarminTrainingCenterIdentifier = QStringLiteral("garmin-training-center");
    static inline const QString SuuntoMoveslinkIdentifier = QStringLiteral("suunto-moveslink");
    static inline const QString SuuntoMoveslink2Identifier = QStringLiteral("suunto-moveslink2");

    virtual ~HistoryImporterDelegate() = default;

    virtual void addRouteItem(const ItemPtr &item) = 0;
    virtual void addRouteItems(const ItemList &items) = 0;
    virtual void removeRouteItem(const ItemPtr &item) = 0;
    virtual void updateRouteItem(const ItemPtr &item) = 0;
    virtual void updateRouteItemWithImportWorkouts(const ItemPtr &item) = 0;
    virtual void setImportResult(const MRImportResult &importDict) = 0;
    // The importer has finished both passes.
    virtual void finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &importer) = 0;
    virtual bool presentError(const platform::Error &error) = 0;
    virtual bool isDisposed() const = 0;

    // The hidden dates; read per item while importers run, so off the main thread too.
    static QList<platform::Date> t_ignoredRouteItems();
    static void t_setIgnoredRouteItems(const QList<platform::Date> &dates);

    // The modifier keys now held, as the platform's flags; tests put a script in its place.
    static quint64 currentModifierFlagsNow();
    static void setModifierFlagsSource(std::function<quint64()> source);
    // Option alone (without Control or Command): the gesture that reads only what is on this
    // computer.
    static bool isOptionKeyDown();
    static bool isShiftKeyDown();
};
