/*
 * Lists the runs of a training-center database and decodes them one at a time. Both passes go
 * through context(), which opens the store on first need and keeps it until dispose(). An item
 * holds only the run's object identifier, and the content pass looks the run up again by it.
 * Failure to open is shown to the user while listing; the content pass just returns no result.
 */
#include "GarminGTCHistoryImporter.h"

#include "MRImportItem.h"

#include "Converter/MRGPXExchange.h"

#include "Bundle+MRKitAdditions.h"
#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"

#include <QDir>

namespace GarminGTCHistoryImporterFile {

// Empty until a caller sets an opener, and empty again once it is given none; the converter then
// opens the database.
GarminGTCHistoryImporter::ContextOpener &contextOpener()
{
    static GarminGTCHistoryImporter::ContextOpener opener;
    return opener;
}

// The store may deliver the attribute as either date type. Any other value, including a missing
// one, gives no date, and the run is still listed without one.
std::optional<platform::Date> runStartTime(const platform::ManagedObject &run)
{
    const QVariant value = run.valueForKey(QStringLiteral("startTime"));
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        return platform::Date::fromDateTime(value.toDateTime());
    return std::nullopt;
}

} // namespace GarminGTCHistoryImporterFile

using namespace GarminGTCHistoryImporterFile;


GarminGTCHistoryImporter::GarminGTCHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter(controller, context)
{
}

QString GarminGTCHistoryImporter::databasePath()
{
    const QString support = MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main());
    return QDir::cleanPath(QStringLiteral("%1/../Garmin/Training Center/Training Center.gtc").arg(support));
}

void GarminGTCHistoryImporter::setContextOpener(ContextOpener opener)
{
    contextOpener() = std::move(opener);
}

std::shared_ptr<platform::ManagedObjectContext> GarminGTCHistoryImporter::managedObjectContextWithError(platform::Error *error)
{
    // The error is required even when opening would succeed: a null pointer ends the call without
    // a context.
    if (!HVAssertNotNil(error))
        return nullptr;
    const QString path = databasePath();
    if (contextOpener())
        return contextOpener()(path, error);
    return MRGPXExchange::sharedInstance().managedObjectContextForGTCWithFile(path, error);
}

std::shared_ptr<platform::ManagedObjectContext> GarminGTCHistoryImporter::context(platform::Error *error)
{
    // The lock is held while the store opens, so two threads can't each open one. A failed attempt
    // leaves the field null and the next call tries again. When a context is already kept, the
    // error stays untouched.
    std::lock_guard lock(_contextLock);
    if (!_context)
        _context = managedObjectContextWithError(error);
    return _context;
}

void GarminGTCHistoryImporter::loadList()
{
    platform::Error error;
    const auto context = this->context(&error);
    if (!context) {
        const ControllerPtr controller = this->controller();
        if (controller) {
            // The block may run after this method has returned, so it holds its own copies of the
            // controller pointer and the error.
            HVDispatchMain([controller, error] { controller->presentError(error); });
        }
        return;
    }
    ItemList items = scheduledItems();
    for (const platform::ManagedObjectPtr &run : MRGPXExchange::sharedInstance().sortedGarminTrainingCenterStoreRuns(context)) {
        // Leaves the loop rather than the method, so the runs gathered up to the stop are still
        // stored and reported.
        if (isCancelled())
            break;
        const platform::ManagedObjectIDPtr identifier = run->objectID();
        const auto start = runStartTime(*run);
        auto item = MRImportItem::importItem();
        item->setDecodeData(QVariant::fromValue(identifier));
        item->setDataType(RunEntityName);
        item->setIdentifier(identifier ? identifier->URIRepresentation().toString() : QString());
        item->setDate(start);
        item->setDbg_description(start ? ISO8601::asUTCString(*start) : QString());
        items.append(item);
    }
    setScheduledItems(items);
    // Also after a stop: the window drops what a cancelled importer reports.
    addRouteItems(items);
}

std::optional<MRImportResult> GarminGTCHistoryImporter::loadContentItem(const ItemPtr &item)
{
    if (!item)
        return std::nullopt;
    platform::Error error;
    const auto context = this->context(&error);
    const auto identifier = item->decodeData().value<platform::ManagedObjectIDPtr>();
    if (!context || !identifier)
        return std::nullopt;
    platform::Error lookup;
    const platform::ManagedObjectPtr run = context->existingObjectWithID(identifier, &lookup);
    const auto start = run ? runStartTime(*run) : std::nullopt;
    HVTrace(QStringLiteral("run %1").arg(start ? ISO8601::asUTCString(*start) : QStringLiteral("(null)")));
    // The run may have gone from the store since it was listed; it then has no content.
    if (!run)
        return std::nullopt;
    return MRGPXExchange::sharedInstance().unarchiveElementsFromGTCWithRunID(identifier, context);
}

void GarminGTCHistoryImporter::dispose()
{
    {
        // The inner block releases the lock before the base class disposes.
        std::lock_guard lock(_contextLock);
        _context.reset();
    }
    AbstractHistoryImporter::dispose();
}
