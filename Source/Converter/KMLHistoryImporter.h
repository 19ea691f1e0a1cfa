#pragma once

#include "AbstractHistoryImporter.h"

class MRWorkout;

// The KML history importer is a placeholder: which elements of a placemark hold a workout is not
// settled, so its list pass finds nothing and its decoder is not written. No window creates it.
class KMLHistoryImporter : public AbstractHistoryImporter
{
public:
    // The path must end in ".kml".
    KMLHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;
    void dispose() override;

    // Not written yet: raises.
    bool getWorkout(std::shared_ptr<MRWorkout> *workout, const platform::XMLElement &node, platform::Error *error);
};
