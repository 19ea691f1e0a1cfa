#pragma once

#include "AbstractHistoryImporter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"

#include <cstdint>
#include <memory>

class MRWorkout;

// Reads the exercise export of the heart-rate monitor maker's training web service: XML files
// (extension "xml") recognised by the schema path of their namespace. One item per "exercise",
// dated by its "time". An exercise makes no laps: its sample series are spread evenly over its
// duration, or, without samples, each lap gives one point.
class HRMHistoryImporter : public AbstractHistoryImporter
{
public:
    // The recognised format's name.
    static inline const QString FormatType = QStringLiteral("hrm-xml");
    // What the file's text must contain: the schema path of the exercise data namespace.
    static inline const QString SchemaPath = QStringLiteral("www.polarpersonaltrainer.com/schemas/ped");

    HRMHistoryImporter(const ControllerPtr &controller, const QVariant &context);
    // The importer, or nullptr when the file at the path is not of this format.
    static std::shared_ptr<HRMHistoryImporter> importerWithController(const ControllerPtr &controller,
                                                                      const QString &path);

    // Whether the file is UTF-8 text holding the schema path; the format's name in type.
    bool canUnarchiveFromURL(const QUrl &url, QString *type) override;
    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    // The workout of an "exercise" element; false without sample values and laps, or when an
    // error stands.
    bool getWorkout(std::shared_ptr<MRWorkout> *workout, const platform::XMLElement &node, platform::Error *error);
    // The summary of the exercise's "result"; false without one. The base time is not used.
    bool parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const platform::XMLElement &node,
                                double startTime, platform::Error *error);
    // "CYCLING" 4, "RUNNING" 3, anything else 0.
    static std::uint64_t mappedSportActivityTypeForSportType(const QString &sportType);
};
