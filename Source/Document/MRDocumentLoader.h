#pragma once

#include "GeoUtils.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class MyDocument;

// Applies a read file to the document once its window exists: the archive check repairs the
// archived lists before they enter the model, the model check repairs the loaded network, then
// the map settings and the last selected route are restored (the file's own comment says how).
// Damaged networks are repaired, never refused.
class MRDocumentLoader
{
public:
    explicit MRDocumentLoader(MyDocument &document);

    void updateDataRepresentation();
    bool checkIntegrityOfArchive();
    void checkIntegrityOfModel();
    void releaseDataRepresentation();
    // The report lines of the last archive check.
    const QString &integrityReport() const { return _integrityReport; }

    // A position that counts as invalid in both checks: the missing-point sentinel, a latitude
    // or longitude of exactly 0, or one that is not a number.
    static bool isInvalidWayPointPosition(const GeoPoint &position);

private:
    void applyMapSettings(const QVariantMap &archive);
    void restoreSelectionOrImport(const std::optional<QVariantMap> &archive);
    void backUpBeforeRepair();

    MyDocument &_document;
    QString _integrityReport;
    // Elements the last model check removed.
    long _modelCheckRemovals = 0;
};
