/*
 * Checks a controller that holds model objects and calls one block when an observed key path of a
 * held object changes. The tests change ObservedItem objects and compare what was reported with an
 * expected list. Order matters: a key path has to be registered before an object is added for that
 * object to be watched.
 */
#include "HVObservingArrayController.h"
#include "Foundation/Foundation-Additions/ObserverTestModel.h"

#include <gtest/gtest.h>

#include <QStringList>

using observertest::ObservedItem;

namespace {

struct Reports
{
    QStringList lines;
    HVObservingArrayController::ObjectDidChangeBlock block()
    {
        // The block keeps a bare this, so the Reports object must stay where it is while the
        // controller may call the block. The unchecked cast holds because the tests using Reports
        // add nothing but ObservedItem objects.
        return [this](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &oldValue) {
            lines << std::static_pointer_cast<ObservedItem>(object)->title() + QLatin1Char('.') + keyPath
                         + QLatin1String(" was ") + oldValue.toString();
        };
    }
};

TEST(HVObservingArrayControllerTest, HoldsEachObjectOnceInTheOrderAdded)
{
    auto controller = std::make_shared<HVObservingArrayController>();
    EXPECT_FALSE(controller->arrangedObjects().has_value());
    auto a = ObservedItem::make(1, QStringLiteral("a"));
    auto b = ObservedItem::make(2, QStringLiteral("b"));
    // The second a is dropped, so the list is a, b rather than a, b, a.
    controller->setContent({a, b, a});
    ASSERT_TRUE(controller->arrangedObjects().has_value());
    EXPECT_EQ(*controller->arrangedObjects(), (platform::ObjectList{a, b}));
    EXPECT_TRUE(controller->containsObject(b));
    controller->removeObject(a);
    EXPECT_EQ(*controller->arrangedObjects(), (platform::ObjectList{b}));
    controller->setContent({a});
    EXPECT_EQ(*controller->arrangedObjects(), (platform::ObjectList{a}));
    controller->dispose();
    // After dispose the list is present but empty, unlike the absent list before any content was
    // set.
    EXPECT_TRUE(controller->arrangedObjects()->isEmpty());
}

TEST(HVObservingArrayControllerTest, ReportsChangesOfObservedKeyPaths)
{
    auto controller = std::make_shared<HVObservingArrayController>();
    Reports reports;
    controller->setObjectDidChangeBlock(reports.block());
    auto early = ObservedItem::make(1, QStringLiteral("early"));
    controller->addObject(early);
    controller->addObservedKeyPath(QStringLiteral("count"));
    // Registered twice, yet one change of the count must still give one line.
    controller->addObservedKeyPath(QStringLiteral("count"));
    auto item = ObservedItem::make(1, QStringLiteral("item"));
    controller->addObject(item);

    item->setCount(2);
    item->setWeight(3);
    // An object added before the key path was registered is not observed for it.
    early->setCount(5);
    EXPECT_EQ(reports.lines, (QStringList{"item.count was 1"}));

    reports.lines.clear();
    controller->suspend();
    item->setCount(3);
    controller->resume();
    EXPECT_TRUE(reports.lines.isEmpty()) << "changes while suspended are dropped, not queued";
    // The old value is 3, so the change made while suspended did reach the item and merely went
    // unreported.
    item->setCount(4);
    EXPECT_EQ(reports.lines, (QStringList{"item.count was 3"}));

    reports.lines.clear();
    controller->removeObject(item);
    item->setCount(5);
    EXPECT_TRUE(reports.lines.isEmpty());
    controller->dispose();
}

TEST(HVObservingArrayControllerTest, AChangeMadeWhileItIsReportedIsNotReportedAgain)
{
    auto controller = std::make_shared<HVObservingArrayController>();
    controller->addObservedKeyPath(QStringLiteral("count"));
    controller->addObservedKeyPath(QStringLiteral("title"));
    auto item = ObservedItem::make(1, QStringLiteral("item"));
    controller->addObject(item);
    QStringList reports;
    controller->setObjectDidChangeBlock([&](const platform::ObjectPtr &, const QString &keyPath, const QVariant &) {
        reports << keyPath;
        if (keyPath == QLatin1String("count") && item->count() < 10) {
            item->setCount(item->count() + 10); // the same pair: dropped
            item->setTitle(QStringLiteral("changed")); // another pair: reported
        }
    });
    // The count goes from 1 to 2 and is reported. Inside that report it becomes 12 without a
    // second report, while the title change gets its own.
    item->setCount(2);
    EXPECT_EQ(reports, (QStringList{"count", "title"}));
    EXPECT_EQ(item->count(), 12);
    reports.clear();
    // 13 is not below 10, so the block makes no further change and one report is left.
    item->setCount(13);
    EXPECT_EQ(reports, (QStringList{"count"})) << "the pair is reported again once its report ended";
    controller->dispose();
}

} // namespace
