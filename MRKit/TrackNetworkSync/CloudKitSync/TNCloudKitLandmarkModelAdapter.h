#pragma once

#include "TNCloudKitAbstractModelAdapter.h"

class TNImportLandmark;

// The records "Landmark": one per landmark of the track network, named by its identifier.
//
// A remote landmark whose place is taken by another local landmark replaces it: the local one
// is deleted and the record applied again, once; when the place is still taken then, the
// handler receives the error (a landmark that cannot go, for one ending a path, never loops).
class TNCloudKitLandmarkModelAdapter : public TNCloudKitAbstractModelAdapter
{
public:
    // Applying a record tries this many replacements of an occupying landmark.
    static constexpr int MaximumReplacements = 1;

    using TNCloudKitAbstractModelAdapter::TNCloudKitAbstractModelAdapter;

    static inline const QString RecordType = QStringLiteral("Landmark");
    QString recordType() const override { return RecordType; }
    QString identifierPrefix() const override { return QStringLiteral("TNLandmark_"); }

    ModelObjectList modelObjectsModifiedSince(const std::optional<platform::Date> &date) override;
    QStringList modelObjectIDsDeletedSince(const std::optional<platform::Date> &date) override;
    ModelObjectPtr modelObjectWithIdentifier(const QString &identifier) override;
    std::optional<PreparedRecord> preparedRecordForModelObject(const ModelObjectPtr &modelObject, const QString &zoneID) override;
    void modelObjectForRecord(const platform::CloudRecord &record, ModelObjectCompletionHandler completionHandler) override;
    RecordApplication decodedRecord(const platform::CloudRecord &record) override;
    void deleteModelObjectWithIdentifier(const QString &identifier) override;

private:
    // Applies a record's decoded item; a place taken is freed and the item applied again, up to
    // replacementsLeft times.
    void applyItem(const std::shared_ptr<TNImportLandmark> &item, int replacementsLeft,
                   ModelObjectCompletionHandler completionHandler);
    // After the reader's answer: whether the answer is a place taken that a replacement may free
    // (replacements left); then the occupant is gone and the record is to be applied again.
    bool replacedOccupant(const platform::Error &error, int replacementsLeft,
                          const std::shared_ptr<TrackNetworkModelManager> &manager);
};
