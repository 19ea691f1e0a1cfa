/*
 * Holds what one side reports about one item, so that a session can compare it with the item of
 * the same signature on the other side. The fields are set inside the block given to
 * configureForAwake(), awake() then checks them, and dispose() empties them again. One mutex
 * covers the date, the path and the represented object; the source and the awake flag lie outside
 * it.
 */
#include "HVSyncMetadata.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVSyncDataSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HVSyncMetadataRegistry {
const auto registration = platform::ClassRegistration<HVSyncMetadata>(QStringLiteral("HVSyncMetadata"));
}

HVSyncMetadata::HVSyncMetadata()
{
    // One item per signature and side.
    setPolicy(HVQueueItemPolicyUnique);
}

HVSyncMetadata::~HVSyncMetadata() = default;

platform::Date HVSyncMetadata::modificationDate() const
{
    std::lock_guard guard(_lock);
    // An unset date reads as the distant past, so such an item compares as very old.
    return _modificationDate.value_or(platform::Date::distantPast());
}

void HVSyncMetadata::setModificationDate(platform::Date date)
{
    std::lock_guard guard(_lock);
    _modificationDate = date;
}

QString HVSyncMetadata::path() const
{
    std::lock_guard guard(_lock);
    return _path;
}

void HVSyncMetadata::setPath(const QString &path)
{
    std::lock_guard guard(_lock);
    _path = path;
}

platform::ObjectPtr HVSyncMetadata::representedObject() const
{
    std::lock_guard guard(_lock);
    return _representedObject;
}

void HVSyncMetadata::setRepresentedObject(const platform::ObjectPtr &object)
{
    std::lock_guard guard(_lock);
    _representedObject = object;
}

void HVSyncMetadata::configureForAwake(const std::function<void()> &block)
{
    if (block)
        block();
    awake();
}

void HVSyncMetadata::awake()
{
    HVQueueItem::awake();
    _awake = true;
    const QString signature = this->signature();
    HVEnsureNotNil(signature);
    bool hasDate;
    {
        std::lock_guard guard(_lock);
        hasDate = _modificationDate.has_value();
    }
    // Checked after the lock is released; path() below takes the same mutex, which is not
    // recursive.
    HVEnsure(hasDate);
    HVEnsureNotNil(_source);
    const QString path = this->path();
    HVEnsureNotNil(path);
}

void HVSyncMetadata::dispose()
{
    {
        std::lock_guard guard(_lock);
        _modificationDate.reset();
        _path = QString();
        _representedObject.reset();
    }
    _source.reset();
    _awake = false;
    HVQueueItem::dispose();
}

QString HVSyncMetadata::description() const
{
    const auto source = this->source();
    // A null source, or one that is not a platform object, prints as "(null)".
    const auto *object = dynamic_cast<const platform::Object *>(source.get());
    const QString sourceName = object ? object->className() : QStringLiteral("(null)");
    std::optional<platform::Date> date;
    {
        std::lock_guard guard(_lock);
        // The optional is copied here, not read through modificationDate(), so an unset date
        // prints as "(null)" and not as the distant past.
        date = _modificationDate;
    }
    return HVQueueItem::description()
           + QStringLiteral(", %1:%2").arg(sourceName, QStringLiteral("0x%1").arg(quintptr(source.get()), 0, 16))
           + QStringLiteral(", %1:%2").arg(QStringLiteral("modificationDate"),
                                           date ? ISO8601::asUTCString(*date) : QStringLiteral("(null)"))
           + QStringLiteral(", %1:%2").arg(QStringLiteral("path"), path());
}
