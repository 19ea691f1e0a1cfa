/*
 * Tests a keyed cache: its count limit, observing and equality, copying, and reading and writing
 * JSON files. Reports and completion callbacks arrive later from a dispatch queue, so the tests
 * run the main loop until a flag or count changes, or for a fixed time where nothing should
 * arrive. Those callbacks refer to local variables, so a test has to wait for them before it ends.
 * Files live in a temporary folder that goes away with the test.
 */
#include "HVCache.h"
#include "HVCacheDelegate.h"

#include "TBDispatchQueue.h"
#include "TBDispatchMainQueue.h"

#include "Platform/Foundation/KeyValueObserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

namespace {

// The list has no lock. That works because reports arrive on the main thread, which the callback
// itself checks, and the tests read the list there too.
class LimitDelegate : public HVCacheDelegate
{
public:
    void cacheDidReachLimit(HVCache *, quint64 count) override
    {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.append(count);
    }
    QList<quint64> reports;
};

// copy() has to yield the same class as its source, and this override supplies the empty SubCache
// for it.
class SubCache : public HVCache
{
protected:
    std::shared_ptr<HVCache> makeEmptyCopy() const override { return std::make_shared<SubCache>(); }
};

// Counts announcements and ignores what changed.
class ChangeCounter : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        ++changes;
    }
    int changes = 0;
};

// With -e the exit code of jq follows the result: 0 if the file holds an object, 1 if it holds
// some other value. The result -1 means that jq did not start or did not finish within 30 seconds.
int jqAcceptsObject(const QString &path)
{
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type==\"object\""), path});
    if (!jq.waitForFinished(30000))
        return -1;
    return jq.exitCode();
}

TEST(HVCache, LimitIsReportedOnTheMainThreadOncePerStoreAboveIt)
{
    auto delegate = std::make_shared<LimitDelegate>();
    auto cache = std::make_shared<HVCache>(delegate, 3);
    // Three entries reach the limit of 3 without passing it, so no report is due.
    for (int i = 0; i < 3; ++i)
        cache->setObject(i, QStringLiteral("k%1").arg(i));
    // The absence of a report cannot be waited for, so the loop gets a fixed time in which a wrong
    // one could arrive.
    moraveltest::runMainLoopFor(50);
    EXPECT_TRUE(delegate->reports.isEmpty());
    // These stores raise the count to 4 and then 5, one report each. The main loop does not run in
    // between, so both reports find 5. Had it run, the first could have read 4.
    cache->setObject(4, QStringLiteral("k4"));
    cache->setObject(5, QStringLiteral("k5"));
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->reports.size() == 2; }));
    EXPECT_EQ(delegate->reports, (QList<quint64>{5, 5})) << "each report reads the count when it runs";

    // Shares the delegate from above, so a report from this cache would raise the same count.
    // Three entries do exceed its limit of 1.
    auto quiet = std::make_shared<HVCache>(delegate, 1);
    quiet->addEntriesFromDictionary({{"a", 1}, {"b", 2}, {"c", 3}});
    auto noDelegate = std::make_shared<HVCache>(nullptr, 1);
    noDelegate->setObject(1, QStringLiteral("a"));
    noDelegate->setObject(2, QStringLiteral("b"));
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(delegate->reports.size(), 2) << "bulk adds and caches without delegate report nothing";
}

TEST(HVCache, EntriesKeyValueCodingAndEquality)
{
    auto cache = HVCache::cache();
    ChangeCounter counter;
    cache->addObserver(&counter, QStringLiteral("name"));
    cache->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
    EXPECT_EQ(cache->valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("x")));
    // An invalid variant plays the part of nil and removes the entry. Together with the store
    // before it, that makes two announcements.
    cache->setValueForKey(QVariant(), QStringLiteral("name"));
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(counter.changes, 2) << "removing through nil is announced too";
    // The observer is a local object known to the cache by its address, so it is taken off before
    // it goes out of scope.
    cache->removeObserver(&counter, QStringLiteral("name"));

    // The value comes first and the key second. The entry is stored under the integer 7 and found
    // under the double 7.0.
    cache->setObject(1, 7);
    EXPECT_EQ(cache->objectForKey(7.0), QVariant(1)) << "number keys compare by value";
    cache->removeAllObjects();
    // Clearing a cache that is already empty is allowed and changes nothing.
    cache->removeAllObjects();
    EXPECT_EQ(cache->count(), 0u);

    auto a = HVCache::cache();
    auto b = HVCache::cache();
    a->insertDictionary({{"x", 1}, {"y", QStringLiteral("two")}});
    b->insertDictionary({{"x", 1}, {"y", QStringLiteral("two")}});
    EXPECT_TRUE(a->isEqual(b.get()));
    // Replaces "two" under the key y, so the key sets still match and only a value differs.
    b->setObject(3, QStringLiteral("y"));
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
}

TEST(HVCache, CopiesKeepTheirClassAndLimit)
{
    auto sub = std::make_shared<SubCache>();
    sub->setCountLimit(9);
    sub->setObject(QStringLiteral("v"), QStringLiteral("k"));
    const auto copy = sub->copy();
    EXPECT_NE(std::dynamic_pointer_cast<SubCache>(copy), nullptr);
    EXPECT_EQ(copy->countLimit(), 9u);
    EXPECT_TRUE(copy->isEqual(sub.get()));
    // The copy counted as equal just above, so the queue plays no part in equality.
    EXPECT_NE(copy->dispatchQueue(), sub->dispatchQueue()) << "a queue of its own";
}

TEST(HVCache, WritesNestedJsonObjectsAndReadsThemBackAsDictionaries)
{
    QTemporaryDir folder;
    auto inner = HVCache::cache();
    inner->setObject(QStringLiteral("tile"), QStringLiteral("image"));
    inner->setObject(12, QStringLiteral("zoom"));
    auto outer = HVCache::cache();
    // The inner cache is stored as an object in a variant. JSON keeps no class, so after reading,
    // the same entry is a plain map and not a cache.
    outer->setObject(platform::toVariant(inner), QStringLiteral("layer"));

    const QString path = folder.filePath(QStringLiteral("cache.json"));
    outer->writeToFile(path);
    EXPECT_EQ(jqAcceptsObject(path), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\n    ")) << "pretty-printed";

    platform::Error error;
    const auto read = SubCache::instanceWithContentsOfFile<SubCache>(path, &error);
    EXPECT_FALSE(error);
    const QVariant layer = read->objectForKey(QStringLiteral("layer"));
    EXPECT_EQ(layer.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(layer.toMap().value(QStringLiteral("zoom")).toInt(), 12);

    // The first text is valid JSON but has an array at the top; the second is cut off. Both must
    // set the error and still return an empty instance, not null, because the count is read from
    // it.
    for (const QByteArray &bad : {QByteArray("[1, 2]"), QByteArray("{\"a\": ")}) {
        QFile broken(folder.filePath(QStringLiteral("bad.json")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(bad);
        // Closing flushes the text to disk before the cache opens the file by name.
        broken.close();
        platform::Error readError;
        const auto empty = HVCache::instanceWithContentsOfFile(broken.fileName(), &readError);
        EXPECT_TRUE(readError) << bad.constData();
        EXPECT_EQ(empty->count(), 0u);
    }
    // A file that does not exist is reported as an error, just like an unreadable one.
    platform::Error missing;
    HVCache::instanceWithContentsOfFile(folder.filePath(QStringLiteral("none.json")), &missing);
    EXPECT_TRUE(missing);
}

// The first synchronize brings the file's entry into the empty cache. The second writes that entry
// together with a newer one, so the file ends up with both.
TEST(HVCache, SynchronizeReadsFirstThenWritesOnItsQueue)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sync.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"stored\": \"yes\"}");
    file.close();

    auto cache = HVCache::cache();
    cache->setFilePath(path);
    // Atomic because the second callback runs on the cache's own queue while the main thread polls
    // the value.
    std::atomic<int> done{0};
    cache->synchronize([&](const platform::Error &error) {
        EXPECT_FALSE(error);
        ++done;
    });
    // The first round must be over before the cache is changed, or the new entry could mix with
    // the reading.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done == 1; }));
    EXPECT_EQ(cache->objectForKey(QStringLiteral("stored")), QVariant(QStringLiteral("yes")));

    cache->setObject(QStringLiteral("later"), QStringLiteral("added"));
    cache->synchronize([&](const platform::Error &error) {
        EXPECT_FALSE(error);
        EXPECT_TRUE(cache->dispatchQueue()->isCurrentDispatchQueue());
        ++done;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done == 2; }));
    EXPECT_EQ(jqAcceptsObject(path), 0);
    platform::Error error;
    // A fresh instance sees only what is on disk: "stored" from the original file and "added" from
    // the cache.
    EXPECT_EQ(HVCache::instanceWithContentsOfFile(path, &error)->count(), 2u);
}

TEST(HVCache, AsynchronousInstanceAndFailedWrite)
{
    QTemporaryDir folder;
    auto cache = HVCache::cache();
    cache->setObject(1.5, QStringLiteral("x"));
    const QString path = folder.filePath(QStringLiteral("a.json"));
    // Starts out as an error, so the check after the write passes only if the callback really
    // delivered an empty one.
    platform::Error writeError(QStringLiteral("unset"), 1);
    bool written = false;
    // The callback is sent to the main queue, the same thread that polls the flag, so a plain bool
    // is enough here.
    cache->writeToFile(path, TBDispatchQueue::mainQueue(), [&](const platform::Error &error) {
        writeError = error;
        written = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return written; }));
    EXPECT_FALSE(writeError);

    std::shared_ptr<HVCache> loaded;
    HVCache::instanceWithContentsOfFile(path, TBDispatchQueue::mainQueue(),
                                        [&](const std::shared_ptr<HVCache> &instance, const platform::Error &) {
                                            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                                            loaded = instance;
                                        });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return loaded != nullptr; }));
    EXPECT_EQ(loaded->objectForKey(QStringLiteral("x")), QVariant(1.5));

    // Without this reset the wait below would end at once on the flag from the first write.
    written = false;
    // The folders in this path do not exist. Writing does not create them and hands an error to
    // the callback.
    cache->writeToFile(folder.filePath(QStringLiteral("missing/folder/a.json")), TBDispatchQueue::mainQueue(),
                       [&](const platform::Error &error) {
                           writeError = error;
                           written = true;
                       });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return written; }));
    EXPECT_TRUE(writeError);
}

// A nested cache is indented one tab deeper than its holder: its own line has one tab, its entries
// have two, and its closing brace has one again.
TEST(HVCache, DescriptionNamesNestedCachesIndented)
{
    auto inner = HVCache::cache();
    inner->setObject(QStringLiteral("b"), QStringLiteral("a"));
    auto outer = HVCache::cache();
    outer->setObject(platform::toVariant(inner), QStringLiteral("inner"));
    const QString text = outer->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<HVCache 0x"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\tinner = <HVCache 0x"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\t\ta = b\n\t}"))) << qPrintable(text);
    // Disposing empties the cache, and its count can still be asked for afterwards.
    outer->dispose();
    EXPECT_TRUE(outer->isDisposed());
    EXPECT_EQ(outer->count(), 0u);
}

} // namespace
