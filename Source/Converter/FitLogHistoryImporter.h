#pragma once

#include "AbstractHistoryImporter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"

#include <memory>

class MRWorkout;
class MRWorkoutLap;

// Reads a FitLog training log (root "FitnessWorkbook"): one item per "Activity" of its athlete
// log, dated by the activity's "StartTime". Decoding an item reads the activity's summary, its
// laps and track samples, and carries the log's category, notes, equipment and weather as
// workout properties for the import window.
class FitLogHistoryImporter : public AbstractHistoryImporter
{
public:
    // The path must end in ".fitlog".
    FitLogHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    // The workout of an "Activity" element; false when it has no track samples or an error stands.
    bool getWorkout(std::shared_ptr<MRWorkout> *workout, const platform::XMLElement &node, platform::Error *error);
    // Fills a workout's (or lap's) summary from an "Activity" or "Lap" element. The base time is
    // not used: both carry a "StartTime" of their own.
    bool parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const platform::XMLElement &node,
                                double startTime, platform::Error *error);
    // One lap per "Laps/Lap", numbered in file order; empty when there is none.
    QList<std::shared_ptr<MRWorkoutLap>> lapsForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                        const platform::XMLElement &node, platform::Error *error);
    // The diary's weather word of a "Conditions" text; a null string for any other text.
    static QString mappedWeatherCondition(const QString &condition);
};
