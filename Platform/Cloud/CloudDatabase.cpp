/*
 * Keeps record zones as CouchDB databases and records as their JSON documents. Requests go through
 * send(), which asks the account source for the login, refuses an unusable account before the
 * network is touched, and hands its caller a Reply. Each zone's database holds an epoch, a random
 * text that change tokens carry, so that a token from a deleted and remade zone is recognised.
 * Reading changes checks the epoch and then reads one page of the feed. Modifying looks up the
 * server's revisions where it needs them, then writes the documents in one bulk request.
 */
#include "Platform/Cloud/CloudDatabase.h"

#include "Platform/Cloud/CloudError.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace platform {

namespace {

// CouchDB neither replicates "_local" documents nor lists them in the change feed, so the epoch
// belongs to this one database and does not turn up as a record.
const QString EpochDocument = QStringLiteral("_local/moravel-zone");
// Binary field values and assets both become attachments of the document. The prefixes keep a
// field and an asset of the same key apart.
const QString FieldAttachmentPrefix = QStringLiteral("field/");
const QString AssetAttachmentPrefix = QStringLiteral("asset/");
// JSON has no date type: a date is written as an object with this single key.
const QString DateKey = QStringLiteral("$date");

QByteArray encodedDocumentPath(const QString &database, const QString &documentID = {})
{
    // The database name keeps the characters "$()+" as they are, which databaseNameForZone() lets
    // through. A slash in a record name is encoded: record "a/b" in "moravel-notes" gives
    // "moravel-notes/a%2Fb", which is still one segment.
    QByteArray path = QUrl::toPercentEncoding(database, "$()+");
    // Null, not empty, means that the database itself is addressed.
    if (!documentID.isNull()) {
        path += '/';
        // "_local/..." and "_design/..." keep their slash; other names are one path segment.
        if (documentID.startsWith(QLatin1String("_local/")))
            path += "_local/" + QUrl::toPercentEncoding(documentID.mid(7));
        else
            path += QUrl::toPercentEncoding(documentID);
    }
    return path;
}

Error transportError(const Error &error)
{
    const qint64 code = error.code();
    const bool unavailable = code == URLError::CannotConnectToHost || code == URLError::CannotFindHost
                             || code == URLError::NotConnectedToInternet || code == URLError::NetworkConnectionLost;
    // The original error travels along, because the cloud error keeps only the difference between
    // "cannot be reached" and "failed on the way".
    QVariantMap userInfo{{Error::UnderlyingErrorKey, error.toVariant()}};
    return CloudError::make(unavailable ? CloudError::NetworkUnavailable : CloudError::NetworkFailure,
                            unavailable ? QStringLiteral("The cloud database cannot be reached.")
                                        : QStringLiteral("The connection to the cloud database failed."),
                            userInfo);
}

// The error of an answer with a failing status; a 404 means the zone is missing.
Error statusError(const CloudDatabase::Reply &reply, const QString &zoneName = {})
{
    const QString reason = reply.json.object().value(QStringLiteral("reason")).toString();
    QVariantMap userInfo{{CloudError::HTTPStatusKey, reply.status}};
    if (!reason.isEmpty())
        userInfo.insert(CloudError::ServerReasonKey, reason);
    if (reply.status == 401 || reply.status == 403)
        return CloudError::make(CloudError::NotAuthenticated,
                                QStringLiteral("The cloud database refused the login: %1").arg(reason), userInfo);
    // Without a zone name, as in the session request, a 404 says nothing about a zone and ends as
    // the general failure below.
    if (reply.status == 404 && !zoneName.isNull())
        return CloudError::make(CloudError::ZoneNotFound,
                                QStringLiteral("The cloud zone “%1” does not exist.").arg(zoneName), userInfo);
    if (reply.status == 409)
        return CloudError::make(CloudError::ServerRecordChanged, QStringLiteral("The record changed on the server."),
                                userInfo);
    if (reply.status == 413)
        return CloudError::make(CloudError::LimitExceeded, QStringLiteral("The request is too large for the server."),
                                userInfo);
    return CloudError::make(CloudError::NetworkFailure,
                            QStringLiteral("The cloud database answered %1 %2").arg(reply.status).arg(reason), userInfo);
}

QJsonValue jsonOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(jsonOfValue(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), jsonOfValue(it.value()));
        return object;
    }
    // QDateTime and Date share one form in JSON, and valueOfJSON() reads both back as Date. A
    // QDateTime therefore does not keep its type over a round trip.
    case QMetaType::QDateTime:
        return QJsonObject{{DateKey, Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate()}};
    default:
        if (value.canConvert<Date>() && value.typeId() == qMetaTypeId<Date>())
            return QJsonObject{{DateKey, value.value<Date>().timeIntervalSinceReferenceDate()}};
        return QJsonValue::fromVariant(value);
    }
}

QVariant valueOfJSON(const QJsonValue &json)
{
    if (json.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : json.toArray())
            list.append(valueOfJSON(item));
        return list;
    }
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        // Both conditions are needed to tell a date from an ordinary map: exactly one key, and a
        // number under it. {"$date": 5} becomes Date(5), while {"$date": 5, "a": 1} or {"$date":
        // "x"} stays a map.
        if (object.size() == 1 && object.value(DateKey).isDouble())
            return QVariant::fromValue(Date(object.value(DateKey).toDouble()));
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), valueOfJSON(it.value()));
        return map;
    }
    return json.toVariant();
}

QJsonObject attachment(const QByteArray &bytes)
{
    return QJsonObject{{QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
                       {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
}

// The document of a record; `base` is the server's document the record's fields go over (the
// changed-keys policy), or empty.
QJsonObject documentOfRecord(const CloudRecord &record, const QString &revision, const QJsonObject &base, Date now)
{
    // With an empty base both objects start empty, and the document then holds the record's own
    // values and nothing else. With the server's document as base, keys that the record does not
    // mention survive.
    QJsonObject fields = base.value(QStringLiteral("fields")).toObject();
    // The lookup in modify() does not ask for attachment data, so the base's attachments are
    // stubs. CouchDB takes a stub in a write as "keep the attachment you have"; leaving one out
    // would delete that attachment.
    QJsonObject attachments = base.value(QStringLiteral("_attachments")).toObject();
    for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
        // A key lives either among the fields or among the attachments. When its value changes
        // between bytes and another type, the old copy has to go: recordOfDocument() reads
        // attachments after fields, so a leftover attachment would replace the new value.
        if (it.value().typeId() == QMetaType::QByteArray) {
            fields.remove(it.key());
            attachments.insert(FieldAttachmentPrefix + it.key(), attachment(it.value().toByteArray()));
        } else {
            attachments.remove(FieldAttachmentPrefix + it.key());
            fields.insert(it.key(), jsonOfValue(it.value()));
        }
    }
    for (auto it = record.assets.begin(); it != record.assets.end(); ++it)
        attachments.insert(AssetAttachmentPrefix + it.key(), attachment(it.value()));
    QJsonObject document{{QStringLiteral("_id"), record.recordName},
                         {QStringLiteral("recordType"), record.recordType},
                         {QStringLiteral("fields"), fields},
                         {QStringLiteral("modificationDate"), now.timeIntervalSinceReferenceDate()}};
    if (!attachments.isEmpty())
        document.insert(QStringLiteral("_attachments"), attachments);
    // A document without a revision asks for a new one. If the server has a living document of
    // that name, CouchDB answers with a conflict instead of overwriting it.
    if (!revision.isEmpty())
        document.insert(QStringLiteral("_rev"), revision);
    return document;
}

CloudRecord recordOfDocument(const QJsonObject &document, const CloudRecordZoneID &zoneID,
                             const std::optional<QStringList> &desiredKeys)
{
    CloudRecord record;
    record.recordName = document.value(QStringLiteral("_id")).toString();
    record.recordType = document.value(QStringLiteral("recordType")).toString();
    record.zoneID = zoneID;
    record.changeTag = document.value(QStringLiteral("_rev")).toString();
    record.modificationDate = Date(document.value(QStringLiteral("modificationDate")).toDouble());
    // No list of keys means that every key is wanted; an empty list means none, which leaves a
    // record with its name, type, tag and date only.
    auto wanted = [&desiredKeys](const QString &key) { return !desiredKeys || desiredKeys->contains(key); };
    const QJsonObject fields = document.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (wanted(it.key()))
            record.fields.insert(it.key(), valueOfJSON(it.value()));
    }
    const QJsonObject attachments = document.value(QStringLiteral("_attachments")).toObject();
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        // An attachment that came as a stub has no data. Skipping it leaves the key out of the
        // record, where decoding would have made it an empty value.
        if (!item.value(QStringLiteral("data")).isString())
            continue;
        const QByteArray bytes = QByteArray::fromBase64(item.value(QStringLiteral("data")).toString().toLatin1());
        // The prefix decides where the bytes go: "field/photo" becomes the field "photo",
        // "asset/photo" the asset "photo". Attachments with neither prefix are ignored.
        if (it.key().startsWith(FieldAttachmentPrefix)) {
            const QString key = it.key().mid(FieldAttachmentPrefix.size());
            if (wanted(key))
                record.fields.insert(key, bytes);
        } else if (it.key().startsWith(AssetAttachmentPrefix) && wanted(it.key().mid(AssetAttachmentPrefix.size()))) {
            record.assets.insert(it.key().mid(AssetAttachmentPrefix.size()), bytes);
        }
    }
    return record;
}

// The "since" parameter of a sequence kept as JSON text: a number as it stands, a string
// without its quotes.
QString sinceOfSequence(const QByteArray &sequence)
{
    // The brackets make a bare value into a document that the parser accepts. The text
    // "\"12-abc\"" gives 12-abc without quotes; the text 42 is no string and is returned as it was
    // kept, without a detour through a floating-point number.
    const QJsonDocument document = QJsonDocument::fromJson("[" + sequence + "]");
    const QJsonValue value = document.array().at(0);
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(sequence);
}

QByteArray sequenceText(const QJsonValue &value)
{
    // The value is written inside an array and the two brackets are cut off: [42] leaves 42, and
    // ["12-abc"] leaves the string with its quotes. The quotes tell sinceOfSequence() later which
    // kind it was.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

std::shared_ptr<CloudDatabase> CloudDatabase::create(AccountSource accountSource)
{
    // The object must be owned by a shared_ptr from the start, because its methods call
    // weak_from_this() and shared_from_this(); the latter throws without an owner.
    return std::shared_ptr<CloudDatabase>(new CloudDatabase(std::move(accountSource)));
}

CloudDatabase::CloudDatabase(AccountSource accountSource) : _accountSource(std::move(accountSource)) {}

CloudDatabase::~CloudDatabase() = default;

QString CloudDatabase::databaseNameForZone(const QString &zoneName)
{
    // CouchDB wants a database name to begin with a letter and to hold lower-case letters, digits
    // and a few signs. The prefix provides the letter, and any other character becomes a hyphen:
    // "My Notes" gives "moravel-my-notes".
    QString name = QStringLiteral("moravel-");
    for (const QChar c : zoneName.toLower()) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                          || QStringLiteral("_$()+-").contains(c);
        name += kept ? c : QLatin1Char('-');
    }
    return name;
}

std::shared_ptr<URLSession> CloudDatabase::session()
{
    // The session is made at the first use. The lock keeps two threads from making one each, which
    // would give the database two callback queues.
    std::lock_guard lock(_mutex);
    if (!_session) {
        URLSessionConfiguration configuration;
        // With cookies off, the Authorization header that send() writes is the only login a
        // request carries, so a changed user or password counts from the next request.
        configuration.HTTPShouldSetCookies = false;
        _session = URLSession::create(configuration, DispatchQueue::createSerial(QStringLiteral("CloudDatabase.network")));
    }
    return _session;
}

void CloudDatabase::send(const QByteArray &method, const QByteArray &encodedPath, const QUrlQuery &query,
                         const QByteArray &body, std::function<void(const Reply &reply)> done)
{
    // The reply has two levels of failure. reply.error is set when the request was refused here or
    // got no answer; an answer with a failing status leaves it empty, so callers have to check the
    // status as well.
    std::weak_ptr<CloudDatabase> weakSelf = weak_from_this();
    // This closure holds a plain pointer to the database. It may only be called after weakSelf has
    // been locked below, while the strong reference keeps the object alive.
    auto deliver = [this, done](const Reply &reply) { session()->callbackQueue()->async([done, reply] { done(reply); }); };
    _accountSource([weakSelf, method, encodedPath, query, body, done, deliver](const CloudAccount &account) {
        const std::shared_ptr<CloudDatabase> self = weakSelf.lock();
        // When the database is gone the request is dropped and done is not called. Methods of
        // several steps capture a strong reference in their callbacks, which keeps the database
        // alive until the last step.
        if (!self)
            return;
        Reply refused;
        if (!account.isConfigured()) {
            refused.error = CloudError::make(CloudError::NotAuthenticated,
                                             QStringLiteral("No cloud database address and user are set."));
            deliver(refused);
            return;
        }
        // This comes before the request is built, so the login is not put into a request to such
        // an address.
        if (!account.isSecure()) {
            refused.error = CloudError::make(
                CloudError::NotAuthenticated,
                QStringLiteral("The cloud database address must use https (plain http only to this computer)."));
            deliver(refused);
            return;
        }
        if (account.password.isEmpty()) {
            // A login without a password only earns the server's "incorrect" for a password
            // that is not wrong but missing.
            refused.error = CloudError::make(
                CloudError::NotAuthenticated,
                QStringLiteral("No password is known for the cloud database user “%1”.").arg(account.user),
                {{CloudError::PasswordMissingKey, true}, {CloudError::UserKey, account.user}});
            deliver(refused);
            return;
        }
        // User info, query and fragment of the configured address are left out. The login goes
        // into the header instead, and the query is the caller's.
        QByteArray address = account.address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                      | QUrl::FullyEncoded)
                                 .toLatin1();
        // The configured address may have a path of its own, with or without a slash at its end:
        // "/couch" and "/couch/" both give "/couch/moravel-notes" for the zone's database.
        if (!address.endsWith('/'))
            address += '/';
        address += encodedPath;
        if (!query.isEmpty())
            address += '?' + query.toString(QUrl::FullyEncoded).toLatin1();
        // The path and the query are encoded already. Parsing them as encoded text keeps "%2F"
        // from turning into "%252F".
        URLRequest request(QUrl::fromEncoded(address, QUrl::StrictMode), 60);
        request.HTTPMethod = method;
        request.HTTPShouldHandleCookies = false;
        request.maximumBodyLength = maximumAnswerLength;
        request.deadlineInterval = requestDeadline;
        request.setValueForHTTPHeaderField("application/json", "Accept");
        // A null body means that there is no content to describe, as for a GET or for the PUT that
        // makes a database.
        if (!body.isNull())
            request.setValueForHTTPHeaderField("application/json", "Content-Type");
        request.setValueForHTTPHeaderField(
            "Basic " + (account.user + QLatin1Char(':') + account.password).toUtf8().toBase64(), "Authorization");
        request.HTTPBody = body;
        auto task = self->session()->dataTask(
            request, [done](const QByteArray &data, const std::shared_ptr<const HTTPURLResponse> &response,
                            const Error &error) {
                Reply reply;
                // No error but also no response is handled as a transport failure, since there is
                // no status to judge.
                if (error || !response) {
                    reply.error = transportError(error);
                } else {
                    reply.status = response->statusCode;
                    // A body that is not JSON gives a null document. Looking up keys in it yields
                    // empty values, so callers notice the missing keys and need no check of their
                    // own for parsing.
                    reply.json = QJsonDocument::fromJson(data);
                }
                done(reply);
            });
        task->resume();
    });
}

void CloudDatabase::fetchSessionUser(std::function<void(const QString &user, bool configured, const Error &error)> handler)
{
    // The account is asked for here only to learn whether one is set; send() asks again for the
    // request itself. send() reports an unset account as NotAuthenticated, which could not be told
    // from a login that the server refused.
    std::weak_ptr<CloudDatabase> weakSelf = weak_from_this();
    _accountSource([weakSelf, handler](const CloudAccount &account) {
        const std::shared_ptr<CloudDatabase> self = weakSelf.lock();
        if (!self)
            return;
        if (!account.isConfigured()) {
            // The answer goes through the callback queue, so that the handler is not run inside
            // the account source's call.
            self->session()->callbackQueue()->async([handler] { handler(QString(), false, Error()); });
            return;
        }
        self->send("GET", "_session", {}, QByteArray(), [handler](const Reply &reply) {
            if (reply.error) {
                handler(QString(), true, reply.error);
                return;
            }
            if (reply.status != 200) {
                handler(QString(), true, statusError(reply));
                return;
            }
            // CouchDB names a null user for a request it regards as anonymous. That becomes an
            // empty string here, which accountStatus() reads as no account.
            const QJsonValue name = reply.json.object().value(QStringLiteral("userCtx")).toObject().value(QStringLiteral("name"));
            handler(name.toString(), true, Error());
        });
    });
}

void CloudDatabase::fetchEpoch(const QString &database, std::function<void(const QString &epoch, const Error &error)> handler)
{
    send("GET", encodedDocumentPath(database, EpochDocument), {}, QByteArray(), [database, handler](const Reply &reply) {
        if (reply.error) {
            handler(QString(), reply.error);
        } else if (reply.status == 200 && reply.json.object().value(QStringLiteral("epoch")).isString()) {
            handler(reply.json.object().value(QStringLiteral("epoch")).toString(), Error());
        } else if (reply.status == 200 || reply.status == 404) {
            // A 404 comes both for a missing database and for one whose epoch has not been
            // written. Both count as a missing zone, which lets saveRecordZone() complete a zone
            // whose making stopped halfway.
            handler(QString(), CloudError::make(CloudError::ZoneNotFound,
                                                QStringLiteral("The cloud zone “%1” does not exist.").arg(database),
                                                {{CloudError::HTTPStatusKey, reply.status}}));
        } else {
            handler(QString(), statusError(reply, database));
        }
    });
}

void CloudDatabase::fetchRecordZone(const CloudRecordZoneID &zoneID,
                                    std::function<void(const std::optional<CloudRecordZoneID> &zone, const Error &error)> handler)
{
    // A zone counts as existing when its epoch can be read; the epoch's value is not needed here.
    // A database without one is reported as missing.
    fetchEpoch(databaseNameForZone(zoneID.zoneName), [zoneID, handler](const QString &, const Error &error) {
        if (error)
            handler(std::nullopt, error);
        else
            handler(zoneID, Error());
    });
}

void CloudDatabase::saveRecordZone(const CloudRecordZoneID &zoneID,
                                   std::function<void(const std::optional<CloudRecordZoneID> &zone, const Error &error)> handler)
{
    // Saving takes up to three requests: make the database, look for its epoch, and write one if
    // there is none. Each step accepts what an earlier call has done, so saving an existing zone
    // again succeeds and leaves its epoch alone.
    const QString database = databaseNameForZone(zoneID.zoneName);
    std::shared_ptr<CloudDatabase> self = shared_from_this();
    send("PUT", encodedDocumentPath(database), {}, QByteArray(), [self, database, zoneID, handler](const Reply &made) {
        // 412: the database is there already.
        if (made.error || (made.status != 201 && made.status != 202 && made.status != 412)) {
            handler(std::nullopt, made.error ? made.error : statusError(made));
            return;
        }
        self->fetchEpoch(database, [self, database, zoneID, handler](const QString &, const Error &epochError) {
            if (!epochError) {
                handler(zoneID, Error());
                return;
            }
            // Only a missing epoch may lead to writing one. After any other error it is unknown
            // whether the zone has an epoch, so the error is passed on.
            if (epochError.code() != CloudError::ZoneNotFound) {
                handler(std::nullopt, epochError);
                return;
            }
            // The epoch is random, so a zone deleted and made again under the same name gets a
            // different one. fetchChanges() relies on this to reject tokens of the earlier zone.
            const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("epoch"),
                                                               QUuid::createUuid().toString(QUuid::WithoutBraces)}})
                                        .toJson(QJsonDocument::Compact);
            // The body carries no revision on purpose: an epoch written in the meantime makes this
            // a conflict and is not replaced.
            self->send("PUT", encodedDocumentPath(database, EpochDocument), {}, body,
                       [zoneID, handler](const Reply &written) {
                           // 409: another device wrote the epoch first; its epoch stands.
                           if (written.error)
                               handler(std::nullopt, written.error);
                           else if (written.status == 201 || written.status == 200 || written.status == 409)
                               handler(zoneID, Error());
                           else
                               handler(std::nullopt, statusError(written));
                       });
        });
    });
}

void CloudDatabase::deleteRecordZone(const CloudRecordZoneID &zoneID, std::function<void(const Error &error)> handler)
{
    const QString database = databaseNameForZone(zoneID.zoneName);
    std::shared_ptr<CloudDatabase> self = shared_from_this();
    // Some servers answer a deletion of a missing database with success: ask first.
    send("GET", encodedDocumentPath(database), {}, QByteArray(), [self, database, handler](const Reply &found) {
        if (found.error || found.status != 200) {
            handler(found.error ? found.error : statusError(found, database));
            return;
        }
        // The epoch document goes with the database, so no second deletion is needed.
        self->send("DELETE", encodedDocumentPath(database), {}, QByteArray(), [database, handler](const Reply &reply) {
            if (reply.error)
                handler(reply.error);
            else if (reply.status == 200 || reply.status == 202)
                handler(Error());
            else
                handler(statusError(reply, database));
        });
    });
}

void CloudDatabase::addOperation(std::shared_ptr<CloudFetchRecordChangesOperation> operation)
{
    fetchChanges(operation);
}

void CloudDatabase::addOperation(std::shared_ptr<CloudModifyRecordsOperation> operation)
{
    modify(operation);
}

void CloudDatabase::fetchChanges(const std::shared_ptr<CloudFetchRecordChangesOperation> &operation)
{
    const QString database = databaseNameForZone(operation->recordZoneID.zoneName);
    // Every outcome of the reading leaves through this closure. It sets the operation's moreComing
    // before the completion block runs, so the block can read it there as well.
    auto finish = [operation](const std::optional<CloudServerChangeToken> &token, bool moreComing, const Error &error) {
        operation->moreComing = moreComing;
        if (operation->fetchRecordChangesCompletionBlock)
            operation->fetchRecordChangesCompletionBlock(token, moreComing, error);
    };
    std::shared_ptr<CloudDatabase> self = shared_from_this();
    // Reads one page of the feed. The epoch is handed in because the new token has to carry it
    // next to the sequence; the previous token may be absent.
    auto readPage = [self, database, operation, finish](const QString &epoch) {
        const std::optional<CloudServerChangeToken> &previous = operation->previousServerChangeToken;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("include_docs"), QStringLiteral("true"));
        // An empty list of keys asks for no field or asset, so the attachment data is left out of
        // the answer. A missing list asks for all of them.
        const bool wantsBytes = !operation->desiredKeys || !operation->desiredKeys->isEmpty();
        if (wantsBytes)
            query.addQueryItem(QStringLiteral("attachments"), QStringLiteral("true"));
        // The sequence is encoded by hand because it may hold characters with a meaning in a
        // query; a plain "+", for one, is commonly read as a space. Without a token there is no
        // "since", and the feed starts at its beginning.
        if (previous && !previous->sequence.isEmpty())
            query.addQueryItem(QStringLiteral("since"), QString::fromLatin1(QUrl::toPercentEncoding(sinceOfSequence(previous->sequence))));
        if (operation->resultsLimit > 0)
            query.addQueryItem(QStringLiteral("limit"), QString::number(operation->resultsLimit));
        self->send("GET", encodedDocumentPath(database) + "/_changes", query, QByteArray(),
                   [database, epoch, operation, finish](const Reply &reply) {
                       if (reply.error || reply.status != 200) {
                           finish(std::nullopt, false, reply.error ? reply.error : statusError(reply, database));
                           return;
                       }
                       const QJsonObject answer = reply.json.object();
                       // A 200 alone is not enough. Without this test an unreadable answer would
                       // pass for an empty page and hand out a token with no usable sequence.
                       if (!answer.value(QStringLiteral("results")).isArray() || !answer.contains(QStringLiteral("last_seq"))) {
                           finish(std::nullopt, false,
                                  CloudError::make(CloudError::NetworkFailure,
                                                   QStringLiteral("The cloud database's change feed is not readable.")));
                           return;
                       }
                       const QJsonArray results = answer.value(QStringLiteral("results")).toArray();
                       const CloudRecordZoneID zoneID = operation->recordZoneID;
                       for (const QJsonValue &value : results) {
                           const QJsonObject change = value.toObject();
                           const QString id = change.value(QStringLiteral("id")).toString();
                           // Names that start with an underscore belong to CouchDB, such as design
                           // documents, which do appear in the feed but are no records.
                           if (id.isEmpty() || id.startsWith(QLatin1Char('_')))
                               continue;
                           if (change.value(QStringLiteral("deleted")).toBool()) {
                               if (operation->recordWithIDWasDeletedBlock)
                                   operation->recordWithIDWasDeletedBlock(CloudRecordID{id, zoneID});
                           } else if (operation->recordChangedBlock) {
                               operation->recordChangedBlock(recordOfDocument(change.value(QStringLiteral("doc")).toObject(),
                                                                              zoneID, operation->desiredKeys));
                           }
                       }
                       // CouchDB says how many changes wait beyond the limit; a server that does not say
                       // has more waiting whenever the limit was reached.
                       bool moreComing = false;
                       // With 30 pending, more is coming. Without that key, a limit of 100 and 100
                       // results mean more, 99 mean the end. The results are counted before the
                       // system documents are skipped, as the server's limit counts them too. A
                       // last page that is exactly full costs one further request, which comes
                       // back empty.
                       if (answer.contains(QStringLiteral("pending")))
                           moreComing = answer.value(QStringLiteral("pending")).toDouble() > 0;
                       else
                           moreComing = operation->resultsLimit > 0 && results.size() >= operation->resultsLimit;
                       // The token is handed out after the blocks of all changes on the page have
                       // run, so it does not stand for a change that was not reported yet.
                       finish(CloudServerChangeToken{epoch, sequenceText(answer.value(QStringLiteral("last_seq")))},
                              moreComing, Error());
                   });
    };
    // The next page of a reading: its token's epoch was the zone's a page ago, and asking again
    // for every page doubled the requests of a long feed.
    const std::optional<CloudServerChangeToken> &given = operation->previousServerChangeToken;
    // A token with an empty epoch takes the longer way below, even when the operation continues an
    // earlier one.
    if (operation->continuesEarlierFetch && given && !given->epoch.isEmpty()) {
        readPage(given->epoch);
        return;
    }
    fetchEpoch(database, [operation, finish, readPage](const QString &epoch, const Error &epochError) {
        if (epochError) {
            finish(std::nullopt, false, epochError);
            return;
        }
        const std::optional<CloudServerChangeToken> &previous = operation->previousServerChangeToken;
        // Sequences mean something only within the database that issued them. After the zone was
        // made anew, an old sequence could skip records without notice, so the caller gets
        // ChangeTokenExpired and has to start over. Without a token there is nothing to compare.
        if (previous && previous->epoch != epoch) {
            finish(std::nullopt, false,
                   CloudError::make(CloudError::ChangeTokenExpired,
                                    QStringLiteral("The change token is of an earlier life of the cloud zone.")));
            return;
        }
        readPage(epoch);
    });
}

void CloudDatabase::modify(const std::shared_ptr<CloudModifyRecordsOperation> &operation)
{
    auto finish = [operation](const QList<CloudRecord> &saved, const QList<CloudRecordID> &deleted, const Error &error) {
        if (operation->modifyRecordsCompletionBlock)
            operation->modifyRecordsCompletionBlock(saved, deleted, error);
    };
    const qsizetype count = operation->recordsToSave.size() + operation->recordIDsToDelete.size();
    // Saves and deletions count together. The test comes before the first request, so an operation
    // that is too large changes nothing on the server.
    if (count > CloudModifyRecordsOperation::maximumItemCount) {
        session()->callbackQueue()->async([finish, count] {
            finish({}, {},
                   CloudError::make(CloudError::LimitExceeded,
                                    QStringLiteral("%1 records are more than one request may change (%2).")
                                        .arg(count)
                                        .arg(CloudModifyRecordsOperation::maximumItemCount)));
        });
        return;
    }
    if (count == 0) {
        // An empty operation succeeds without a request. It still answers through the queue, so
        // the completion block does not run inside the caller's addOperation().
        session()->callbackQueue()->async([finish] { finish({}, {}, Error()); });
        return;
    }
    const QString database = databaseNameForZone(operation->recordZoneID.zoneName);

    // The server's present revisions (and, for the changed-keys policy, documents) of every
    // record the request touches, unless every save carries its own change tag.
    QJsonArray keys;
    // Under IfServerRecordUnchanged each save is sent with the tag it was read with, so the server
    // itself detects a change. Deletions are looked up under every policy, since their revision
    // comes from the server.
    const bool needsServerDocuments = operation->savePolicy != CloudModifyRecordsOperation::IfServerRecordUnchanged;
    if (needsServerDocuments) {
        for (const CloudRecord &record : operation->recordsToSave)
            keys.append(record.recordName);
    }
    for (const CloudRecordID &recordID : operation->recordIDsToDelete)
        keys.append(recordID.recordName);

    std::shared_ptr<CloudDatabase> self = shared_from_this();
    // Builds and sends the bulk request. It is a closure because it runs either at once or after
    // the lookup has answered, with the documents found there.
    auto write = [self, database, operation, finish](const QHash<QString, QJsonObject> &serverDocuments,
                                                    const QSet<QString> &alreadyDeleted) {
        const Date now = Date::now();
        QJsonArray documents;
        QList<int> sent; // index into saves (>= 0) or -1 - index into deletions
        for (qsizetype index = 0; index < operation->recordsToSave.size(); ++index) {
            const CloudRecord &record = operation->recordsToSave[index];
            QString revision = record.changeTag;
            QJsonObject base;
            if (operation->savePolicy != CloudModifyRecordsOperation::IfServerRecordUnchanged) {
                // A record the server does not have, or has deleted, gives an empty object and
                // thereby an empty revision, so it is created.
                const QJsonObject server = serverDocuments.value(record.recordName);
                revision = server.value(QStringLiteral("_rev")).toString();
                // Only this policy merges. Under the remaining one the server's revision is taken
                // but not its content, so the record replaces the whole document.
                if (operation->savePolicy == CloudModifyRecordsOperation::ChangedKeys)
                    base = server;
            }
            documents.append(documentOfRecord(record, revision, base, now));
            sent.append(int(index));
        }
        QList<CloudRecordID> deleted;
        for (qsizetype index = 0; index < operation->recordIDsToDelete.size(); ++index) {
            const CloudRecordID &recordID = operation->recordIDsToDelete[index];
            const QString revision = serverDocuments.value(recordID.recordName).value(QStringLiteral("_rev")).toString();
            if (revision.isEmpty() || alreadyDeleted.contains(recordID.recordName)) {
                // Nothing to delete: the record is gone already, which is what was asked.
                deleted.append(recordID);
                continue;
            }
            documents.append(QJsonObject{{QStringLiteral("_id"), recordID.recordName},
                                         {QStringLiteral("_rev"), revision},
                                         {QStringLiteral("_deleted"), true}});
            // The offset of one keeps the first deletion apart from the first save, as both have
            // index 0. Deletion 2 is stored as -3, and -1 - (-3) gives 2 again.
            sent.append(-1 - int(index));
        }
        // This happens when there are no saves and every deletion was done already.
        if (documents.isEmpty()) {
            finish({}, deleted, Error());
            return;
        }
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("docs"), documents}}).toJson(QJsonDocument::Compact);
        // CouchDB judges each document of a bulk request by itself: some may be written while
        // others are refused, and the request as a whole still succeeds. The entries are therefore
        // examined one by one.
        self->send("POST", encodedDocumentPath(database) + "/_bulk_docs", {}, body,
                   [database, operation, finish, sent, deleted, now](const Reply &reply) mutable {
                       if (reply.error || (reply.status != 201 && reply.status != 200 && reply.status != 202)) {
                           finish({}, {}, reply.error ? reply.error : statusError(reply, database));
                           return;
                       }
                       const QJsonArray results = reply.json.array();
                       QList<CloudRecord> saved;
                       QVariantMap partialErrors;
                       for (qsizetype index = 0; index < sent.size(); ++index) {
                           // The answer lists results in the order of the request, so entry i
                           // belongs to sent[i]. If the list is too short, at() gives an undefined
                           // value and the result is an empty object, which fails the test below
                           // and is reported as an error.
                           const QJsonObject result = results.at(index).toObject();
                           const bool ok = !result.contains(QStringLiteral("error"))
                                                          && (result.value(QStringLiteral("ok")).toBool()
                                                              || result.contains(QStringLiteral("rev")));
                           Error error;
                           if (!ok) {
                               const QString kind = result.value(QStringLiteral("error")).toString();
                               const QString reason = result.value(QStringLiteral("reason")).toString();
                               const QString name = sent[index] >= 0 ? operation->recordsToSave[sent[index]].recordName
                                                                     : operation->recordIDsToDelete[-1 - sent[index]].recordName;
                               QVariantMap userInfo{{CloudError::RecordNameKey, name}};
                               // A conflict can occur under every policy: where revisions were
                               // looked up, another device may have written between the lookup and
                               // this request.
                               error = kind == QLatin1String("conflict")
                                           ? CloudError::make(CloudError::ServerRecordChanged,
                                                              QStringLiteral("“%1” changed on the server.").arg(name), userInfo)
                                       : kind == QLatin1String("unauthorized") || kind == QLatin1String("forbidden")
                                           ? CloudError::make(CloudError::NotAuthenticated, reason, userInfo)
                                           : CloudError::make(CloudError::NetworkFailure,
                                                              QStringLiteral("The server refused “%1”: %2 %3")
                                                                  .arg(name, kind, reason),
                                                              userInfo);
                               partialErrors.insert(name, error.toVariant());
                           }
                           if (sent[index] >= 0) {
                               // The caller's record is copied. After success the copy carries the
                               // new revision, which the next save under IfServerRecordUnchanged
                               // needs; after a refusal it goes back unchanged, with the error.
                               CloudRecord record = operation->recordsToSave[sent[index]];
                               if (ok) {
                                   record.changeTag = result.value(QStringLiteral("rev")).toString();
                                   record.modificationDate = now;
                                   saved.append(record);
                               }
                               if (operation->perRecordCompletionBlock)
                                   operation->perRecordCompletionBlock(record, error);
                           } else if (ok) {
                               // This list already holds the deletions that needed no request. A
                               // refused deletion has no block of its own and shows only among the
                               // partial errors.
                               deleted.append(operation->recordIDsToDelete[-1 - sent[index]]);
                           }
                       }
                       Error error;
                       // One refusal makes the whole operation end in PartialFailure, but the
                       // lists still tell what was done. Of five saves with two conflicts, three
                       // are in saved and two in the partial errors under their record names.
                       if (!partialErrors.isEmpty())
                           error = CloudError::make(CloudError::PartialFailure,
                                                    QStringLiteral("%1 of the changes were refused by the cloud database.")
                                                        .arg(partialErrors.size()),
                                                    {{CloudError::PartialErrorsByItemIDKey, partialErrors}});
                       finish(saved, deleted, error);
                   });
    };

    // Only saves that all carry their own tags get here, as each deletion adds a key.
    if (keys.isEmpty()) {
        // Nothing to look up, but the zone must exist: the write answers 404 otherwise.
        write({}, {});
        return;
    }
    QUrlQuery query;
    // The other policies need nothing but the revision, which each row has anyway, so the
    // documents are not transferred.
    if (operation->savePolicy == CloudModifyRecordsOperation::ChangedKeys)
        query.addQueryItem(QStringLiteral("include_docs"), QStringLiteral("true"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("keys"), keys}}).toJson(QJsonDocument::Compact);
    send("POST", encodedDocumentPath(database) + "/_all_docs", query, body,
         [database, write, finish](const Reply &reply) {
             if (reply.error || reply.status != 200) {
                 finish({}, {}, reply.error ? reply.error : statusError(reply, database));
                 return;
             }
             QHash<QString, QJsonObject> documents;
             QSet<QString> alreadyDeleted;
             for (const QJsonValue &value : reply.json.object().value(QStringLiteral("rows")).toArray()) {
                 const QJsonObject row = value.toObject();
                 const QString id = row.value(QStringLiteral("id")).toString();
                 // CouchDB answers an unknown key with a row that has an error and no id. Leaving
                 // it out makes write() see no revision, so a save creates the record and a
                 // deletion counts as done.
                 if (id.isEmpty())
                     continue;
                 const QJsonObject rowValue = row.value(QStringLiteral("value")).toObject();
                 // A deleted document still has a row with a revision. It is kept apart from the
                 // living ones, so that write() does not delete it again or take its revision for
                 // a save.
                 if (rowValue.value(QStringLiteral("deleted")).toBool()) {
                     alreadyDeleted.insert(id);
                     continue;
                 }
                 QJsonObject document = row.value(QStringLiteral("doc")).toObject();
                 // The revision comes from the row's value, because the document is missing from
                 // the row unless include_docs was asked for.
                 document.insert(QStringLiteral("_rev"), rowValue.value(QStringLiteral("rev")));
                 documents.insert(id, document);
             }
             write(documents, alreadyDeleted);
         });
}

} // namespace platform
