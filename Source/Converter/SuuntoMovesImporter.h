#pragma once

#include "AbstractHistoryImporter.h"
#include "MRTrack.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MRWorkout;
class MRWorkoutLap;

// Reads the logs the watch maker's first synchronisation program leaves in its folder after it
// has read a watch: "MovesCount" files with a time zone and one "Move" per session, each with a
// header of summary values and a sample rate, series of whole-number samples and "Mark" laps.
// The context is a log file's path, or the program's helper identifier to read every log of its
// folder.
//
// The document's Suunto import command first lets the program keep its logs
// (configureUploadSettings). That step can be replaced through the shared importer, which the
// application leaves unset.
class SuuntoMovesImporter : public AbstractHistoryImporter
{
public:
    static inline const QString MoveslinkIdentifier = QStringLiteral("suunto-moveslink");

    SuuntoMovesImporter() = default;
    SuuntoMovesImporter(const ControllerPtr &controller, const QVariant &context);

    // "Suunto/Moveslink" beside the application's support folder; null when it does not exist.
    static QString importPath();
    // The logs of a Suunto program's folder: its visible files ending in ".xml" or ".XML" that
    // are UTF-8 text holding samples (the program's settings file holds none).
    static QStringList logFilesInFolder(const QString &folder);
    // Turns off the removal of logs and temporary files in the program's "Settings.xml"
    // (through the shared importer when one is installed).
    static void configureUploadSettings();
    static std::shared_ptr<SuuntoMovesImporter> sharedImporter();
    static void setSharedImporter(const std::shared_ptr<SuuntoMovesImporter> &importer);
    // Edits the settings file of importPath().
    virtual void configureImporterUploadSettings();

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;
    // The listing reports the end itself when it finds nothing to read: the end is reported once.
    void finalizeImport() override;

    // The session's start: its header time with the file's time zone; nothing without both.
    std::optional<platform::Date> unarchiveDateFromXMLDocument(const platform::XMLDocument &document,
                                                               const platform::XMLElement &session) const;
    // Seconds between samples; 0 when missing.
    double unarchiveSampleRateFromSessionHeaderNode(const platform::XMLElement &session) const;
    // The whole numbers of a blank-separated series; empty when there is none.
    QList<double> unarchiveSamplesForXPath(const QString &path, const platform::XMLElement &session) const;
    // The mean of the temperature series; nothing without temperatures.
    std::optional<double> unarchiveTemperatureHeaderNode(const platform::XMLElement &session) const;
    MRTrack::TrackPoints unarchiveWorkoutPointsFromSessionNode(const platform::XMLElement &session, double startTime) const;
    QList<std::shared_ptr<MRWorkoutLap>> unarchiveLapsFromSessionNode(const platform::XMLElement &session,
                                                                      double startTime) const;
    // The workout of the session's header; nullptr when its sample rate is under a second.
    std::shared_ptr<MRWorkout> unarchiveWorkoutFromSessionNode(const platform::XMLElement &session, double startTime) const;

    // Replaces the removal settings in the settings file's text; answers whether it wrote it.
    static bool configureSettingsFile(const QString &path);

private:
    std::atomic<bool> _endReported{false};
};
