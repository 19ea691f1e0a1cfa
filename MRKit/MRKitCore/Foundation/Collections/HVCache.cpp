/*
 * Keeps a store of QVariant keys and values that can be nested, compared, described and saved as a
 * JSON object. The entries are read and changed under the entry lock when synchronised access is
 * on; delegate, file path and queue have a lock of their own. Going over the count limit evicts
 * nothing here: it posts a notice to the main queue, where the delegate decides. The file calls
 * that take a block do their work on a dispatch queue, and synchronize ties them together, loading
 * on its first call and writing on later ones.
 */
#include "HVCache.h"

#include "HVCacheDelegate.h"
#include "HVDebug.h"
#include "TBDispatchQueue.h"
#include "TBDispatchMainQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QThread>

// A check whose report names the condition as written at the call, so that logs and tests
// recognise the failure by that text rather than by the compiled expression.
#ifndef HVEnsureText
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))
#endif

namespace {

const QString privateQueueLabel = QStringLiteral("HVCache.private");

const auto cacheRegistration = platform::ClassRegistration<HVCache, platform::Object>(QStringLiteral("HVCache"));

// The error of a file operation on the path.
platform::Error fileError(qint64 code, const QString &description, const QString &path)
{
    // The user info is copied, given the path and put into a second error with the same domain and
    // code.
    platform::Error error = platform::Error::withDescription(platform::Error::CocoaDomain, code, description);
    QVariantMap info = error.userInfo();
    info.insert(platform::Error::FilePathKey, path);
    return platform::Error(error.domain(), error.code(), info);
}

// Whether JSON can hold the value as it stands.
bool isJsonValue(const QVariant &value)
{
    // Both forms of "nothing" pass, as JSON null. Containers are checked to the bottom: for {"a":
    // [1, infinity]} the walk goes map, list, double, fails at isfinite, and the false travels
    // back up.
    if (!value.isValid() || platform::isNull(value))
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
        return true;
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantList:
        for (const QVariant &element : value.toList()) {
            if (!isJsonValue(element))
                return false;
        }
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isJsonValue(it.value()))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

QString keyText(const QVariant &key)
{
    // The dictionary form has text keys only, so keys need distinct texts to stay apart there: the
    // number 5 and the string "5" both become "5".
    return key.toString();
}

} // namespace

std::shared_ptr<HVCache> HVCache::cache()
{
    return std::make_shared<HVCache>();
}

HVCache::HVCache()
    : HVCache(TBDispatchQueue::queueWithLabel(privateQueueLabel))
{
}

HVCache::HVCache(std::shared_ptr<TBDispatchQueue> dispatchQueue)
    : _dispatchQueue(std::move(dispatchQueue))
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
}

HVCache::HVCache(std::shared_ptr<HVCacheDelegate> delegate, quint64 countLimit)
    : HVCache()
{
    _countLimit = countLimit;
    _delegate = std::move(delegate);
}

HVCache::~HVCache()
{
    // A subclass's part is already destroyed here, so its overrides of dispose or flush do not
    // run; a subclass with its own cleanup must be disposed earlier.
    if (!isDisposed())
        dispose();
}

std::shared_ptr<HVCache> HVCache::selfCache() const
{
    // Needs a cache owned by a shared_ptr, so it cannot be used in the constructor or destructor,
    // nor on a cache placed on the stack.
    return std::static_pointer_cast<HVCache>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}

std::shared_ptr<HVCache> HVCache::makeEmptyCopy() const
{
    return std::make_shared<HVCache>();
}

std::shared_ptr<HVCache> HVCache::copy() const
{
    std::shared_ptr<HVCache> made;
    synchronized([&] {
        made = makeEmptyCopy();
        // Limit and entries are carried over; delegate, file path and queue are not. As the fresh
        // copy has no delegate, filling it sends no limit notices.
        made->setCountLimit(_countLimit);
        for (const auto &[key, value] : _entries)
            made->setObject(value, key);
    });
    return made;
}

// ---- Entries ----

void HVCache::synchronized(const Block &block) const
{
    // The flag is read without a lock, so settle it before other threads use the cache. With it
    // on, blocks call back into methods that lock again (insertDictionary reaches setObject,
    // description reaches allKeys), so _lock must stay recursive or the thread would block itself.
    if (!_synchonizedAccess) {
        block();
        return;
    }
    std::lock_guard lock(_lock);
    block();
}

QVariant HVCache::objectForKey(const QVariant &key) const
{
    // A missing key gives an invalid QVariant. setObject stores no invalid value, so for entries
    // made through it that answer means "not there".
    if (!_synchonizedAccess) {
        const auto found = _entries.find(key);
        return found == _entries.end() ? QVariant() : found->second;
    }
    std::lock_guard lock(_lock);
    const auto found = _entries.find(key);
    return found == _entries.end() ? QVariant() : found->second;
}

void HVCache::setObject(const QVariant &object, const QVariant &key)
{
    if (!HVEnsureNotNil(key))
        return;
    // A nil value would be a hole in the dictionary form: it removes the key instead.
    if (!object.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // The limit is checked under the same lock as the insertion, so the size it sees is the one
    // this entry produced.
    synchronized([&] {
        _entries.insert_or_assign(key, object);
        checkLimits();
    });
}

void HVCache::addEntriesFromDictionary(const QVariantMap &dictionary)
{
    // Entries go straight into the store: no limit check and no change notices, unlike
    // insertDictionary. Values under existing keys are replaced.
    synchronized([&] {
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            _entries.insert_or_assign(QVariant(it.key()), it.value());
    });
}

void HVCache::removeObjectForKey(const QVariant &key)
{
    if (!HVEnsureNotNil(key))
        return;
    synchronized([&] { _entries.erase(key); });
}

void HVCache::removeAllObjects()
{
    synchronized([&] {
        if (!_entries.empty())
            _entries.clear();
    });
}

quint64 HVCache::count() const
{
    quint64 result = 0;
    synchronized([&] { result = _entries.size(); });
    return result;
}

QVariantList HVCache::allObjects() const
{
    QVariantList objects;
    synchronized([&] {
        objects.reserve(qsizetype(_entries.size()));
        for (const auto &entry : _entries)
            objects.append(entry.second);
    });
    return objects;
}

QVariantList HVCache::allKeys() const
{
    QVariantList keys;
    synchronized([&] {
        keys.reserve(qsizetype(_entries.size()));
        for (const auto &entry : _entries)
            keys.append(entry.first);
    });
    return keys;
}

void HVCache::insertDictionary(const QVariantMap &dictionary)
{
    // Each entry takes the setValueForKey path, so change notices and the limit check apply, and
    // an invalid value removes its key. The lock is held throughout, so other threads do not see
    // half the dictionary when synchronised access is on.
    synchronized([&] {
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
            setValueForKey(it.value(), it.key());
    });
}

QVariantMap HVCache::asDictionary() const
{
    QVariantMap dictionary;
    synchronized([&] {
        if (_entries.empty())
            return;
        // One value decides whether the values are caches (nested) or plain.
        const bool nested = platform::objectFromVariant<HVCache>(_entries.begin()->second) != nullptr;
        for (const auto &[key, value] : _entries) {
            if (!nested) {
                dictionary.insert(keyText(key), value);
                continue;
            }
            // Once the first value was a cache, each value has to be one: any other is reported
            // and left out of the result. Nested caches are turned into dictionaries by the same
            // method, level by level.
            const auto object = platform::objectFromVariant<HVCache>(value);
            if (HVEnsureText(object != nullptr, "[object respondsToSelector:@selector(asDictionary)]"))
                dictionary.insert(keyText(key), object->asDictionary());
        }
    });
    return dictionary;
}

bool HVCache::isEqual(const platform::Object *other) const
{
    if (other == this)
        return true;
    const auto *cache = dynamic_cast<const HVCache *>(other);
    if (!cache)
        return false;
    bool equal = false;
    // Taken before this cache's own lock, so that the two entry locks are not held together and
    // two threads comparing the same pair in opposite directions do not wait for each other.
    const QVariantMap theirs = cache->asDictionary();
    synchronized([&] {
        // Catches keys that only the other cache has: {a} against {a, b} would otherwise match on
        // a alone. An early return from the block leaves equal false.
        if (qsizetype(_entries.size()) != theirs.size())
            return;
        for (const auto &[key, value] : _entries) {
            const auto found = theirs.constFind(keyText(key));
            if (found == theirs.cend() || !platform::isEqual(value, found.value()))
                return;
        }
        equal = true;
    });
    return equal;
}

// ---- Key-value coding ----

QVariant HVCache::valueForKey(const QString &key) const
{
    return objectForKey(key);
}

void HVCache::setValueForKey(const QVariant &value, const QString &key)
{
    // The two notices must enclose the change and name the same key. setObject and
    // removeObjectForKey send none themselves, so observers only hear of changes made this way.
    willChangeValueForKey(key);
    if (value.isValid())
        setObject(value, key);
    else
        removeObjectForKey(key);
    didChangeValueForKey(key);
}

// ---- Running ----

void HVCache::update(const Block &block)
{
    // The check's answer is not used: a nested update is reported and its block still runs.
    HVEnsure(!(_duringUpdate));
    _duringUpdate = true;
    block();
    _duringUpdate = false;
}

// ---- Limit ----

void HVCache::checkLimits()
{
    // delegate() takes the property lock while setObject holds the entry lock. Keep that order: a
    // property accessor that reached for the entry lock could deadlock.
    if (!delegate())
        return;
    // Zero means no limit. With a limit of 3 the third entry passes and the fourth posts a notice,
    // as does each later setObject while the size stays above 3.
    if (_countLimit == 0 || _entries.size() <= _countLimit)
        return;
    // The block's shared pointer keeps the cache alive until the main queue gets to it. Posting
    // also keeps the delegate's code out of the locked insertion.
    const auto self = selfCache();
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self] { self->performEvictCachedObjects(); });
}

void HVCache::performEvictCachedObjects()
{
    HVEnsureText(platform::DispatchQueue::isMainThread(), "[NSThread isMainThread]");
    // Counted afresh, since entries may have come or gone since the notice was posted; the number
    // can be back under the limit. The delegate may have been cleared too, and then nothing
    // happens.
    const quint64 entries = count();
    if (const auto receiver = delegate())
        receiver->cacheDidReachLimit(this, entries);
}

// ---- Description ----

QString HVCache::description() const
{
    QString text;
    synchronized([&] { text = descriptionLevel(0); });
    return text;
}

QString HVCache::descriptionLevel(unsigned level) const
{
    // Braces sit at the level's own indent and entries one tab deeper: at level 1 that is one tab
    // and two. The opening line gets no indent because a nested cache follows "key = " on the same
    // line.
    const QString indent(int(level), QLatin1Char('\t'));
    const QString inner(int(level) + 1, QLatin1Char('\t'));
    QString text = QStringLiteral("<%1 %2>\n%3{\n")
                       .arg(objectClass().name(), QStringLiteral("0x") + QString::number(quintptr(this), 16), indent);
    const auto receiver = delegate();
    for (const QVariant &key : allKeys()) {
        QString keyDescription;
        // Number keys describe themselves and skip the delegate. Strings, maps and lists are ruled
        // out explicitly, since a string also counts as convertible to double.
        const bool isNumber = key.typeId() != QMetaType::QString && key.canConvert<double>() &&
                              key.typeId() != QMetaType::QVariantMap && key.typeId() != QMetaType::QVariantList;
        if (isNumber)
            keyDescription = key.toString();
        // The tests here are for null, not empty: a delegate that returns an empty but non-null
        // string has answered, and its text is used.
        if (keyDescription.isNull() && receiver)
            keyDescription = receiver->descriptionForKey(key);
        if (keyDescription.isNull())
            keyDescription = key.typeId() == QMetaType::QString ? key.toString() : descriptionForValue(key);
        const QVariant value = objectForKey(key);
        QString valueDescription = receiver ? receiver->descriptionForValue(value) : QString();
        if (valueDescription.isNull()) {
            // Going through descriptionLevel rather than description passes the depth on, so inner
            // caches are indented under their key.
            if (const auto nested = platform::objectFromVariant<HVCache>(value))
                valueDescription = nested->descriptionLevel(level + 1);
            else
                valueDescription = descriptionForValue(value);
        }
        text += QStringLiteral("%1%2 = %3\n").arg(inner, keyDescription, valueDescription);
    }
    text += indent + QLatin1Char('}');
    return text;
}

QString HVCache::descriptionForValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    default:
        break;
    }
    // Objects are shown by class name and address; whatever is left falls to the variant's type
    // name and the address of its data.
    if (const auto object = platform::objectFromVariant(value))
        return QStringLiteral("<%1 0x%2>").arg(object->objectClass().name(), QString::number(quintptr(object.get()), 16));
    return QStringLiteral("<%1 %2>").arg(QString::fromLatin1(value.typeName()),
                                         QStringLiteral("0x") + QString::number(quintptr(value.constData()), 16));
}

// ---- Dispose ----

void HVCache::flush()
{
    removeAllObjects();
}

void HVCache::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    // Entries are dropped, not disposed; disposeAllObjects is the call that disposes the values
    // too. Both steps can be repeated without harm.
    flush();
    setDelegate(nullptr);
}

void HVCache::disposeAllObjects()
{
    synchronized([&] {
        // A value's dispose must not change this cache: the loop is walking _entries, and a
        // recursive lock does not hold back the same thread.
        for (const auto &entry : _entries) {
            if (const auto object = platform::objectFromVariant(entry.second)) {
                if (auto *disposing = dynamic_cast<HVDisposing *>(object.get()))
                    disposing->dispose();
            }
        }
        removeAllObjects();
    });
}

// ---- Properties ----

std::shared_ptr<HVCacheDelegate> HVCache::delegate() const
{
    // The returned shared pointer keeps the delegate alive for the caller, even if another thread
    // clears it meanwhile.
    std::lock_guard lock(_propertyLock);
    return _delegate;
}

void HVCache::setDelegate(std::shared_ptr<HVCacheDelegate> delegate)
{
    std::lock_guard lock(_propertyLock);
    _delegate = std::move(delegate);
}

QString HVCache::filePath() const
{
    std::lock_guard lock(_propertyLock);
    return _filePath;
}

void HVCache::setFilePath(const QString &path)
{
    std::lock_guard lock(_propertyLock);
    _filePath = path;
}

std::shared_ptr<TBDispatchQueue> HVCache::dispatchQueue() const
{
    std::lock_guard lock(_propertyLock);
    return _dispatchQueue;
}

void HVCache::setDispatchQueue(std::shared_ptr<TBDispatchQueue> queue)
{
    // Blocks already dispatched stay on the former queue; only later file work uses the new one.
    std::lock_guard lock(_propertyLock);
    _dispatchQueue = std::move(queue);
}

// ---- Files ----

bool HVCache::insertContentsOfFile(const QString &path, platform::Error *error)
{
    bool inserted = false;
    synchronized([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            // The code tells a file that exists but cannot be opened (257) from one that is
            // missing (260).
            platform::setError(error, fileError(file.exists() ? 257 : 260, file.errorString(), path));
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            platform::setError(error, fileError(3840, parseError.errorString(), path));
            return;
        }
        // The file form is always an object: anything else is no cache.
        if (!document.isObject()) {
            platform::setError(error, fileError(3840, QStringLiteral("The file holds no JSON object."), path));
            return;
        }
        // Reached only after the whole file has parsed, so a failure leaves the entries untouched.
        // The file is merged in: its keys replace equal ones and the others stay. Nested JSON
        // objects arrive as QVariantMap values, not as caches.
        insertDictionary(document.object().toVariantMap());
        inserted = true;
    });
    return inserted;
}

void HVCache::insertContentsOfFile(const QString &path, ErrorBlock block)
{
    if (!HVEnsureNotNil(path) || !HVEnsureNotNil(block))
        return;
    const auto self = selfCache();
    // The block runs on the cache's queue, after success as well as failure; an error left in its
    // default state means the file went in.
    dispatchQueue()->asynchronouslyDispatchBlock([self, path, block] {
        platform::Error error;
        self->insertContentsOfFile(path, &error);
        block(error);
    });
}

void HVCache::fillFromFile(HVCache &cache, const QString &path, platform::Error *error)
{
    if (!HVEnsureNotNil(path))
        return;
    cache.insertContentsOfFile(path, error);
}

void HVCache::instanceWithContentsOfFileUsing(std::function<std::shared_ptr<HVCache>()> make, const QString &path,
                                              std::shared_ptr<TBDispatchQueue> completionQueue, InstanceBlock block)
{
    const bool completionHandler = bool(block);
    // A refused call returns without running the block, so a caller must not wait for it after
    // passing a null path or queue.
    if (!HVEnsureNotNil(path) || !HVEnsureNotNil(completionQueue) || !HVEnsure(completionHandler))
        return;
    // make runs on the background queue and must return a cache, as the result is dereferenced at
    // once. The block receives the instance even when loading failed, so look at the error first.
    TBDispatchQueue::globalDefaultPriorityQueue()->asynchronouslyDispatchBlock([make, path, completionQueue, block] {
        platform::Error error;
        auto instance = make();
        fillFromFile(*instance, path, &error);
        completionQueue->dynamicallyDispatchBlock([instance, error, block] { block(instance, error); });
    });
}

QByteArray HVCache::jsonData(const QVariantMap &dictionary, platform::Error *error)
{
    // Checked beforehand because Qt's conversion does not fail on values JSON lacks but replaces
    // them, an infinite double becoming null, for example. Refusing keeps such a loss out of the
    // file.
    if (!isJsonValue(dictionary)) {
        platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain, 3852,
                                                                   QStringLiteral("The cache holds a value JSON cannot.")));
        return {};
    }
    return QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Indented);
}

namespace {
platform::Error writeData(const QString &path, const QVariantMap &dictionary)
{
    platform::Error error;
    const QByteArray data = HVCache::jsonData(dictionary, &error);
    // Leaves before the file is opened, so a cache that cannot be expressed as JSON does not
    // disturb an existing file.
    if (error)
        return error;
    // Through a temporary file, so that a crash never leaves half a cache.
    QSaveFile file(path);
    // The steps depend on their order: open, write in full, then commit, which puts the new file
    // in place. If one fails, the rest are skipped and the former file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fileError(512, file.errorString(), path);
    return {};
}
} // namespace

void HVCache::writeToFile(const QString &path) const
{
    // Writes on the calling thread and passes no error on.
    writeData(path, asDictionary());
}

void HVCache::writeToFile(const QString &path, std::shared_ptr<TBDispatchQueue> completionQueue, ErrorBlock block) const
{
    if (!HVEnsureNotNil(path))
        return;
    HVEnsureText(!block || completionQueue, "completionHandler == ((void *)0) || completionDispatchQueue");
    // The snapshot is taken on the calling thread, so later changes do not reach this file. The
    // block holds only the snapshot, and the cache may be destroyed before the write runs.
    const QVariantMap dictionary = asDictionary();
    dispatchQueue()->asynchronouslyDispatchBlock([path, dictionary, completionQueue, block] {
        const platform::Error error = writeData(path, dictionary);
        // Without a queue the file is still written, but the block is not called.
        if (block && completionQueue)
            completionQueue->dynamicallyDispatchBlock([block, error] { block(error); });
    });
}

void HVCache::synchronize(ErrorBlock block)
{
    const QString path = filePath();
    if (!HVEnsureText(!path.isNull(), "self.filePath"))
        return;
    // State 0 loads and state 1 writes. Wait for the first call's block before calling again: a
    // write takes its snapshot at once and would miss entries still being loaded. The first call
    // needs a block, since the loading form refuses an empty one.
    switch (_serializationState) {
    case 0:
        _serializationState = 1;
        insertContentsOfFile(path, std::move(block));
        break;
    case 1:
        writeToFile(path, dispatchQueue(), std::move(block));
        break;
    default:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(%1):%2").arg(QStringLiteral("_serializationState")).arg(_serializationState));
        break;
    }
}
