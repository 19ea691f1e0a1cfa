#pragma once

#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

// One record of the cloud database, as plain data: what a model adapter makes of a model object
// and what the database client sends and receives. The record name is unique within its zone;
// the change tag is the server's revision of the record (empty for a record never saved), which
// a save must name so that a record changed elsewhere in the meantime is refused rather than
// overwritten. Plain values (strings, numbers, dates) are fields; byte contents are assets, which
// the database keeps beside the record's fields rather than inside them.
struct CloudRecord
{
    QString recordName;
    QString recordType;
    QString zoneName;
    QString changeTag;
    // Set by the server when the record was last saved; none for a record not yet saved.
    std::optional<Date> modificationDate;
    QVariantMap fields;
    QMap<QString, QByteArray> assets;

    // A field or, failing that, an asset (as a QByteArray); invalid when the record has neither.
    QVariant objectForKey(const QString &key) const
    {
        if (auto it = fields.constFind(key); it != fields.constEnd())
            return *it;
        if (auto it = assets.constFind(key); it != assets.constEnd())
            return QVariant(*it);
        return {};
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloudRecord)
