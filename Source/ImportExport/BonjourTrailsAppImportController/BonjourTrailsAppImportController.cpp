#include "BonjourTrailsAppImportController.h"

#include "Converter/MRGPXExchange.h"
#include "Workouts/MRImportResult.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "Model/MRWorkout.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "IOSTrailsImporter.h"

#include <QTimer>

namespace BonjourTrailsAppImportControllerFile {

// One receiveTracksWithCompletion run: the tracks still under way, the last error, and whether
// the run has ended (all tracks done or the wait ran out).
struct TracksRun
{
    int pending = 0;
    std::optional<platform::Error> lastError;
    bool finished = false;
    std::function<void()> finish;
};

int milliseconds(double seconds)
{
    return int(seconds * 1000.0);
}

} // namespace BonjourTrailsAppImportControllerFile

using namespace BonjourTrailsAppImportControllerFile;

BonjourTrailsAppImportController::BonjourTrailsAppImportController(HVWindowControllerDelegate *delegate)
    : CompanionAppImportController(delegate)
    , _trailsAppimporter(IOSTrailsImporter::create())
{
}

BonjourTrailsAppImportController::~BonjourTrailsAppImportController()
{
    if (_trailsAppimporter)
        _trailsAppimporter->dispose();
}

std::shared_ptr<BonjourTrailsAppImportController> BonjourTrailsAppImportController::sharedSelf()
{
    return std::static_pointer_cast<BonjourTrailsAppImportController>(shared_from_this());
}

void BonjourTrailsAppImportController::open(QObject *)
{
    HVAssert(!isDisposed());
    if (isDisposed())
        return;
    installLaunchPane();
    const std::weak_ptr<BonjourTrailsAppImportController> weakSelf = sharedSelf();
    _trailsAppimporter->connectWithTimeout(ConnectTimeout, [weakSelf](const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (!self || self->_suspended)
            return;
        if (error) {
            self->presentError(error);
            return;
        }
        if (!self->ibImportPane || self->ibImportPane->isHidden())
            self->advance(nullptr);
        self->startNetworkActivityMonitor();
        self->receiveTracksWithCompletion([weakSelf] {
            if (const auto window = weakSelf.lock())
                window->stopNetworkActivityMonitor();
        });
    });
}

void BonjourTrailsAppImportController::dispose()
{
    if (isDisposed())
        return;
    stopNetworkActivityMonitor();
    if (_trailsAppimporter)
        _trailsAppimporter->dispose();
    // Downloads and queued tracks still under way find the window suspended and do nothing.
    _suspended = true;
    {
        const std::lock_guard<std::mutex> locked(_importQueueLock);
        _importQueue.clear();
    }
    CompanionAppImportController::dispose();
}

void BonjourTrailsAppImportController::receiveTracksWithCompletion(CompletionBlock block)
{
    if (!HVAssertNotNil(_trailsAppimporter) || !HVAssertNotNil(block))
        return;
    const auto run = std::make_shared<TracksRun>();
    const std::weak_ptr<BonjourTrailsAppImportController> weakSelf = sharedSelf();
    run->finish = [weakSelf, run, block] {
        if (run->finished)
            return;
        run->finished = true;
        const auto self = weakSelf.lock();
        if (!self || self->_suspended)
            return;
        if (run->lastError)
            self->presentError(*run->lastError);
        block();
    };
    QTimer::singleShot(milliseconds(TracksWaitInterval), this, [run] { run->finish(); });

    _trailsAppimporter->loadTracksMetadata([weakSelf, run](const std::optional<QVariantList> &tracks) {
        const auto self = weakSelf.lock();
        if (!self || self->_suspended || run->finished)
            return;
        if (!tracks) {
            // A list that cannot be had is said, not shown as an empty import.
            run->lastError = self->errorWithDescription(QStringLiteral("importWorkoutsIsEmpty"),
                                                        QStringLiteral("importWorkoutsIsEmptyDescription"));
            run->finish();
            return;
        }
        const auto jobDone = [run](const std::optional<platform::Error> &error) {
            if (error)
                run->lastError = error;
            if (--run->pending == 0)
                run->finish();
        };
        for (const QVariant &entry : *tracks) {
            const QVariantMap track = entry.toMap();
            ++run->pending;
            self->_trailsAppimporter->loadDataForTrack(track, 0, [weakSelf, track, jobDone](const QByteArray &data,
                                                                                             const platform::Error &error) {
                const auto window = weakSelf.lock();
                if (!window || window->_suspended)
                    return;
                if (error) {
                    jobDone(error);
                    return;
                }
                window->q_addImportItemWithData(data, track, jobDone);
            });
        }
        if (run->pending == 0)
            run->finish();
    });
}

void BonjourTrailsAppImportController::q_addImportItemWithData(const QByteArray &data, const QVariantMap &metadata,
                                                               ErrorBlock completion)
{
    if (_suspended)
        return;
    const std::optional<MRImportResult> parsed = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(data);
    const MRImportResult importDict = parsed.value_or(MRImportResult());
    const QString suffix =
        QStringLiteral("_%1_%2").arg(IOSTrailsImporter::serviceIdentifier(), metadata.value(QStringLiteral("trackIdStr")).toString());
    const unsigned sport = IOSTrailsImporter::sportActivityTypeForMetadataType(metadata.value(QStringLiteral("activityType")));
    for (const auto &workout : importDict.workouts) {
        if (workout->identifier().isEmpty())
            workout->updateIdentifier();
        workout->setIdentifier(workout->identifier() + suffix);
        workout->setSportActivity(sport);
    }
    {
        const std::lock_guard<std::mutex> locked(_importQueueLock);
        _importQueue.append(importDict);
    }
    const std::weak_ptr<BonjourTrailsAppImportController> weakSelf = sharedSelf();
    QTimer::singleShot(milliseconds(ImportQueueDelay), this, [weakSelf, completion] {
        const auto self = weakSelf.lock();
        if (!self || self->_suspended)
            return;
        const std::optional<platform::Error> error = self->flushImportQueue();
        if (completion)
            completion(error);
    });
}

std::optional<platform::Error> BonjourTrailsAppImportController::flushImportQueue()
{
    QList<MRImportResult> queued;
    {
        const std::lock_guard<std::mutex> locked(_importQueueLock);
        queued.swap(_importQueue);
    }
    std::optional<platform::Error> error;
    for (const MRImportResult &importDict : queued) {
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("importItems.count")).arg(queued.size()));
        const qsizetype before = routeItems().size();
        addRouteItemsWithImportDict(importDict);
        if (routeItems().size() == before)
            error = errorWithDescription(QStringLiteral("importWorkoutsIsEmpty"), QStringLiteral("importWorkoutsIsEmptyDescription"));
    }
    return error;
}

QList<MRImportResult> BonjourTrailsAppImportController::importQueue() const
{
    const std::lock_guard<std::mutex> locked(_importQueueLock);
    return _importQueue;
}
