#pragma once

#include "AbstractHistoryImporter.h"
#include "MRTrack.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MRWorkout;
class XMLWorkoutReader;

// Reads the logs the watch maker's newer synchronisation program leaves in its folder: each log
// file is one move, with a "header" summary and "Samples" of one recording instant each, in SI
// units (radians, hertz, joules, kelvin) that the value readers below convert. The context is a
// log file's path, or the program's helper identifier to read every log of its folder.
class SuuntoMoves2Importer : public AbstractHistoryImporter
{
public:
    static inline const QString Moveslink2Identifier = QStringLiteral("suunto-moveslink2");

    SuuntoMoves2Importer(const ControllerPtr &controller, const QVariant &context);

    // "Suunto/Moveslink2" beside the application's support folder; null when it does not exist.
    static QString importPath();
    // The log's top-level elements wrapped in one root "moves2" after the XML declaration.
    static QString preparedLogText(const QString &text);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;
    // The listing reports the end itself when it finds nothing to read: the end is reported once.
    void finalizeImport() override;

    // The workout of the header's summary, with its sport; no start time, no laps.
    std::shared_ptr<MRWorkout> decodeWotkoutFromHeaderNode(const platform::XMLElement &header, platform::Error *error) const;
    // The positioned samples as points, each taking what it lacks from the unpositioned sample
    // before it; empty when no sample has a position.
    MRTrack::TrackPoints unarchiveWorkoutPointsFromSamplesNode(const platform::XMLElement &samples,
                                                               platform::Error *error) const;

    // ---- Value readers: the number at the path converted; 0 for a missing or zero value ----

    // Joules to whole kilocalories.
    static double caloriesForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node, const QString &path);
    // Hertz to whole beats (revolutions, steps) per minute, rounded.
    static double heartrateForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node, const QString &path);
    static double cadenceForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node, const QString &path);
    // Kelvin to degrees Celsius.
    static double temperatureForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node, const QString &path);
    // Radians to degrees.
    static double coordinateForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node, const QString &path);
    // 6 swimming, 74 hiking, 79 other, anything else (and none) running.
    static std::uint64_t sportActivityTypeForXPath(const XMLWorkoutReader &reader, const platform::XMLNode &node,
                                                   const QString &path);

private:
    std::atomic<bool> _endReported{false};
};
