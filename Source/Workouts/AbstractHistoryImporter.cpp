#include "AbstractHistoryImporter.h"

#include "MRImportItem.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// The reports of every importer to its window, in the order they were made. The background
// passes report far faster than the window takes them in (each decoded workout gets its route
// and its row): a thousand reports run back to back would hold the main thread for seconds. The
// relay runs them in order for at most this long, then lets the event loop paint and take input
// before it goes on.
constexpr qint64 ReportSliceMilliseconds = 10;

// The items of one listing report.
constexpr qsizetype ListingPartSize = 50;

struct ReportRelay
{
    std::mutex lock;
    std::deque<std::function<void()>> reports;
    bool drainScheduled = false;
};

ReportRelay &reportRelay()
{
    // Never destroyed: reports still waiting when the application quits hold their windows, which
    // must not be destroyed after the application object, at the process's exit.
    static ReportRelay *const relay = new ReportRelay;
    return *relay;
}

void drainReports()
{
    ReportRelay &relay = reportRelay();
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        std::function<void()> report;
        {
            std::lock_guard guard(relay.lock);
            if (relay.reports.empty()) {
                relay.drainScheduled = false;
                return;
            }
            if (slice.elapsed() >= ReportSliceMilliseconds)
                break; // still scheduled: the next slice takes the rest
            report = std::move(relay.reports.front());
            relay.reports.pop_front();
        }
        platform::runGuarded(report);
    }
    HVDispatchMain([] { drainReports(); });
}

void relayReport(std::function<void()> report)
{
    ReportRelay &relay = reportRelay();
    bool schedule = false;
    {
        std::lock_guard guard(relay.lock);
        relay.reports.push_back(std::move(report));
        schedule = !relay.drainScheduled;
        relay.drainScheduled = true;
    }
    // On the main thread with nothing waiting this runs the report at once, as before.
    if (schedule)
        HVPerformOnMain([] { drainReports(); });
}

} // namespace

AbstractHistoryImporter::AbstractHistoryImporter()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

AbstractHistoryImporter::AbstractHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    setContext(context);
    setController(controller);
}

AbstractHistoryImporter::~AbstractHistoryImporter()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    HVDisposingDisposeDyingObject(this);
}

void AbstractHistoryImporter::raiseAbstract()
{
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("ABSTRACT"));
    throw platform::InternalInconsistencyException(QStringLiteral("ABSTRACT"));
}

void AbstractHistoryImporter::main()
{
    if (++_runCount != 1)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for OSAtomicIncrement32(&runCount) == 1");
    if (isCancelled())
        return;
    loadList();
    loadContent();
    finalizeImport();
    dispose();
}

void AbstractHistoryImporter::loadList()
{
    raiseAbstract();
}

std::optional<MRImportResult> AbstractHistoryImporter::loadContentItem(const ItemPtr &)
{
    raiseAbstract();
}

bool AbstractHistoryImporter::canUnarchiveFromURL(const QUrl &, QString *)
{
    raiseAbstract();
}

void AbstractHistoryImporter::loadContent()
{
    ItemList items = scheduledItems();
    // Stable, so that items of one date keep the order the list found them in.
    std::stable_sort(items.begin(), items.end(), [](const ItemPtr &a, const ItemPtr &b) {
        const auto dateA = a->date();
        const auto dateB = b->date();
        if (!dateA || !dateB)
            return !dateA && dateB;
        return *dateA < *dateB;
    });
    const bool keepsRawData = platform::debugEnabled();
    while (!items.isEmpty()) {
        const ItemPtr item = items.takeLast();
        if (isCancelled())
            return;
        // The dates the user chose to hide are read per item: the user may hide one meanwhile.
        const auto date = item->date();
        if (date) {
            const QList<platform::Date> hidden = HistoryImporterDelegate::t_ignoredRouteItems();
            if (hidden.contains(*date))
                continue;
        }
        const std::optional<MRImportResult> result = loadContentItem(item);
        if (!keepsRawData)
            item->setDecodeData(QVariant());
        if (!result) {
            if (keepsRawData)
                HVTrace(QStringLiteral("empty unarchivedElement %1").arg(item->identifier()));
            continue;
        }
        const QList<std::shared_ptr<MRWorkout>> &workouts = result->workouts;
        if (workouts.isEmpty())
            continue;
        if (workouts.size() == 1 && item->workout()) {
            item->setWorkout(workouts.first());
        } else {
            item->setImportWorkouts(workouts);
            // The route the decoding made of the first workout goes with the item: the window
            // would otherwise measure every sample into a second one of the same course.
            const auto &first = workouts.first();
            for (const auto &route : result->routes) {
                if (route && route->workout() == first && first->route() == route) {
                    item->setRoute(route);
                    break;
                }
            }
        }
        updateRouteItem(item);
    }
}

void AbstractHistoryImporter::finalizeImport()
{
    HVTrace(QString::asprintf("op: <%p>", static_cast<const void *>(this)));
    if (isCancelled())
        return;
    const std::shared_ptr<AbstractHistoryImporter> self =
        std::static_pointer_cast<AbstractHistoryImporter>(shared_from_this());
    performOnController([self](const ControllerPtr &controller) { controller->finalizeUpdateDataSources(self); });
}

void AbstractHistoryImporter::cancel()
{
    HVTrace(QString::asprintf("op: <%p>", static_cast<const void *>(this)));
    platform::Operation::cancel();
}

void AbstractHistoryImporter::dispose()
{
    HVTrace(QString::asprintf("op: <%p>", static_cast<const void *>(this)));
    _disposingAllocationThread = nullptr;
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    setContext(QVariant());
    setXmldocument(platform::XMLDocument());
    setController(nullptr);
    setScheduledItems({});
}

bool AbstractHistoryImporter::isDisposed() const
{
    return _HVDisposingDefaultIsDisposedHandler(this, &_disposingState);
}

// ---- Reports ----

void AbstractHistoryImporter::performAfterReports(std::function<void()> block)
{
    relayReport(std::move(block));
}

void AbstractHistoryImporter::performOnController(std::function<void(const ControllerPtr &)> block)
{
    // Taken now: dispose() may let the controller go before the queued report runs.
    const ControllerPtr controller = this->controller();
    if (!controller)
        return;
    relayReport([controller, block = std::move(block)] { block(controller); });
}

void AbstractHistoryImporter::addRouteItem(const ItemPtr &item)
{
    if (!item || isCancelled())
        return;
    performOnController([item](const ControllerPtr &controller) { controller->addRouteItem(item); });
}

void AbstractHistoryImporter::addRouteItems(const ItemList &items)
{
    if (items.isEmpty() || isCancelled() || !controller())
        return;
    // In parts, so that the window lists a long source in short steps between which it paints
    // and takes input (each item is checked against the diary as it joins).
    for (qsizetype first = 0; first < items.size(); first += ListingPartSize) {
        const ItemList part = items.mid(first, ListingPartSize);
        performOnController([part](const ControllerPtr &controller) { controller->addRouteItems(part); });
    }
}

void AbstractHistoryImporter::addImportDict(const MRImportResult &importDict)
{
    if (importDict.isEmpty() || isCancelled())
        return;
    performOnController([importDict](const ControllerPtr &controller) { controller->setImportResult(importDict); });
}

void AbstractHistoryImporter::updateRouteItem(const ItemPtr &item)
{
    if (!item || isCancelled())
        return;
    if (!item->importWorkouts().isEmpty()) {
        performOnController(
            [item](const ControllerPtr &controller) { controller->updateRouteItemWithImportWorkouts(item); });
    } else if (item->workout()) {
        performOnController([item](const ControllerPtr &controller) { controller->updateRouteItem(item); });
    }
}

// ---- Fields ----

AbstractHistoryImporter::ControllerPtr AbstractHistoryImporter::controller() const
{
    std::lock_guard lock(_lock);
    return _controller;
}

void AbstractHistoryImporter::setController(const ControllerPtr &controller)
{
    std::lock_guard lock(_lock);
    _controller = controller;
}

QVariant AbstractHistoryImporter::context() const
{
    std::lock_guard lock(_lock);
    return _context;
}

void AbstractHistoryImporter::setContext(const QVariant &context)
{
    std::lock_guard lock(_lock);
    _context = context;
}

platform::XMLDocument AbstractHistoryImporter::xmldocument() const
{
    std::lock_guard lock(_lock);
    return _xmldocument;
}

void AbstractHistoryImporter::setXmldocument(const platform::XMLDocument &document)
{
    std::lock_guard lock(_lock);
    _xmldocument = document;
}

AbstractHistoryImporter::ItemList AbstractHistoryImporter::scheduledItems() const
{
    std::lock_guard lock(_lock);
    return _scheduledItems;
}

void AbstractHistoryImporter::setScheduledItems(const ItemList &items)
{
    std::lock_guard lock(_lock);
    _scheduledItems = items;
}
