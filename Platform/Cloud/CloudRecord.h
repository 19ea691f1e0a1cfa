#pragma once

#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace platform {

// The zone a record lives in, by name; on the server a database of its own.
struct CloudRecordZoneID
{
    QString zoneName;

    bool operator==(const CloudRecordZoneID &) const = default;
};

struct CloudRecordID
{
    QString recordName;
    CloudRecordZoneID zoneID;

    bool operator==(const CloudRecordID &) const = default;
};

// One record of the cloud database: a plain value. On the server a document: its name is the
// document's id, its change tag the document's revision, its fields the document's JSON and its
// assets the document's attachments.
struct CloudRecord
{
    QString recordName;
    QString recordType;
    CloudRecordZoneID zoneID;
    // Empty for a record the server has not seen; saving with the "unchanged" policy sends it
    // so the server refuses a record changed since.
    QString changeTag;
    // Strings, numbers, booleans, Dates, lists and maps of these, and byte arrays (kept as
    // attachments on the server).
    QVariantMap fields;
    // Named bytes, kept as attachments.
    QMap<QString, QByteArray> assets;
    // When the record was last saved (set by the database when it saves the record).
    Date modificationDate;

    CloudRecordID recordID() const { return CloudRecordID{recordName, zoneID}; }
    // A field or, failing that, an asset (as a QByteArray); invalid when the record has neither.
    QVariant objectForKey(const QString &key) const
    {
        if (auto it = fields.constFind(key); it != fields.constEnd())
            return *it;
        if (auto it = assets.constFind(key); it != assets.constEnd())
            return QVariant(*it);
        return {};
    }
    void setObject(const QVariant &value, const QString &key)
    {
        if (value.isValid())
            fields.insert(key, value);
        else
            fields.remove(key);
    }

    bool operator==(const CloudRecord &) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloudRecord)
Q_DECLARE_METATYPE(platform::CloudRecordID)
