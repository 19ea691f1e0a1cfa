#include "BonjourTrailImportController.h"

#include "Converter/MRGPXExchange.h"
#include "ImportExport/MRHelperApplicationsManager.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"

#include "Platform/Foundation/Error.h"

#include <QFile>
#include <QFileInfo>

BonjourTrailImportController::BonjourTrailImportController(HVWindowControllerDelegate *delegate)
    : CompanionAppImportController(delegate)
{
}

BonjourTrailImportController::~BonjourTrailImportController()
{
    releaseStreamManager();
}

std::shared_ptr<BonjourTrailImportController> BonjourTrailImportController::sharedSelf()
{
    return std::static_pointer_cast<BonjourTrailImportController>(shared_from_this());
}

// ---- Opening and the receiver ----

void BonjourTrailImportController::open(QObject *)
{
    HVAssert(!isDisposed());
    if (!isDisposed())
        installLaunchPane();
}

void BonjourTrailImportController::startEditing()
{
    CompanionAppImportController::startEditing();
    updateForImportSource();
}

void BonjourTrailImportController::updateForImportSource()
{
    CompanionAppImportController::updateForImportSource();
    releaseStreamManager();
    if (isDisposed())
        return;
    const auto self = sharedSelf();
    if (classNameForBonjourService() == SyncServiceClassName) {
        HVTrace(QStringLiteral("sync channel for %1").arg(helperApplicationIdentifier()));
        setStreamManager(BonjourTrailSyncService::create(
            std::shared_ptr<BonjourTrailSyncServiceDelegate>(self, static_cast<BonjourTrailSyncServiceDelegate *>(this)),
            helperApplicationIdentifier(), false));
    } else {
        HVTrace(QStringLiteral("desktop stream receiver for %1").arg(helperApplicationIdentifier()));
        const auto receiver = DesktopStreamManager::create(
            std::shared_ptr<DesktopStreamManagerController>(self, static_cast<DesktopStreamManagerController *>(this)));
        receiver->start();
        setStreamManager(receiver);
    }
}

void BonjourTrailImportController::setStreamManager(const std::shared_ptr<platform::Object> &streamManager)
{
    _streamManager = streamManager;
}

void BonjourTrailImportController::releaseStreamManager()
{
    // The receiver holds this window as its delegate until it is disposed.
    if (const auto channel = std::dynamic_pointer_cast<BonjourTrailSyncService>(_streamManager))
        channel->dispose();
    else if (const auto receiver = std::dynamic_pointer_cast<DesktopStreamManager>(_streamManager))
        receiver->dispose();
    _streamManager.reset();
}

void BonjourTrailImportController::discardEditing()
{
    releaseStreamManager();
    CompanionAppImportController::discardEditing();
}

void BonjourTrailImportController::close()
{
    stopNetworkActivityMonitor();
    discardEditing();
    CompanionAppImportController::close();
}

void BonjourTrailImportController::dispose()
{
    releaseStreamManager();
    CompanionAppImportController::dispose();
}

// ---- Received transfers ----

void BonjourTrailImportController::countTransfer()
{
    const QString partnerCode = helperEntry().value(MRHelperApplicationsManager::PartnerCodeKey).toString();
    HVUsageStatistic::addSharedCountForCategory(UsageCategoryFormat.arg(partnerCode));
}

void BonjourTrailImportController::addReceivedImport(const std::optional<MRImportResult> &importDict)
{
    const qsizetype before = routeItems().size();
    if (importDict)
        addRouteItemsWithImportDict(*importDict);
    finalizeImport(routeItems().size() > before, platform::Error());
}

void BonjourTrailImportController::addCourseWithFilePath(const QString &path)
{
    countTransfer();
    std::optional<MRImportResult> importDict;
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("gpx"))
            importDict = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(data);
        else if (extension == QLatin1String("kml"))
            importDict = MRGPXExchange::sharedInstance().unarchiveElementsFromKMLWithData(data);
    }
    addReceivedImport(importDict);
}

void BonjourTrailImportController::finalizeImport(bool added, const platform::Error &error)
{
    stopNetworkActivityMonitor();
    // Both go to the document, which shows them over the window that holds this panel.
    if (error)
        presentError(error);
    else if (!added)
        presentError(errorWithDescription(QStringLiteral("importWorkoutsIsEmpty"), QStringLiteral("importWorkoutsIsEmptyDescription")));
}

void BonjourTrailImportController::syncServiceDidStartTransfer(BonjourTrailSyncService &)
{
    HVAssert(!isDisposed());
    startNetworkActivityMonitor();
}

void BonjourTrailImportController::syncServiceDidReceiveDataString(BonjourTrailSyncService &, const QString &dataString)
{
    countTransfer();
    addReceivedImport(MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithString(dataString));
}

void BonjourTrailImportController::syncServiceDidFinishSending(BonjourTrailSyncService &)
{
}

void BonjourTrailImportController::syncServiceDidFailWithError(BonjourTrailSyncService &, const platform::Error &error)
{
    finalizeImport(false, error);
}

void BonjourTrailImportController::updateForNetServiceDidConnect()
{
    HVAssert(!isDisposed());
    if (!_streamManager)
        return;
    HVTrace(QStringLiteral("connected"));
    if (ibLaunchPane && !ibLaunchPane->isHidden())
        advance(nullptr);
}

void BonjourTrailImportController::updateForNetServiceDidConnect(DesktopStreamManager &)
{
    // A file starts arriving.
    updateForNetServiceDidConnect();
}

void BonjourTrailImportController::updateForNetServiceDidDisconnect()
{
    HVAssert(!isDisposed());
    if (!_streamManager)
        return;
    HVTrace(QStringLiteral("disconnected"));
    stopNetworkActivityMonitor();
}
