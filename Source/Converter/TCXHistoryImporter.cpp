/*
 * Lists the activities of a TCX file, or its courses when it has no activities, and decodes one
 * listed element at a time through the shared exchange object. loadList() must run first, because
 * it records which of the two kinds was found and loadContentItem() picks the decoder by that
 * record. The record is guarded by a lock, so listing and decoding may run on different threads.
 */
#include "TCXHistoryImporter.h"

#include "HistoryImporterXML.h"
#include "MRImportItem.h"

#include "Converter/MRGPXExchange.h"

#include "HVDebug.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include <QFileInfo>

using namespace HistoryImporterXML;

TCXHistoryImporter::TCXHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    // The suffix was lowercased above, so "RUN.TCX" passes as well.
    if (extension != QLatin1String("tcx"))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [extension isEqualToString:@\"tcx\"]");
    setContext(context);
    setController(controller);
}

QString TCXHistoryImporter::activityType() const
{
    // Returns a copy made under the lock, so the caller holds no reference to the shared field.
    std::lock_guard lock(_fieldsLock);
    return _activityType;
}

void TCXHistoryImporter::loadList()
{
    const platform::XMLDocument document = parseFile(context().toString());
    setXmldocument(document);
    const platform::XMLElement root = document.isNull() ? platform::XMLElement() : document.rootElement();
    QList<platform::XMLElement> nodes = elements(root, QStringLiteral("//Activity"));
    QString type = ActivityType;
    // Courses are looked for only without activities: a file holding both yields its activities
    // alone, and one kind applies to the whole list.
    if (nodes.isEmpty()) {
        nodes = elements(root, QStringLiteral("//Course"));
        type = CourseType;
    }
    {
        // The inner block frees the lock right after the assignment, before the items are built.
        std::lock_guard lock(_fieldsLock);
        _activityType = type;
    }
    ItemList items = scheduledItems();
    const QString fileName = QFileInfo(context().toString()).fileName();
    int index = 0;
    for (const platform::XMLElement &node : nodes) {
        auto item = MRImportItem::importItem();
        if (type == ActivityType) {
            // XPath counts from 1, so this is the first lap. An activity without laps is listed
            // without a date.
            const platform::XMLElement lap = firstElement(node, QStringLiteral("Lap[1]"));
            item->setDate(lap.isNull() ? std::nullopt : HVKitCoreAdditions::dateForAttribute(lap, QStringLiteral("StartTime")));
        } else {
            item->setDate(dateAt(node, QStringLiteral("Track/Trackpoint[1]/Time")));
        }
        item->setDecodeData(QVariant::fromValue(node));
        // The increment comes first, so the first element of "run.tcx" becomes "run.tcx#1".
        item->setIdentifier(QStringLiteral("%1#%2").arg(fileName).arg(++index));
        items.append(item);
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> TCXHistoryImporter::loadContentItem(const ItemPtr &item)
{
    if (!item)
        return std::nullopt;
    const platform::XMLElement node = item->decodeData().value<platform::XMLElement>();
    if (node.isNull())
        return std::nullopt;
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    // The exchange takes a list, so the single element is wrapped in one.
    if (activityType() == ActivityType)
        return exchange.unarchiveFromTCXActivities({node});
    return exchange.unarchiveFromTCXCourses({node});
}
