/*
 * Exercises ArrayController, which holds a content list, an arranged list derived from it by
 * filter and sort, and a selection kept as positions in the arranged list. The fixture builds five
 * fresh Runner objects for each test, which passes all or some of them to a controller, changes it
 * and compares the names found in its lists. The lists share the fixture's objects by pointer, so
 * a name set through the controller is also what the fixture's lookup finds afterwards. Runner is
 * registered by class name so that sort descriptors, predicates and key paths can reach its
 * properties by string.
 */
#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/SelectionMarkers.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace platform;

namespace {

// Model object of these tests. The name can be written after creation, while the rank is fixed by
// make(), so an arrangement by rank changes only when the controller is told to sort or filter.
class Runner : public Object
{
public:
    // The fields are private and have no constructor arguments, so this static member fills them
    // in after make_shared has built an empty object.
    static std::shared_ptr<Runner> make(const QString &name, int rank)
    {
        auto runner = std::make_shared<Runner>();
        runner->_name = name;
        runner->_rank = rank;
        return runner;
    }
    QString name() const { return _name; }
    // Plain assignment that announces nothing itself. The test of the selection therefore renames
    // runners through setValueForKey, which is what its observer hears.
    void setName(const QString &name) { _name = name; }
    int rank() const { return _rank; }

private:
    QString _name;
    int _rank = 0;
};

// A namespace-scope constant, so the registration has run before a test starts. The keys must
// match the strings used in sort descriptors, predicates and key paths below; rank has a getter
// and no setter.
const auto runnerClass = ClassRegistration<Runner>(QStringLiteral("ArrayControllerTestRunner"))
                             .property(QStringLiteral("name"), &Runner::name, &Runner::setName)
                             .property(QStringLiteral("rank"), &Runner::rank);

// Keeps the order of the list, so comparing the result checks arrangement as well as membership.
// The cast is unchecked: the list may hold nothing but non-null Runners.
QStringList names(const ObjectList &objects)
{
    QStringList result;
    for (const auto &object : objects)
        result << std::static_pointer_cast<Runner>(object)->name();
    return result;
}

class ArrayControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The ranks 1 to 5 each occur once and do not follow the names. Sorting by rank gives b,
        // d, a, e, c, which differs from the content order a, b, c, d, e and has no ties to
        // resolve.
        const std::pair<const char *, int> entries[] = {{"a", 3}, {"b", 1}, {"c", 5}, {"d", 2}, {"e", 4}};
        for (const auto &[name, rank] : entries)
            runners.append(Runner::make(QString::fromLatin1(name), rank));
    }
    // Looks up by the present name, not by the one given in SetUp: once a runner is renamed to "z"
    // it is found as "z". With equal names the first in fixture order wins, and no match gives a
    // null pointer.
    ObjectPtr runner(const char *name) const
    {
        for (const auto &object : runners)
            if (std::static_pointer_cast<Runner>(object)->name() == QLatin1String(name))
                return object;
        return {};
    }

    // In content order a to e. Holding the pointers here keeps the objects alive after a
    // controller has dropped them.
    ObjectList runners;
};

TEST_F(ArrayControllerTest, ArrangesByFilterAndSortAndKeepsTheSelectedObjects)
{
    auto controller = std::make_shared<ArrayController>();
    // Having no content is a state of its own, apart from having an empty list.
    EXPECT_FALSE(controller->content().has_value());
    controller->setContent(runners);
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"a", "b", "c", "d", "e"}));
    // An empty selection is avoided: a new content selects the first arranged object.
    EXPECT_EQ(controller->selectionIndexes(), (IndexList{0}));

    // In content order c and d are at 2 and 3. Sorting by rank moves them to 4 and 1, so the
    // indexes become {1, 4} and the selected objects read d, c: they follow the arranged order,
    // not the order in which they were passed.
    controller->setSelectedObjects({runner("c"), runner("d")});
    controller->setSortDescriptors({SortDescriptor(QStringLiteral("rank"))});
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"b", "d", "a", "e", "c"}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"d", "c"}));
    EXPECT_EQ(controller->selectionIndexes(), (IndexList{1, 4}));

    // Ranks 3, 4 and 5 pass, still in sorted order. Of the two selected objects d has rank 2 and
    // is filtered out, so it leaves the selection while c stays.
    controller->setFilterPredicate(Predicate::withFormat(QStringLiteral("rank >= 3")));
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"a", "e", "c"}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"c"}));

    // Nothing selected remains: the first arranged object is taken, unless empty selections are allowed.
    controller->setSelectedObjects({runner("a")});
    // Keeps b (1) and d (2) and hides the selected a (3). The selection would be empty, so b, now
    // first, is taken.
    controller->setFilterPredicate(Predicate::withFormat(QStringLiteral("rank < 3")));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"b"}));
    controller->setAvoidsEmptySelection(false);
    // Keeps e (4) and c (5) and hides the selected b. With the avoidance switched off, nothing
    // takes its place.
    controller->setFilterPredicate(Predicate::withFormat(QStringLiteral("rank > 3")));
    EXPECT_TRUE(controller->selectionIndexes().isEmpty());

    // Neither position exists among the two arranged objects, so what remains is the empty
    // selection that was already there, and the result false reports no change.
    EXPECT_FALSE(controller->setSelectionIndexes({7, -1})) << "positions outside the arranged objects are left out";
    // Positions may come unordered and repeated: {1, 0, 1} is stored as {0, 1}.
    EXPECT_TRUE(controller->setSelectionIndexes({1, 0, 1}));
    EXPECT_EQ(controller->selectionIndexes(), (IndexList{0, 1}));
}

TEST_F(ArrayControllerTest, ObserversHearEachChangedKeyOnceWithTheStateComplete)
{
    // Content a, b, c. The first object, a, is selected from the start, so selecting index 1 below
    // is a real change.
    auto controller = std::make_shared<ArrayController>(runners.mid(0, 3));
    QStringList heard;
    std::vector<std::unique_ptr<ObservationToken>> tokens;
    // The observers only append to one shared list, so the expected lists below check the order of
    // notification too: content, arrangedObjects, selectionIndexes, selectedObjects. A key whose
    // value did not change must be absent.
    for (const QString key : {"content", "arrangedObjects", "selectionIndexes", "selectedObjects"}) {
        tokens.push_back(controller->observe(key, KeyValueObservingOptionNew | KeyValueObservingOptionOld,
                                             [&heard, key, controller](Object *, const KeyValueChange &) {
                                                 // Every key already has its new value.
                                                 heard << key + QLatin1Char(':')
                                                              + names(controller->selectedObjects()).join(QLatin1Char(','));
                                             }));
    }

    // The arrangement is untouched, so its observer and the one for the content stay silent.
    controller->setSelectionIndexes({1});
    EXPECT_EQ(heard, (QStringList{"selectionIndexes:b", "selectedObjects:b"}));

    heard.clear();
    controller->setSortDescriptors({SortDescriptor(QStringLiteral("rank"), false)});
    // c a b: the selected object moved, so the indexes changed but not the selected objects.
    EXPECT_EQ(heard, (QStringList{"arrangedObjects:b", "selectionIndexes:b"}));

    heard.clear();
    // The new object becomes the selection in place of b, so all four keys change. By rank d (2)
    // belongs before b (1) in this descending order, yet it goes to the end.
    controller->addObject(runner("d"));
    EXPECT_EQ(heard, (QStringList{"content:d", "arrangedObjects:d", "selectionIndexes:d", "selectedObjects:d"}));
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"c", "a", "b", "d"})) << "added objects are not sorted in";

    heard.clear();
    // d was added at position 3 and is selected already.
    controller->setSelectionIndexes({3});
    EXPECT_TRUE(heard.isEmpty()) << "an unchanged selection tells nobody";

    heard.clear();
    controller->removeObject(runner("e"));
    EXPECT_TRUE(heard.isEmpty()) << "an object not in the content changes nothing";
}

TEST_F(ArrayControllerTest, InsertsAndRemovesAtArrangedPositions)
{
    auto controller = std::make_shared<ArrayController>(runners.mid(0, 2));
    // The position counts in the arranged list. There c lands between a and b, while in the
    // content it is appended after them.
    controller->insertObject(runner("c"), 1);
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(names(*controller->content()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"c"})) << "inserted objects are selected";

    controller->setSelectsInsertedObjects(false);
    // The positions are those the objects have once all are inserted: d at 0 gives d, a, c, b, and
    // e then fits at 4, the end. The selected c moves from 1 to 2.
    controller->insertObjects({runner("d"), runner("e")}, {0, 4});
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"d", "a", "c", "b", "e"}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"c"})) << "the selection moved with its object";

    // Both positions refer to the list before the call, so d and c go. If 2 were read after
    // removing position 0, b would be lost instead of c. The selected c is gone, so a, the new
    // first object, is selected.
    controller->removeObjectsAtArrangedObjectIndexes({0, 2});
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(names(*controller->content()), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"a"}));

    // Three objects remain, so 3 is one past the last that can be removed, and 5 lies beyond the
    // end for an insertion. The third call gives one object for two positions. The arguments must
    // be checked before anything is altered, which the comparison after these calls verifies.
    EXPECT_THROW(controller->removeObjectAtArrangedObjectIndex(3), Exception);
    EXPECT_THROW(controller->insertObject(runner("c"), 5), Exception);
    EXPECT_THROW(controller->insertObjects({runner("c")}, {0, 1}), Exception);
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"a", "b", "e"})) << "a failed call changes nothing";

    // Taking the content away also empties the arranged list and the selection, though empty
    // selections are still avoided: there is nothing left to select.
    controller->setContent(std::nullopt);
    EXPECT_FALSE(controller->content().has_value());
    EXPECT_TRUE(controller->arrangedObjects().isEmpty());
    EXPECT_TRUE(controller->selectionIndexes().isEmpty());
}

// Objects are added and removed in place; what a caller saw before must stay as it saw it, and
// the content version tells it whether the content is still the one it saw.
TEST_F(ArrayControllerTest, EditsInPlaceLeavingEarlierCopiesAndCountingContentChanges)
{
    auto controller = std::make_shared<ArrayController>(runners.mid(0, 3));
    // Versions are only compared for equality here; no order or step between them is relied on.
    const quint64 first = controller->contentVersion();
    // These two copies are taken before the edits. An edit in place that reached them through
    // shared storage would show as a fourth name below.
    const ObjectList seenContent = *controller->content();
    const ObjectList seenArranged = controller->arrangedObjects();
    QVariant oldContent;
    // Only the old value is asked for. It has to be the list before the edit, although the
    // controller changes its list in place.
    const auto token = controller->observe(QStringLiteral("content"), KeyValueObservingOptionOld,
                                           [&oldContent](Object *, const KeyValueChange &change) { oldContent = change.oldValue; });

    controller->addObject(runner("d"));
    EXPECT_EQ(names(seenContent), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(seenArranged), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(objectListFromVariant(oldContent)), (QStringList{"a", "b", "c"})) << "observers get the old list";
    const quint64 afterAdd = controller->contentVersion();
    EXPECT_NE(afterAdd, first);

    // Three calls that touch the selection, an absent object and the arrangement in turn. None
    // alters the content list, so a caller comparing versions must not be told to read it again.
    controller->setSelectionIndexes({0});
    controller->removeObject(runner("e"));
    controller->setSortDescriptors({SortDescriptor(QStringLiteral("rank"), true)});
    EXPECT_EQ(controller->contentVersion(), afterAdd) << "selection, arrangement and absent objects leave the content";

    // The content keeps its own order a, c, d, while the arranged list keeps the order by rank: d
    // (2), a (3), c (5).
    controller->removeObject(runner("b"));
    EXPECT_NE(controller->contentVersion(), afterAdd);
    EXPECT_EQ(names(*controller->content()), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(names(controller->arrangedObjects()), (QStringList{"d", "a", "c"}));
    // The two controllers have equal lists and no edits, and still differ. A version thus
    // identifies one content across controllers, not the number of changes made to one of them.
    EXPECT_NE(ArrayController(runners).contentVersion(), ArrayController(runners).contentVersion())
        << "no two contents share a version";

    // The lists handed in may be the controller's own.
    controller->addObjects(controller->arrangedObjects());
    // The arranged d, a, c is appended to a, c, d. Objects already present are added a second
    // time, and the list being read must not grow while it is copied.
    EXPECT_EQ(names(*controller->content()), (QStringList{"a", "c", "d", "d", "a", "c"}));
    // Each object is in the content twice by now, and the argument is the very list that shrinks.
    // Nothing may be left over or skipped.
    controller->removeObjects(*controller->content());
    EXPECT_TRUE(controller->content()->isEmpty());
    EXPECT_TRUE(controller->arrangedObjects().isEmpty());
    EXPECT_TRUE(controller->selectionIndexes().isEmpty());
}

TEST_F(ArrayControllerTest, AddsToAndTakesFromTheSelection)
{
    auto controller = std::make_shared<ArrayController>(runners);
    controller->setSelectedObjects({runner("b")});
    EXPECT_TRUE(controller->canRemove());

    // The result follows the arranged order a, b, d, not the order of the argument, and b stays
    // selected.
    EXPECT_TRUE(controller->addSelectedObjects({runner("d"), runner("a")}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"a", "b", "d"}));
    EXPECT_FALSE(controller->addSelectedObjects({runner("b")})) << "an object already selected changes nothing";
    EXPECT_FALSE(controller->addSelectedObjects({Runner::make(QStringLiteral("x"), 0)}))
        << "objects that are not arranged are left out";

    // c was not selected and is ignored. The result is true because b does leave.
    EXPECT_TRUE(controller->removeSelectedObjects({runner("b"), runner("c")}));
    EXPECT_EQ(names(controller->selectedObjects()), (QStringList{"a", "d"}));
    EXPECT_FALSE(controller->removeSelectedObjects({runner("e")}));

    // Avoiding an empty selection is still on, as this test never switches it off. It does not
    // hold back an explicit removal: no first object is selected in its place.
    EXPECT_TRUE(controller->removeSelectedObjects({runner("a"), runner("d")}));
    EXPECT_TRUE(controller->selectionIndexes().isEmpty()) << "taking out every object empties the selection";
    EXPECT_FALSE(controller->canRemove());
}

TEST_F(ArrayControllerTest, KeyValueCodingReachesContentAndSelection)
{
    auto controller = std::make_shared<ArrayController>();
    // Lists travel as QVariant through key-value coding, so the controller has to unwrap an
    // ObjectList here and an IndexList on the next line.
    controller->setValueForKey(QVariant::fromValue(runners), QStringLiteral("content"));
    // Must follow the content: index 2 exists only once there are arranged objects, and positions
    // outside them are left out.
    controller->setValueForKey(QVariant::fromValue(IndexList{2}), QStringLiteral("selectionIndexes"));
    EXPECT_EQ(names(objectListFromVariant(controller->valueForKey(QStringLiteral("selectedObjects")))),
              (QStringList{"c"}));
    // The @count operator answers for the list as a whole instead of reading a key from its
    // elements.
    EXPECT_EQ(controller->valueForKeyPath(QStringLiteral("arrangedObjects.@count")).toInt(), 5);
    // An invalid QVariant is the key-value form of no content, and it reads back as invalid rather
    // than as an empty list.
    controller->setValueForKey(QVariant(), QStringLiteral("content"));
    EXPECT_FALSE(controller->valueForKey(QStringLiteral("content")).isValid());
}

TEST_F(ArrayControllerTest, TheSelectionStandsForAllSelectedObjects)
{
    auto controller = std::make_shared<ArrayController>(runners.mid(0, 3));
    controller->setAvoidsEmptySelection(false);
    controller->setSelectionIndexes({});
    const QString path = QStringLiteral("selection.name");
    QStringList heard;
    // The observed path runs through the selection to the runners, so it must report both a change
    // of selection and a change of a selected runner's name.
    const auto token = controller->observe(path, KeyValueObservingOptionNew, [&heard](Object *, const KeyValueChange &change) {
        heard << change.newValue.toString();
    });
    EXPECT_EQ(controller->valueForKeyPath(path).toString(), NoSelectionMarker);

    // One selected object gives its own name, "b". Two with the different names "a" and "c" give
    // the marker, so two values are heard.
    controller->setSelectedObjects({runner("b")});
    controller->setSelectedObjects({runner("a"), runner("c")});
    EXPECT_EQ(heard, (QStringList{"b", MultipleValuesMarker}));
    // Runner has no such key, and the path yields a marker instead of failing.
    EXPECT_EQ(controller->valueForKeyPath(QStringLiteral("selection.missing")).toString(), NotApplicableMarker);

    // Setting through the selection sets every selected object, and a selected object's own
    // change is heard; an object no longer selected is not watched.
    heard.clear();
    // a and c are renamed one after the other. After the first the names are "z" and "c", heard as
    // the marker; after the second both are "z", heard as "z". Renaming b to "y" is not heard.
    // runner("z") then finds the former a, and its new name "x" beside "z" gives the marker again.
    controller->setValueForKeyPath(QStringLiteral("z"), path);
    EXPECT_EQ(names(controller->content().value()), (QStringList{"z", "b", "z"}));
    runner("b")->setValueForKey(QStringLiteral("y"), QStringLiteral("name"));
    runner("z")->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
    EXPECT_EQ(heard, (QStringList{MultipleValuesMarker, "z", MultipleValuesMarker}));
    // Reading the key twice must give equal values, so whoever holds the selection can compare it
    // with a later read.
    EXPECT_EQ(controller->valueForKey(QStringLiteral("selection")), controller->valueForKey(QStringLiteral("selection")));
}

TEST_F(ArrayControllerTest, AMarkerStandsForTheRestOfALongerKeyPath)
{
    // A form row bound to "selection.<key>.<key>" reads the marker, not an undefined key of it.
    auto controller = std::make_shared<ArrayController>(runners.mid(0, 3));
    controller->setAvoidsEmptySelection(false);
    controller->setSelectionIndexes({});
    // The walk along the path stops at the marker. Otherwise "length" would be asked of the marker
    // itself, which is a string.
    EXPECT_EQ(controller->valueForKeyPath(QStringLiteral("selection.name.length")).toString(), NoSelectionMarker);
    controller->setSelectedObjects({runner("a"), runner("c")});
    EXPECT_EQ(controller->valueForKeyPath(QStringLiteral("selection.name.length")).toString(), MultipleValuesMarker);
}

} // namespace
