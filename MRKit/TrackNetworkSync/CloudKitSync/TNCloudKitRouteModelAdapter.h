/*
 * Supplies the sync of one record type with what it needs from the track network's routes: the
 * changes since a date, records to send, and the decoding and applying of records received.
 */
#pragma once

#include "TNCloudKitAbstractModelAdapter.h"

// The records "Route": one per route of the track network, named by its identifier.
class TNCloudKitRouteModelAdapter : public TNCloudKitAbstractModelAdapter
{
public:
    using TNCloudKitAbstractModelAdapter::TNCloudKitAbstractModelAdapter;

    // The coordinator also passes this string to the shared change feed as a reader name, so a
    // fetched page is kept until a reader of exactly this name has had it.
    static inline const QString RecordType = QStringLiteral("Route");
    QString recordType() const override { return RecordType; }
    QString identifierPrefix() const override { return QStringLiteral("TNRoute_"); }

    ModelObjectList modelObjectsModifiedSince(const std::optional<platform::Date> &date) override;
    QStringList modelObjectIDsDeletedSince(const std::optional<platform::Date> &date) override;
    ModelObjectPtr modelObjectWithIdentifier(const QString &identifier) override;
    std::optional<PreparedRecord> preparedRecordForModelObject(const ModelObjectPtr &modelObject, const QString &zoneID) override;
    void modelObjectForRecord(const platform::CloudRecord &record, ModelObjectCompletionHandler completionHandler) override;
    // Decodes the payload and measures its course.
    RecordApplication decodedRecord(const platform::CloudRecord &record) override;
    void deleteModelObjectWithIdentifier(const QString &identifier) override;
};
