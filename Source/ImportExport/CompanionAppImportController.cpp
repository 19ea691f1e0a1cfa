#include "CompanionAppImportController.h"

#include "ImportExport/MRHelperApplicationsManager.h"

#include "HVDebug.h"
#include "HVStringLocalizer.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>

namespace CompanionAppImportControllerFile {

const QString ApplicationNameToken = QStringLiteral("<applicationName>");

} // namespace CompanionAppImportControllerFile

using namespace CompanionAppImportControllerFile;

CompanionAppImportController::CompanionAppImportController(HVWindowControllerDelegate *delegate)
    : WorkoutCourseImportController(delegate)
{
    setImportType(ImportType);
    setImportOptions(1);
    // A phone hands the same recording over again: it is listed once.
    setIgnoresItemsWithSameCourse(true);
}

QVariantMap CompanionAppImportController::helperEntry() const
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    return manager ? manager->helperApplicationWithIdentifier(helperApplicationIdentifier()) : QVariantMap();
}

QString CompanionAppImportController::localizedStringForKey(const QString &key)
{
    const QString text = HVStringLocalizer::localize(key, tableName(), &platform::Bundle::named(QStringLiteral("Moravel")));
    if (text != key)
        return text;
    return WorkoutCourseImportController::localizedStringForKey(key);
}

QString CompanionAppImportController::actionDescription()
{
    HVAssert(!helperApplicationIdentifier().isEmpty());
    const QVariantMap entry = helperEntry();
    HVAssert(!entry.isEmpty());
    QString text = localizedStringForKey(QStringLiteral("actionDescription"));
    return text.replace(ApplicationNameToken, entry.value(MRHelperApplicationsManager::ProgramKey).toString());
}

QString CompanionAppImportController::actionButtonTitleForHelperApplication()
{
    QString format = localizedStringForKey(QStringLiteral("downloadApp"));
    return format.replace(QStringLiteral("%@"), helperEntry().value(MRHelperApplicationsManager::ProgramKey).toString());
}

void CompanionAppImportController::installLaunchPane()
{
    loadedWindow();
    // The base refills the launch pane's description and button; the title says what to do.
    WorkoutCourseImportController::updateForImportSource();
    if (auto *title = ibLaunchPane ? ibLaunchPane->findChild<QLabel *>(QStringLiteral("launchTitle")) : nullptr) {
        title->setWordWrap(true);
        title->setText(actionDescription());
    }
    if (ibImportPane)
        ibImportPane->hide();
    if (!ibLaunchPane)
        return;
    ibLaunchPane->show();
    installPanel(ibLaunchPane);
}

void CompanionAppImportController::advance(QObject *)
{
    if (!ibImportPane)
        return;
    if (ibLaunchPane)
        ibLaunchPane->hide();
    ibImportPane->show();
    installPanel(ibImportPane);
}

bool CompanionAppImportController::updateDataSourcesWithError(platform::Error *)
{
    return true;
}

void CompanionAppImportController::startNetworkActivityMonitor()
{
    if (auto *indicator = progressIndicator())
        indicator->show();
}

void CompanionAppImportController::stopNetworkActivityMonitor()
{
    if (auto *indicator = progressIndicator())
        indicator->hide();
}
