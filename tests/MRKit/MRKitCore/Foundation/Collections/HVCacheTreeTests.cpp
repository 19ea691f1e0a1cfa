/*
 * Tests a tree that stores values under paths, given as a list of keys or as a string split at
 * slashes. Its levels are HVCache nodes, and one level can hold a value of its own as well as
 * deeper levels. The count covers values and not levels. Levels appear as a value needs them and
 * go when removing a value leaves them empty, except the root, which stays once it has been made.
 */
#include "HVCache.h"
#include "HVCacheTree.h"
#include "HVCacheTreeDelegate.h"

#include <thread>
#include <vector>

namespace {

// The second path is the parent of the first, so the tests can treat a level and its child
// separately.
const QVariantList pq{QStringLiteral("p"), QStringLiteral("q")};
const QVariantList p{QStringLiteral("p")};

TEST(HVCacheTree, StoresAtPathsCreatingAndPruningLevels)
{
    auto tree = HVCacheTree::cacheTree();
    EXPECT_FALSE(tree->objectForPath(pq).isValid());
    EXPECT_EQ(tree->nodeForPath({}), nullptr) << "no root before the first value";

    tree->setObject(1, pq);
    EXPECT_EQ(tree->count(), 1u);
    // Storing at p/q made the level p on the way. The level has a node but no value of its own.
    EXPECT_FALSE(tree->objectForPath(p).isValid());
    ASSERT_NE(tree->nodeForPath(p), nullptr);
    EXPECT_EQ(tree->objectForPath(pq), QVariant(1));
    tree->setObject(2, pq);
    EXPECT_EQ(tree->count(), 1u) << "replacing keeps the count";
    EXPECT_EQ(tree->objectForStringPath(QStringLiteral("p/q")), QVariant(2));

    // Gives p its own value, so removing p/q takes away only the lower level. Once this value goes
    // too, nothing holds p and it is pruned.
    tree->setObject(3, p);
    tree->removeObjectForPath(pq);
    EXPECT_EQ(tree->count(), 1u);
    EXPECT_EQ(tree->nodeForPath(pq), nullptr);
    EXPECT_NE(tree->nodeForPath(p), nullptr) << "a level with a value stays";
    tree->removeObjectForPath(p);
    EXPECT_EQ(tree->count(), 0u);
    EXPECT_EQ(tree->nodeForPath(p), nullptr);
    ASSERT_NE(tree->nodeForPath({}), nullptr) << "the root stays, empty";
    EXPECT_EQ(tree->nodeForPath({})->count(), 0u);
}

TEST(HVCacheTree, StringPathsAndSubscripts)
{
    const struct
    {
        const char *string;
        QVariantList path;
    } cases[] = {
        {"a/b", {"a", "b"}},
        {"", {""}},
        {"a//b", {"a", "", "b"}},
        {"/a/", {"", "a", ""}},
    };
    // No key is dropped in splitting: "/a/" becomes three keys, with an empty one on either side
    // of "a". Only a path without any keys names the root.
    for (const auto &c : cases)
        EXPECT_EQ(HVCacheTree::pathForStringPath(QString::fromLatin1(c.string)), c.path) << c.string;

    HVCacheTree tree;
    // An invalid value means removal. Nothing is stored at the path yet, and the call must pass
    // without creating a count.
    tree.setObjectForKeyedSubscript(QVariant(), QStringLiteral("x/y"));
    EXPECT_EQ(tree.count(), 0u);
    tree.setObjectForKeyedSubscript(QStringLiteral("v"), QStringLiteral("x/y"));
    EXPECT_EQ(tree.objectForKeyedSubscript(QStringLiteral("x/y")), QVariant(QStringLiteral("v")));
    tree.setObjectForKeyedSubscript(QVariant(), QStringLiteral("x/y"));
    EXPECT_EQ(tree.count(), 0u);

    // Removing the node x/y takes its own value and the one below it at x/y/z, so the count falls
    // from 2 to 0 in one call.
    tree.setObject(1, QStringLiteral("x/y"));
    tree.setObject(2, QStringLiteral("x/y/z"));
    tree.removeNodeForStringPath(QStringLiteral("x/y"));
    EXPECT_EQ(tree.count(), 0u);
    ASSERT_NE(tree.nodeForStringPath(QStringLiteral("x/y")), nullptr) << "a deeper node stays in its parent, empty";
    // A node directly below the root disappears completely, unlike the deeper one above.
    tree.setObject(3, QStringLiteral("w"));
    tree.removeNodeForStringPath(QStringLiteral("w"));
    EXPECT_EQ(tree.nodeForStringPath(QStringLiteral("w")), nullptr);
}

TEST(HVCacheTree, EnumeratesDepthFirstStopsAndMerges)
{
    auto tree = HVCacheTree::cacheTree();
    tree->setObject(QStringLiteral("top"), p);
    tree->setObject(QStringLiteral("below"), pq);
    QList<QPair<QVariantList, QVariant>> visited;
    tree->enumerateUsingBlock([&](const QVariantList &path, const QVariant &value, bool *) { visited.append({path, value}); });
    ASSERT_EQ(visited.size(), 2);
    EXPECT_EQ(visited[0].first, p) << "a node's value before its children";
    EXPECT_EQ(visited[1].first, pq);

    int calls = 0;
    // The flag is looked at after each value, so the walk ends after the first call although a
    // child is still to come.
    tree->enumerateUsingBlock([&](const QVariantList &, const QVariant &, bool *stop) {
        ++calls;
        *stop = true;
    });
    EXPECT_EQ(calls, 1);

    // The receiving tree has no root yet, so merging has to create the levels as well as copy the
    // values.
    auto merged = HVCacheTree::cacheTree();
    merged->mergeTree(*tree);
    EXPECT_EQ(merged->count(), 2u);
    EXPECT_EQ(merged->objectForPath(pq), QVariant(QStringLiteral("below")));
    EXPECT_EQ(merged->objectForPath(p), QVariant(QStringLiteral("top")));

    merged->removeAllObjects();
    EXPECT_EQ(merged->count(), 0u);
    EXPECT_EQ(merged->nodeForPath({})->count(), 0u);

    auto empty = HVCacheTree::cacheTree();
    // The tree has never held a value, so the node is not taken in.
    empty->setNode(HVCache::cache(), QStringLiteral("n"));
    EXPECT_EQ(empty->nodeForPath({}), nullptr) << "setNode needs a root";
}

// Both paths begin with "a", which gets a single line. With the heading and one line each for b
// and c that makes four. A list value is written with commas, so 2 and 3 become "2, 3".
TEST(HVCacheTree, DescriptionListsSharedPrefixesOnce)
{
    // The tree's own text shows the plain key "a", while the text of a node asks this delegate and
    // shows "key a".
    class Names : public HVCacheTreeDelegate
    {
    public:
        QString descriptionForKey(const QVariant &key) override { return QStringLiteral("key ") + key.toString(); }
        QString descriptionForValue(const QVariant &) override { return {}; }
    };
    auto tree = std::make_shared<HVCacheTree>(std::make_shared<Names>(), 0);
    tree->setObject(1, QVariantList{"a", "b"});
    tree->setObject(QVariantList{2, 3}, QVariantList{"a", "c"});
    const QStringList lines = tree->description().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << qPrintable(tree->description());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<HVCacheTree 0x")));
    EXPECT_EQ(lines[1], QStringLiteral("a"));
    EXPECT_TRUE(lines.contains(QStringLiteral("    b: 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    c: 2, 3")));
    EXPECT_TRUE(tree->nodeForPath({})->description().contains(QStringLiteral("key a"))) << "levels name keys through the delegate";
}

// Four threads store 250 values each under a first key of their own, so the 1000 paths are all
// different. They still share the root and the count, where a lost update would show as a smaller
// total.
TEST(HVCacheTree, ConcurrentInsertsCountEveryValue)
{
    auto tree = HVCacheTree::cacheTree();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                tree->setObject(i, QVariantList{t, i});
        });
    }
    // Joining comes before the count is read, so no thread is still storing.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(tree->count(), 1000u);
}

} // namespace
