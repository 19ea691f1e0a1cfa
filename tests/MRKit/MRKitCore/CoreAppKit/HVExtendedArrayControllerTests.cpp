/*
 * Checks which objects an array controller shows, in which order and when it rearranges them, by
 * comparing the titles of its arranged objects with expected lists. Content is built by models()
 * or mixedContent(), and titles() turns the result back into text. The table tests rearrange by
 * calling rearrangeObjects() themselves. The tests of the delayed rearrangement install a manual
 * clock, advance it and then run the main loop, so that a rearrangement that is due gets its
 * chance to happen.
 */
#include "HVExtendedArrayController.h"

#include "ArrayController+HVKitAdditions.h"
#include "BindingTestModel.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Null.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

using bindingtest::Model;

namespace HVExtendedArrayControllerTestsFile {

const QString FilterKeyPath = QStringLiteral("title");

// Counts its rearrangements into a counter that outlives it.
class CountingController : public HVExtendedArrayController
{
public:
    explicit CountingController(const platform::ObjectList &content, std::shared_ptr<int> count)
        : HVExtendedArrayController(content), rearrangements(std::move(count))
    {
    }
    void rearrangeObjects() override
    {
        // Scheduled rearrangements are counted as well as direct calls, because both arrive
        // through this virtual method.
        ++*rearrangements;
        HVExtendedArrayController::rearrangeObjects();
    }
    std::shared_ptr<int> rearrangements;
};

class Delegate : public HVExtendedArrayControllerDelegate
{
public:
    explicit Delegate(bool answers) : answers(answers) {}
    // The controller keeps the first answer it gets, so a later delegate that returns false here
    // can still be asked the question below.
    bool respondsToShouldDisplayObject() const override { return answers; }
    bool arrayControllerShouldDisplayObject(HVExtendedArrayController *, const platform::ObjectPtr &object) override
    {
        ++questions;
        // The cast is unchecked and holds because the content in these tests consists of Model
        // objects. With an empty hidden list the answer is yes for every object.
        return !hidden.contains(std::static_pointer_cast<Model>(object)->title().toString());
    }
    bool answers;
    QStringList hidden;
    int questions = 0;
};

// Makes one model per title in the given order. The variants are passed on unconverted, so that
// nil, null and numbers reach the filter as what they are.
platform::ObjectList models(const QVariantList &titles)
{
    platform::ObjectList list;
    for (const QVariant &title : titles)
        list << Model::withTitle(title);
    return list;
}

// The titles of arranged objects, with "<nil>", "<null>" and numbers spelled out.
QStringList titles(const platform::ObjectList &objects)
{
    QStringList result;
    for (const auto &object : objects) {
        const QVariant title = std::static_pointer_cast<Model>(object)->title();
        // Nil has to be tested before the text is taken: toString() of an invalid variant is an
        // empty string, which would look like an empty title.
        if (!title.isValid())
            result << QStringLiteral("<nil>");
        else if (platform::isNull(title))
            result << QStringLiteral("<null>");
        else
            result << title.toString();
    }
    return result;
}

// Everything the filter has to tell apart: real names, empty ones and values that are no text.
platform::ObjectList mixedContent()
{
    // Six objects, two of them with non-empty text. The tests below rely on both numbers, so a new
    // entry here changes their expectations too.
    return models({QStringLiteral("Alp"), QString(QLatin1String("")), QVariant(), platform::null(), 7,
                   QStringLiteral("Zug")});
}

} // namespace HVExtendedArrayControllerTestsFile

using namespace HVExtendedArrayControllerTestsFile;

TEST(HVExtendedArrayControllerTests, FilterTable)
{
    struct Case
    {
        const char *name;
        platform::ObjectList content;
        QString predicate;
        QStringList shown;
    };
    // The whole content in its original order, as no sort descriptor is set; the number 7 appears
    // as the text that titles() makes of it.
    const QStringList everything{QStringLiteral("Alp"), QString(), QStringLiteral("<nil>"), QStringLiteral("<null>"),
                                 QStringLiteral("7"), QStringLiteral("Zug")};
    const Case cases[] = {
        {"not Empty keeps non-empty texts only", mixedContent(), QStringLiteral("not Empty"), {"Alp", "Zug"}},
        {"no predicate shows everything", mixedContent(), QString(), everything},
        {"an empty predicate shows everything", mixedContent(), QString(QLatin1String("")), everything},
        {"another predicate text hides everything", mixedContent(), QStringLiteral("not empty"), {}},
        {"values that are no texts are hidden", models({1, 2.5, true, QStringList{"x"}}), QStringLiteral("not Empty"), {}},
    };
    for (const Case &c : cases) {
        auto controller = std::make_shared<HVExtendedArrayController>(c.content);
        controller->setFilterForKeyPath(FilterKeyPath, c.predicate);
        // Rearranging directly avoids the wait that a filter change starts, so this table needs no
        // manual clock.
        controller->rearrangeObjects();
        EXPECT_EQ(titles(controller->arrangedObjects()), c.shown) << c.name;
    }
}

// The wait counts from the first change and later changes do not extend it: with changes at 0 and
// 50 ms, nothing has happened at 95 ms and the one rearrangement comes by 105 ms.
TEST(HVExtendedArrayControllerTests, ChangesInABurstRearrangeOnceWithTheLastFilter)
{
    ManualClockScope manual;
    auto count = std::make_shared<int>(0);
    auto controller = std::make_shared<CountingController>(mixedContent(), count);

    controller->setFilterForKeyPath(FilterKeyPath, QStringLiteral("not Empty"));
    EXPECT_TRUE(controller->needsUpdateArrangedObjects());
    EXPECT_EQ(titles(controller->arrangedObjects()).size(), 6) << "nothing is rearranged at once";

    manual.clock->advance(0.05);
    moraveltest::runMainLoopFor(20);
    // The filter is cleared and set again during the wait, so the final state equals the first
    // one; the pending rearrangement still has to take place.
    controller->setFilterForKeyPath(FilterKeyPath, QString());
    controller->setFilterForKeyPath(FilterKeyPath, QStringLiteral("not Empty"));
    manual.clock->advance(0.045); // 95 ms after the first change
    // Without running the loop the count of 0 would prove little, since a rearrangement that came
    // too early would have had no chance to run.
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(*count, 0);

    manual.clock->advance(0.01); // 105 ms: the first change's wait is over
    // If the changes at 50 ms had restarted the wait, it would last until about 150 ms and the
    // count would not reach 1 here.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return *count == 1; }));
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList({"Alp", "Zug"}));
    EXPECT_FALSE(controller->needsUpdateArrangedObjects());
    // Goes well past 150 ms, where a second rearrangement left over from the later changes would
    // show up.
    manual.clock->advance(0.2);
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(*count, 1) << "the burst cost one rearrangement";

    // The same filter again schedules nothing.
    controller->setFilterForKeyPath(FilterKeyPath, QStringLiteral("not Empty"));
    EXPECT_FALSE(controller->needsUpdateArrangedObjects());

    // A change after that rearranges again.
    controller->setFilterForKeyPath(FilterKeyPath, QString());
    // The new change starts a wait of its own, and 110 ms are enough to end it.
    manual.clock->advance(0.11);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return *count == 2; }));
    EXPECT_EQ(titles(controller->arrangedObjects()).size(), 6);
}

TEST(HVExtendedArrayControllerTests, ControllerReleasedBeforeTheWaitEndsIsNotReached)
{
    ManualClockScope manual;
    // The test shares the counter with the controller, so it can still be read after the inner
    // block has dropped the last reference to the controller.
    auto count = std::make_shared<int>(0);
    {
        auto controller = std::make_shared<CountingController>(mixedContent(), count);
        controller->setFilterForKeyPath(FilterKeyPath, QStringLiteral("not Empty"));
    }
    // Half a second is far beyond the wait of about 100 ms, so a call still pending for the
    // released controller would come up in the loop run that follows.
    manual.clock->advance(0.5);
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(*count, 0);
}

TEST(HVExtendedArrayControllerTests, DelegateHidesWhatItDeclines)
{
    struct Case
    {
        const char *name;
        bool answers;
        QString predicate;
        QStringList shown;
    };
    // In the last case both reasons to hide add up: the delegate drops "Mid" and the predicate
    // drops the empty title, which leaves "Alp" and "Zug".
    const Case cases[] = {
        {"a delegate without the question hides nothing", false, QString(), {"Alp", "Mid", "Zug", ""}},
        {"a NO hides the object without a predicate", true, QString(), {"Alp", "Zug", ""}},
        {"a NO hides the object with a predicate", true, QStringLiteral("not Empty"), {"Alp", "Zug"}},
    };
    for (const Case &c : cases) {
        auto delegate = std::make_shared<Delegate>(c.answers);
        delegate->hidden = {QStringLiteral("Mid")};
        auto controller = std::make_shared<HVExtendedArrayController>(
            models({QStringLiteral("Alp"), QStringLiteral("Mid"), QStringLiteral("Zug"), QString(QLatin1String(""))}));
        // The local pointer has to stay in scope while the controller works, because the
        // controller does not keep its delegate alive.
        controller->setDelegate(delegate);
        controller->setFilterForKeyPath(FilterKeyPath, c.predicate);
        controller->rearrangeObjects();
        EXPECT_EQ(titles(controller->arrangedObjects()), c.shown) << c.name;
        EXPECT_EQ(controller->delegateRespondsTo_shouldDisplayObject(), c.answers) << c.name;
        // Hiding nothing is not enough here: the silent delegate must not even be asked. How often
        // an answering delegate is asked is left open.
        if (!c.answers) {
            EXPECT_EQ(delegate->questions, 0) << c.name;
        }
    }
}

TEST(HVExtendedArrayControllerTests, DelegateAnswerIsKeptForTheLifeOfTheController)
{
    auto controller = std::make_shared<HVExtendedArrayController>(models({QStringLiteral("Alp"), QStringLiteral("Zug")}));
    // Having no delegate is not remembered as a "no", which is why the first delegate set below
    // can still turn the answer to true.
    EXPECT_FALSE(controller->delegateRespondsTo_shouldDisplayObject()) << "no delegate, nothing cached";

    auto answering = std::make_shared<Delegate>(true);
    controller->setDelegate(answering);
    EXPECT_TRUE(controller->delegateRespondsTo_shouldDisplayObject());

    // Replaced by one without the question: the first answer still holds, and the new
    // delegate is asked (its default shows everything).
    auto silent = std::make_shared<Delegate>(false);
    silent->hidden = {QStringLiteral("Zug")};
    controller->setDelegate(silent);
    EXPECT_TRUE(controller->delegateRespondsTo_shouldDisplayObject());
    // The remembered answer makes the controller ask the silent delegate, whose hidden list then
    // removes "Zug" although it claims not to know the question.
    controller->rearrangeObjects();
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList({"Alp"}));

    // A delegate that has gone away answers NO for every object.
    silent.reset();
    controller->rearrangeObjects();
    EXPECT_TRUE(controller->arrangedObjects().isEmpty());
}

TEST(HVExtendedArrayControllerTests, DisposedControllerArrangesNothing)
{
    auto controller = std::make_shared<HVExtendedArrayController>(models({QStringLiteral("Alp")}));
    controller->dispose();
    // The list passed in is new and no filter is set, so the empty result comes from the disposal
    // and not from content that was lost.
    EXPECT_TRUE(controller->arrangeObjects(models({QStringLiteral("Zug")})).isEmpty());
}

TEST(HVExtendedArrayControllerTests, SortByKeyPathInEitherDirection)
{
    auto controller = std::make_shared<HVExtendedArrayController>(
        models({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    // Sorting takes effect at once, unlike a filter change: the new order is read right afterwards
    // without rearranging or waiting. False means descending.
    HVKitArrayControllerAdditions::setSortByKeyPath(controller.get(), FilterKeyPath, false);
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList({"c", "b", "a"}));
    ASSERT_EQ(controller->sortDescriptors().size(), 1);
    HVKitArrayControllerAdditions::setSortByKeyPath(controller.get(), FilterKeyPath, true);
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList({"a", "b", "c"}));
    EXPECT_EQ(controller->sortDescriptors().size(), 1) << "the descriptors are replaced, not added to";
}
