#pragma once

#include "WorkoutCourseImportController.h"

#include <QString>
#include <QVariantMap>

// What the two import windows of companion phone applications share: the import type
// "bonjour", whose chosen helper application names the phone application; the launch pane
// telling the user what to do on the phone; texts from a strings table named after the window's
// class before the workout import window's own; and the progress indicator shown while the
// network works.
class CompanionAppImportController : public WorkoutCourseImportController
{
    Q_OBJECT

public:
    static inline const QString ImportType = QStringLiteral("bonjour");

    explicit CompanionAppImportController(HVWindowControllerDelegate *delegate = nullptr);

    QString localizedStringForKey(const QString &key) override;
    // The localised "actionDescription" naming the helper's program.
    QString actionDescription() override;
    // The localised "downloadApp" format with the helper's program.
    QString actionButtonTitleForHelperApplication() override;
    // Goes on to the import pane; there is no source to read first.
    void advance(QObject *sender) override;
    // The phone brings the workouts: there is no file or folder to read.
    bool updateDataSourcesWithError(platform::Error *error) override;

    void startNetworkActivityMonitor();
    void stopNetworkActivityMonitor();

    // The chosen helper application's entry; empty without one.
    QVariantMap helperEntry() const;

protected:
    // The strings table of the window's own texts.
    virtual QString tableName() const = 0;
    // Loads the window when needed and shows the launch pane with the helper's texts.
    void installLaunchPane();
};
