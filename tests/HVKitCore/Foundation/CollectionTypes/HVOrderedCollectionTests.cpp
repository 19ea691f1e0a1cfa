/*
 * Checks an ordered collection without duplicates and the change callback it calls. Each case
 * starts from a and b, makes one change, and compares the resulting order and the added and
 * removed sets held by a Recorder. The callback gets the difference between old and new content,
 * not the arguments of the call.
 */
#include "HVOrderedCollection.h"

#include <gtest/gtest.h>

namespace {

using Collection = HVOrderedCollection<QString>;
using Set = Collection::Set;

struct Recorder
{
    int calls = 0;
    Set added, removed;
    void attach(Collection &collection)
    {
        // The block keeps a pointer to this recorder, so the recorder must outlive any change made
        // to the collection.
        collection.setCallbackForChangeBlock([this](Collection &, const Set &a, const Set &r) {
            ++calls;
            added = a;
            removed = r;
        });
    }
};

TEST(HVOrderedCollection, ChangesReportAddedAndRemoved)
{
    struct Case
    {
        const char *name;
        std::function<void(Collection &)> change;
        QList<QString> content;
        Set added, removed;
        int calls;
    };
    // Adding a held object still calls back, with two empty sets, while removing objects that are
    // not held does not call at all. Setting c, a, c keeps the first c only and reports just c as
    // added and b as removed.
    const Case cases[] = {
        {"setObject held", [](Collection &c) { c.setObject("b"); }, {"b"}, {}, {"a"}, 1},
        {"setObject new", [](Collection &c) { c.setObject("c"); }, {"c"}, {"c"}, {"a", "b"}, 1},
        {"setObject nil", [](Collection &c) { c.setObject(QString()); }, {}, {}, {"a", "b"}, 1},
        {"setObjects empty", [](Collection &c) { c.setObjects({}); }, {}, {}, {"a", "b"}, 1},
        {"setObjects order", [](Collection &c) { c.setObjects({"c", "a", "c"}); }, {"c", "a"}, {"c"}, {"b"}, 1},
        {"addObject held", [](Collection &c) { c.addObject("a"); }, {"a", "b"}, {}, {}, 1},
        {"removeObject", [](Collection &c) { c.removeObject("a"); }, {"b"}, {}, {"a"}, 1},
        {"minusObjects none held", [](Collection &c) { c.minusObjects({"x"}); }, {"a", "b"}, {}, {}, 0},
        {"removeObjects", [](Collection &c) { c.removeObjects({"b", "x"}); }, {"a"}, {}, {"b"}, 1},
        {"minusOrderedSet empty", [](Collection &c) { c.minusOrderedSet({}); }, {"a", "b"}, {}, {}, 0},
        {"addObjects", [](Collection &c) { c.addObjects({"b", "c"}); }, {"a", "b", "c"}, {"c"}, {}, 1},
        {"removeAllObjects", [](Collection &c) { c.removeAllObjects(); }, {}, {}, {"a", "b"}, 1},
    };
    for (const Case &c : cases) {
        Collection collection;
        collection.setObjects({"a", "b"});
        Recorder recorder;
        // Attached after the filling, so only the change under test is counted.
        recorder.attach(collection);
        c.change(collection);
        EXPECT_EQ(collection.array(), c.content) << c.name;
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
        if (c.calls) {
            EXPECT_EQ(recorder.added, c.added) << c.name;
            EXPECT_EQ(recorder.removed, c.removed) << c.name;
        }
    }
}

TEST(HVOrderedCollection, SetCollectionKeepsPlacesAndMigrates)
{
    Collection target, source;
    target.setObjects({"a", "b"});
    source.setObjects({"c", "a"});
    Recorder recorder;
    recorder.attach(target);
    target.setCollection(source);
    // The kept a stays in front although the source lists c first; c is appended.
    EXPECT_EQ(target.array(), (QList<QString>{"a", "c"}));
    EXPECT_EQ(recorder.added, Set{"c"});
    EXPECT_EQ(recorder.removed, Set{"b"});

    Collection other;
    target.migrateTo(other);
    EXPECT_EQ(other.array(), (QList<QString>{"a", "c"}));
    EXPECT_EQ(target.count(), 0u);

    EXPECT_TRUE(other.description().endsWith(QStringLiteral("(\"a\", \"c\")"))) << other.description().toStdString();
    other.dispose();
    // Adding after dispose has no effect.
    other.addObject("z");
    EXPECT_EQ(other.count(), 0u);
}

} // namespace
