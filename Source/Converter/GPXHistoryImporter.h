#pragma once

#include "AbstractHistoryImporter.h"

class MRWorkoutLap;

// Reads the workouts of a GPX file: one item per track (per route when the file has no track),
// or one item for the whole file of a fitness application's activity export. The exchange
// converter decodes each item's element.
class GPXHistoryImporter : public AbstractHistoryImporter
{
public:
    static inline const QString ActivityDataType = QStringLiteral("activity");
    static inline const QString TrackDataType = QStringLiteral("track");

    // The path must end in ".gpx".
    GPXHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    void loadActivityListFromGPXNode(const platform::XMLElement &gpx);
    void loadTrackListFromTrackNodes(const QList<platform::XMLElement> &tracks);
    void loadTrackListFromRouteNodes(const QList<platform::XMLElement> &routes);

    QList<std::shared_ptr<MRWorkoutLap>> laps() const;
    std::optional<platform::Date> fileDate() const;

private:
    mutable std::mutex _fieldsLock;
    QList<std::shared_ptr<MRWorkoutLap>> _laps;
    std::optional<platform::Date> _fileDate;
};
