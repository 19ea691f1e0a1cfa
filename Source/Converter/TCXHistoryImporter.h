#pragma once

#include "AbstractHistoryImporter.h"

// Reads the workouts of a TCX file: one item per activity, or per course when the file holds
// no activity. The exchange converter decodes each item's element.
class TCXHistoryImporter : public AbstractHistoryImporter
{
public:
    static inline const QString ActivityType = QStringLiteral("Activity");
    static inline const QString CourseType = QStringLiteral("Course");

    // The path must end in ".tcx".
    TCXHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;

    QString activityType() const;

private:
    mutable std::mutex _fieldsLock;
    QString _activityType;
};
