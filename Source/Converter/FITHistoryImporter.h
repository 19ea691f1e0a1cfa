#pragma once

#include "AbstractHistoryImporter.h"

#include "GeoUtils.h"
#include "MRTrack.h"

#include <QVariantList>
#include <QVariantMap>

class MRWorkout;
class MRWorkoutLap;
class MRWorkoutPoint;

// Reads the workouts of a FIT activity file: one item per session. The file is decoded once
// into plain values; each session then becomes a workout with the file's laps and records that
// fall within its time span (a file's sessions share its laps and records, chosen by time).
class FITHistoryImporter : public AbstractHistoryImporter
{
public:
    // A session shorter than this gives no workout.
    static constexpr double MinimumDuration = 60;

    // The path must end in ".fit".
    FITHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    // Decodes the file once; a file that cannot be read gives an empty dictionary.
    void parseDatabase();
    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;
    void dispose() override;

    // The decoded file; none before parseDatabase and after dispose.
    std::optional<QVariantMap> decodeDictionary() const;

    // ---- Reading the decoded values ----

    static std::shared_ptr<MRWorkout> unarchiveWorkoutFromSessionNode(const QVariantMap &session);
    static std::shared_ptr<MRWorkoutLap> unarchiveLapFromNode(const QVariantMap &lap);
    // The laps with a start time, in file order, each numbered by its place; none for none.
    static std::optional<QList<std::shared_ptr<MRWorkoutLap>>> unarchiveLapsFromArray(const QVariantList &laps);
    static GeoPoint unarchiveGeoPointFromNode(const QVariantMap &record);
    static std::shared_ptr<MRWorkoutPoint> unarchiveWorkoutPointFromNode(const QVariantMap &record);
    static std::optional<MRTrack::TrackPoints> unarchiveWorkoutPointsFromArray(const QVariantList &records);

private:
    mutable std::mutex _decodeLock;
    std::optional<QVariantMap> _decodeDictionary;
};
