#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/ObjectGraphCoder.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

// One activity as the online service's activity search lists it. The activity id is its
// identity: two headers of the same id are the same activity, whatever else the search said.
class GarminConnectActivityHeader
{
public:
    // The class name the headers are kept under in the known-activity cache.
    static inline const QString ArchiveClassName = QStringLiteral("GarminConnectActivityHeader");

    // A header of one search entry, or none when the entry has no usable id. The id names a
    // file and a path of the download address, so only letters, digits, "_" and "-" pass.
    static std::shared_ptr<GarminConnectActivityHeader> activityHeaderWithDict(const QVariantMap &dict);
    // Whether the service's id may name a file and a URL path.
    static bool isUsableActivityId(const QString &activityId);

    const QString &activityId() const { return _activityId; }
    void setActivityId(const QString &activityId) { _activityId = activityId; }
    const QString &activityName() const { return _activityName; }
    void setActivityName(const QString &activityName) { _activityName = activityName; }
    const std::optional<platform::Date> &activityDate() const { return _activityDate; }
    void setActivityDate(const std::optional<platform::Date> &activityDate) { _activityDate = activityDate; }
    std::uint64_t activityType() const { return _activityType; }
    void setActivityType(std::uint64_t activityType) { _activityType = activityType; }

    bool isEqual(const GarminConnectActivityHeader &other) const { return _activityId == other._activityId; }
    bool operator==(const GarminConnectActivityHeader &other) const { return isEqual(other); }
    std::size_t hash() const;

    // The header as an object of the object-graph archive, and back (none when the object has
    // no usable id).
    platform::ObjectGraphObjectPtr archivedObject() const;
    static std::shared_ptr<GarminConnectActivityHeader> headerWithArchivedObject(const platform::ObjectGraphObject &object);

private:
    QString _activityId;
    QString _activityName;
    std::optional<platform::Date> _activityDate;
    std::uint64_t _activityType = 0;
};

using GarminConnectActivityHeaderPtr = std::shared_ptr<GarminConnectActivityHeader>;
