#include "MRHelperApplicationsManager.h"

#include "MRRouteDocumentInterfaces.h"
#include "MRDocumentTypes.h"
#include "Application+HVKitCore.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace MRHelperApplicationsManagerResource {

const QString ListName = QStringLiteral("HelperApplications");
const QString ApplicationBundleName = QStringLiteral("Moravel");
const QString OutputPlaceholder = QStringLiteral("%@");

std::shared_ptr<MRHelperApplicationsManager> &shared()
{
    static std::shared_ptr<MRHelperApplicationsManager> manager;
    return manager;
}

// The program's full path on the PATH; null for none, and for a name with a path in it, which
// would let the list or a setting point anywhere.
QString programPath(const QVariantMap &helper)
{
    const QString program = helper.value(MRHelperApplicationsManager::ProgramKey).toString();
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return {};
    // A single folder or a list of them.
    const QStringList folders = platform::UserDefaults::standard()
                                    .objectForKey(MRHelperApplicationsManager::HelperSearchPathsDefaultsKey)
                                    .toStringList();
    if (!folders.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(program, folders);
        if (!found.isEmpty())
            return found;
    }
    if (!MRHelperApplicationsManager::supportApplicationInstalled(program))
        return {};
    return QStandardPaths::findExecutable(program);
}

QStringList stringList(const QVariant &value)
{
    QStringList list;
    for (const QVariant &item : value.toList())
        list.append(item.toString());
    return list;
}

} // namespace MRHelperApplicationsManagerResource

using namespace MRHelperApplicationsManagerResource;

std::shared_ptr<MRHelperApplicationsManager> MRHelperApplicationsManager::sharedManager()
{
    if (!shared())
        shared() = std::make_shared<MRHelperApplicationsManager>(helperApplicationsFromResource());
    return shared();
}

std::shared_ptr<MRHelperApplicationsManager> MRHelperApplicationsManager::helperApplicationsManager()
{
    return std::make_shared<MRHelperApplicationsManager>(helperApplicationsFromResource());
}

void MRHelperApplicationsManager::setSharedManager(const std::shared_ptr<MRHelperApplicationsManager> &manager)
{
    shared() = manager;
}

QList<QVariantMap> MRHelperApplicationsManager::helperApplicationsFromResource(platform::Error *error)
{
    QString path;
    for (const platform::Bundle *bundle :
         {static_cast<const platform::Bundle *>(&platform::Bundle::main()),
          static_cast<const platform::Bundle *>(&platform::Bundle::named(ApplicationBundleName))}) {
        path = bundle->pathForResource(ListName, QStringLiteral("plist"));
        if (!path.isEmpty())
            break;
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 260,
                                                                   QStringLiteral("The helper application list is missing.")));
        return {};
    }
    platform::Error readError;
    const QVariant list = platform::PropertyList::read(file.readAll(), &readError).toMap().value(ListKey);
    if (readError) {
        platform::setError(error, readError);
        return {};
    }
    QList<QVariantMap> helpers;
    for (const QVariant &entry : list.toList()) {
        const QVariantMap helper = entry.toMap();
        if (!helper.value(IdentifierKey).toString().isEmpty())
            helpers.append(helper);
    }
    return helpers;
}

MRHelperApplicationsManager::MRHelperApplicationsManager(QList<QVariantMap> helperApplications)
    : _helperApplications(std::move(helperApplications))
{
}

MRHelperApplicationsManager::~MRHelperApplicationsManager() = default;

QVariantMap MRHelperApplicationsManager::helperApplicationWithIdentifier(const QString &identifier) const
{
    for (const QVariantMap &helper : _helperApplications) {
        if (!identifier.isEmpty() && helper.value(IdentifierKey).toString() == identifier)
            return helper;
    }
    return {};
}

QString MRHelperApplicationsManager::userDefaultsKeyForSelectedHelperApplicationIdentifierForType(const QString &importType)
{
    return SelectedHelperApplicationDefaultFormat.arg(importType);
}

QString MRHelperApplicationsManager::selectedHelperApplicationIdentifierForType(const QString &importType) const
{
    if (importType.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for type");
        return {};
    }
    return platform::UserDefaults::standard().stringForKey(
        userDefaultsKeyForSelectedHelperApplicationIdentifierForType(importType));
}

bool MRHelperApplicationsManager::hasSelectedHelperApplicationIdentifierForType(const QString &importType) const
{
    return !helperApplicationWithIdentifier(selectedHelperApplicationIdentifierForType(importType)).isEmpty();
}

bool MRHelperApplicationsManager::isAvailableHelperApplicationIdentifierForType(const QString &importType) const
{
    if (!hasSelectedHelperApplicationIdentifierForType(importType))
        return false;
    const QString identifier = selectedHelperApplicationIdentifierForType(importType);
    if (!shouldLaunchHelperApplicationWithIdentifier(identifier))
        return true;
    return canLaunchHelperApplicationWithIdentifier(identifier);
}

QString MRHelperApplicationsManager::pathToHelperApplicationWithIdentifier(const QString &identifier) const
{
    const QVariantMap helper = helperApplicationWithIdentifier(identifier);
    return helper.isEmpty() ? QString() : programPath(helper);
}

bool MRHelperApplicationsManager::canLaunchHelperApplicationWithIdentifier(const QString &identifier) const
{
    const QVariantMap helper = helperApplicationWithIdentifier(identifier);
    return helper.value(ImportTypeKey).toString() == LaunchImportType
           && !pathToHelperApplicationWithIdentifier(identifier).isEmpty();
}

bool MRHelperApplicationsManager::shouldLaunchHelperApplicationWithIdentifier(const QString &identifier) const
{
    return !helperApplicationWithIdentifier(identifier).value(ImportDirectlyKey).toBool();
}

bool MRHelperApplicationsManager::launchHelperApplicationWithIdentifier(const QString &identifier)
{
    const QVariantMap helper = helperApplicationWithIdentifier(identifier);
    const QString program = pathToHelperApplicationWithIdentifier(identifier);
    if (program.isEmpty())
        return false;
    HVTrace(QStringLiteral("launch %1").arg(program));
    return QProcess::startDetached(program, stringList(helper.value(ArgumentsKey)));
}

void MRHelperApplicationsManager::performImportActionForHelperApplicationWithIdentifier(const QString &identifier,
                                                                                       platform::Document *target)
{
    const QVariantMap helper = helperApplicationWithIdentifier(identifier);
    QStringList arguments = stringList(helper.value(ImportArgumentsKey));
    const QString program = programPath(helper);
    if (arguments.isEmpty() || program.isEmpty() || !target) {
        launchHelperApplicationWithIdentifier(identifier);
        return;
    }
    // The unit's data lands in a file of our own cache, never in a place a setting names.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/GPSUnitImports");
    QDir().mkpath(folder);
    QTemporaryFile output(folder + QStringLiteral("/XXXXXX.gpx"));
    output.setAutoRemove(false);
    if (!output.open()) {
        target->presentError(platform::Error::withDescription(platform::Error::CocoaDomain, 512, output.errorString()));
        return;
    }
    const QString path = output.fileName();
    output.close();
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^%@$")), path);

    const std::weak_ptr<platform::Document> weakTarget = std::static_pointer_cast<platform::Document>(target->shared_from_this());
    auto *process = new QProcess();
    QObject::connect(process, &QProcess::finished, process, [process, weakTarget, path](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        const auto document = weakTarget.lock();
        const bool read = status == QProcess::NormalExit && exitCode == 0 && QFileInfo(path).size() > 0;
        HVTrace(QStringLiteral("helper import %1: %2").arg(path, read ? QStringLiteral("YES") : QStringLiteral("NO")));
        auto *network = MRRouteDocumentInterfaces(document.get()).model;
        if (!network || network->isClosedOrCanceled())
            return;
        platform::Error error;
        if (!read) {
            QString reason = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().left(500);
            if (reason.isEmpty())
                reason = QStringLiteral("The helper program read nothing from the GPS unit.");
            error = platform::Error::withDescription(platform::Error::CocoaDomain, 256, reason);
            document->presentError(error);
        } else if (!network->performImportFile(path, MRGPXDocumentType, &error)) {
            document->presentError(error);
        }
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start(program, arguments);
}

bool MRHelperApplicationsManager::supportApplicationInstalled(const QString &applicationName)
{
    // A name with a path in it would let a setting point anywhere; helpers are found on the PATH.
    if (applicationName.isEmpty() || applicationName.contains(QLatin1Char('/')))
        return false;
    return !QStandardPaths::findExecutable(applicationName).isEmpty();
}

QList<QVariantMap> MRHelperApplicationsManager::helperApplicationsForType(const QString &importType) const
{
    QList<QVariantMap> helpers;
    for (const QVariantMap &helper : _helperApplications) {
        if (helper.value(ImportTypeKey).toString() == importType)
            helpers.append(helper);
    }
    return helpers;
}

QString MRHelperApplicationsManager::defaultHelperApplicationIdentifierForType(const QString &importType)
{
    const QList<QVariantMap> helpers = helperApplicationsForType(importType);
    if (helpers.isEmpty()) {
        HVTrace(QStringLiteral("no helper applications for type %1").arg(importType));
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for helperApplications.count > 0");
        return {};
    }
    const QString identifier = helpers.first().value(IdentifierKey).toString();
    setSelectedHelperApplicationIdentifier(identifier, importType);
    return identifier;
}

void MRHelperApplicationsManager::setSelectedHelperApplicationIdentifier(const QString &identifier,
                                                                        const QString &importType)
{
    if (importType.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for type");
        return;
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString key = userDefaultsKeyForSelectedHelperApplicationIdentifierForType(importType);
    if (identifier.isNull())
        defaults.removeObjectForKey(key);
    else
        defaults.setString(identifier, key);
}

void MRHelperApplicationsManager::openURLForHelperApplicationWithIdentifier(const QString &identifier)
{
    const QString address = helperApplicationWithIdentifier(identifier).value(DownloadURLKey).toString();
    if (!address.isEmpty())
        HVKitCore::env_openURL(QUrl(address), {}, {});
}
