#pragma once

#include "HVDisposing.h"
#include "HVKeyHashing.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

class HVCacheDelegate;
class TBDispatchQueue;

// A lockable key-value store: a dictionary behind a recursive lock, with an optional entry limit
// that is reported to the delegate on the main thread (the cache never evicts by itself), a
// dictionary form for nesting caches, and a JSON file form read and written on a private serial
// queue. Keys and values are never nil; keys are compared as the kit's collections compare
// values (numbers by value, objects by isEqual). A nested cache is a value holding the cache
// object (platform::toVariant).
//
// The file is one pretty-printed UTF-8 JSON object: string keys, JSON values or caches of them.
// Nested objects come back from a file as dictionary values, not caches.
class HVCache : public platform::Object, public HVDisposing
{
public:
    using Block = std::function<void()>;
    // A null error stands for success.
    using ErrorBlock = std::function<void(const platform::Error &error)>;
    using InstanceBlock = std::function<void(const std::shared_ptr<HVCache> &cache, const platform::Error &error)>;
    using Entries = std::unordered_map<QVariant, QVariant, HVKeyHash<QVariant>, HVKeyEqual<QVariant>>;

    // A new plain cache with its own private queue "HVCache.private".
    static std::shared_ptr<HVCache> cache();
    HVCache();
    explicit HVCache(std::shared_ptr<TBDispatchQueue> dispatchQueue);
    HVCache(std::shared_ptr<HVCacheDelegate> delegate, quint64 countLimit);
    ~HVCache() override;

    // A new cache of the receiver's kind with its limit and every entry (values shared).
    std::shared_ptr<HVCache> copy() const;

    // ---- Entries ----
    QVariant objectForKey(const QVariant &key) const;
    void setObject(const QVariant &object, const QVariant &key);
    // Does not check the limit.
    void addEntriesFromDictionary(const QVariantMap &dictionary);
    void removeObjectForKey(const QVariant &key);
    void removeAllObjects();
    quint64 count() const;
    QVariantList allObjects() const;
    QVariantList allKeys() const;
    QVariantList allValues() const { return allObjects(); }
    // Every pair through setValueForKey, so each is limit-checked and announced.
    void insertDictionary(const QVariantMap &dictionary);
    // The entries with text keys; nested caches in their dictionary form.
    QVariantMap asDictionary() const;
    bool isEqual(const platform::Object *other) const override;

    // ---- Key-value coding over the entries ----
    QVariant valueForKey(const QString &key) const override;
    // A nil value removes the key; the change is announced either way.
    void setValueForKey(const QVariant &value, const QString &key) override;

    // ---- Running ----
    void synchronized(const Block &block) const;
    void update(const Block &block);

    QString description() const override;
    QString descriptionLevel(unsigned level) const;
    QString descriptionForValue(const QVariant &value) const;

    // ---- Dispose ----
    void flush() override;
    void dispose() override;
    void disposeAllObjects();

    // ---- Properties ----
    std::shared_ptr<HVCacheDelegate> delegate() const;
    void setDelegate(std::shared_ptr<HVCacheDelegate> delegate);
    quint64 countLimit() const { return _countLimit; }
    void setCountLimit(quint64 limit) { _countLimit = limit; }
    QString filePath() const;
    void setFilePath(const QString &path);
    std::shared_ptr<TBDispatchQueue> dispatchQueue() const;
    void setDispatchQueue(std::shared_ptr<TBDispatchQueue> queue);
    bool synchonizedAccess() const { return _synchonizedAccess; }
    void setSynchonizedAccess(bool synchronized) { _synchonizedAccess = synchronized; }

    // ---- Files ----
    bool insertContentsOfFile(const QString &path, platform::Error *error);
    // On the private queue; the block runs there too.
    void insertContentsOfFile(const QString &path, ErrorBlock block);
    // A new cache of the class filled from the file; answered also when reading failed.
    template<typename T = HVCache>
    static std::shared_ptr<T> instanceWithContentsOfFile(const QString &path, platform::Error *error)
    {
        auto instance = std::make_shared<T>();
        fillFromFile(*instance, path, error);
        return instance;
    }
    template<typename T = HVCache>
    static void instanceWithContentsOfFile(const QString &path, std::shared_ptr<TBDispatchQueue> completionQueue,
                                           InstanceBlock block)
    {
        instanceWithContentsOfFileUsing([] { return std::static_pointer_cast<HVCache>(std::make_shared<T>()); }, path,
                                        std::move(completionQueue), std::move(block));
    }
    // Atomically; errors are dropped.
    void writeToFile(const QString &path) const;
    // The entries are taken now; serialising and writing run on the private queue.
    void writeToFile(const QString &path, std::shared_ptr<TBDispatchQueue> completionQueue, ErrorBlock block) const;
    // The first call reads filePath, every later call writes it.
    void synchronize(ErrorBlock block);

    // The text of a dictionary form as the file holds it.
    static QByteArray jsonData(const QVariantMap &dictionary, platform::Error *error);

protected:
    // Makes the kind of cache that copy() answers.
    virtual std::shared_ptr<HVCache> makeEmptyCopy() const;

private:
    static void fillFromFile(HVCache &cache, const QString &path, platform::Error *error);
    static void instanceWithContentsOfFileUsing(std::function<std::shared_ptr<HVCache>()> make, const QString &path,
                                                std::shared_ptr<TBDispatchQueue> completionQueue, InstanceBlock block);
    void checkLimits();
    void performEvictCachedObjects();
    std::shared_ptr<HVCache> selfCache() const;

    Entries _entries;
    quint64 _countLimit = 0;
    std::shared_ptr<HVCacheDelegate> _delegate;
    std::int32_t _serializationState = 0;
    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    bool _synchonizedAccess = true;
    QString _filePath;
    bool _duringUpdate = false;
    mutable std::recursive_mutex _lock;
    // Guards the atomic properties (delegate, queue, path).
    mutable std::mutex _propertyLock;
};
