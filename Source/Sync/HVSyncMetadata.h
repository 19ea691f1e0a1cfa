#pragma once

#include "HVDisposableObject.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

class HVSyncDataSource;

// One synchronisable item as a session's queue sees it: what identifies it on both sides
// (signature), when it last changed, the side that listed it, where it lives and the item itself.
class HVSyncMetadata : public HVDisposableObject
{
public:
    // How the session's queue orders an item: items listed by the data sources take the
    // policy that waits for both sides.
    static constexpr int BothSidesQueuePolicy = 2;

    HVSyncMetadata();
    ~HVSyncMetadata() override;

    const QString &signature() const { return _signature; }
    void setSignature(const QString &signature) { _signature = signature; }
    const platform::Date &modificationDate() const { return _modificationDate; }
    void setModificationDate(const platform::Date &date) { _modificationDate = date; }
    // Held weakly: the side owns its items, not the other way round.
    std::shared_ptr<HVSyncDataSource> source() const { return _source.lock(); }
    void setSource(const std::weak_ptr<HVSyncDataSource> &source) { _source = source; }
    const QString &path() const { return _path; }
    void setPath(const QString &path) { _path = path; }
    const platform::ObjectPtr &representedObject() const { return _representedObject; }
    void setRepresentedObject(const platform::ObjectPtr &object) { _representedObject = object; }
    int queuePolicy() const { return _queuePolicy; }
    void setQueuePolicy(int policy) { _queuePolicy = policy; }

private:
    QString _signature;
    platform::Date _modificationDate;
    std::weak_ptr<HVSyncDataSource> _source;
    QString _path;
    platform::ObjectPtr _representedObject;
    int _queuePolicy = BothSidesQueuePolicy;
};
