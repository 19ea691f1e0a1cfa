#pragma once

#include "AbstractHistoryImporter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"

#include <cstdint>
#include <memory>

class MRWorkout;
class MRWorkoutLap;

// Reads a PWX file (root "pwx"): one item per "workout" element, dated by its "time". Decoding
// an item reads the workout's summary, its segments as laps and its samples as workout points,
// and cuts the samples into the laps.
class PWXHistoryImporter : public AbstractHistoryImporter
{
public:
    // The path must end in ".pwx".
    PWXHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    // The workout of a "workout" element; false when it has no samples or an error stands.
    bool getWorkout(std::shared_ptr<MRWorkout> *workout, const platform::XMLElement &node, platform::Error *error);
    // Fills a workout's (or lap's) aggregates from the "summarydata" of a "workout" or "segment"
    // element, its start being the base time plus "beginning"; false without a summary.
    bool parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const platform::XMLElement &node,
                                double startTime, platform::Error *error);
    // How far a segment's ends may lie inside the workout's and still span it, in seconds.
    static constexpr double SummarySegmentSlack = 1;

    // One lap per "segment", numbered in file order; empty when there is none. A segment that
    // spans the whole workout makes no lap while other segments do.
    QList<std::shared_ptr<MRWorkoutLap>> lapsForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                        const platform::XMLElement &node, platform::Error *error);
    // The sport kind of a "sportType" text (exact comparison); 0 ("other") for anything else.
    static std::uint64_t mappedSportActivityTypeForSportType(const QString &sportType);
};
