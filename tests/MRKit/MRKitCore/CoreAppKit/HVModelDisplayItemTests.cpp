/*
 * Drives HVModelDisplayItem and checks how a changed value reaches the item's comment, its update
 * block and its view cell. CountingCell records each item it is handed, so the length of its list
 * is the number of updates. Misuse runs inside capturedReports, which hands back the report text,
 * and the item is then looked at to see that it carried on. The last test fills an item, disposes
 * it and reads everything back as empty.
 */
#include "OutputCapture.h"
#include "BindingTestModel.h"
#include "HVGridLayoutViewCell.h"
#include "HVModelDisplayItem.h"

#include "Platform/Foundation/Formatter.h"

#include <gtest/gtest.h>

#include <thread>

namespace modeldisplayitemtest {

using outputcapture::capturedReports;

// A cell that counts what its item tells it.
class CountingCell : public HVGridLayoutViewCell
{
public:
    CountingCell()
        : HVGridLayoutViewCell(QRectF(0, 0, 100, 20))
    {
    }
    // Keeps the item itself and not just a number, so a test can check how often the cell was told
    // and also by whom.
    void updateFromItem(const platform::ObjectPtr &item) override
    {
        items.append(item);
    }
    QList<platform::ObjectPtr> items;
};

// Accepts any text and leaves the error string alone; it serves only to give an item a formatter
// that is not null.
class PlainFormatter : public platform::Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) override { return value.toString(); }
    bool getObjectValue(QVariant *value, const QString &string, QString *) override
    {
        *value = string;
        return true;
    }
};

// Captions are indexed from 0 but the represented objects run from 1, so value 2 stands for
// "Gravel" and value 4 matches no child.
std::shared_ptr<HVModelDisplayItem> enumerationOfThree()
{
    auto item = HVModelDisplayItem::itemWithIdentifier("surface", HVModelDisplayEnumerationType);
    const QStringList captions{"Asphalt", "Gravel", "Trail"};
    for (int i = 0; i < 3; ++i) {
        auto child = HVModelDisplayItem::itemWithIdentifier(QStringLiteral("surface%1").arg(i + 1), HVModelDisplayLabelType);
        child->setCaption(captions.at(i));
        child->setRepresentedObject(i + 1);
        item->addChildNode(child);
    }
    return item;
}

// The tests live in the namespace too, so that unity builds keep their helpers apart.

TEST(HVModelDisplayItem, EnumerationTakesTheChosenChildsCaptionAndRunsNoBlock)
{
    auto item = enumerationOfThree();
    int blockRuns = 0;
    item->setUpdateForChangedValueBlock([&](HVValueController *, const QVariant &) { ++blockRuns; });
    CountingCell cell;
    item->setViewCell(&cell);
    EXPECT_EQ(item->viewCell(), &cell);

    item->setValue(2);
    EXPECT_EQ(item->comment(), "Gravel");
    // No child represents 4, so the comment stays at "Gravel" from the step before instead of
    // being emptied.
    item->setValue(4);
    EXPECT_EQ(item->comment(), "Gravel");
    item->setValue(3);
    EXPECT_EQ(item->comment(), "Trail");
    EXPECT_EQ(blockRuns, 0);
    // An assertion that leaves the test on failure, because first() must not be called on an empty
    // list. Three updates are as many as there are setValue calls.
    ASSERT_EQ(cell.items.size(), 3);
    EXPECT_EQ(cell.items.first(), item);
}

TEST(HVModelDisplayItem, OtherKindsRunTheBlockAndFollowTheBoundValue)
{
    auto model = bindingtest::Model::withTitle("Ridge");
    auto item = HVModelDisplayItem::itemWithIdentifier("name", HVModelDisplayLabelType);
    QVariantList seen;
    item->setUpdateForChangedValueBlock([&](HVValueController *, const QVariant &value) { seen.append(value); });
    CountingCell cell;
    item->setViewCell(&cell);
    item->bindValueToObject(model, "title");
    model->setTitle("Valley");
    EXPECT_EQ(item->value(), "Valley");
    EXPECT_TRUE(seen.contains("Valley"));
    // The number of runs is left open; what counts is that block and cell keep in step. If binding
    // and renaming each caused one run, both sizes would be 2.
    EXPECT_EQ(cell.items.size(), seen.size());
    EXPECT_TRUE(item->description().startsWith("identifier = name, value = ")) << item->description().toStdString();
    // Locals are destroyed in reverse order, so the cell and the list go before the item.
    // Unbinding and disposing here lets go of them while they still exist.
    item->unbindValue();
    item->dispose();
}

TEST(HVModelDisplayItem, MisuseIsReportedAndGoesOn)
{
    const QString badMaking = capturedReports([] {
        // Breaks two checks at once, a null identifier and type 0, and still gets an item back.
        // The "(0 != 0)" in the report shows the compared values.
        auto item = HVModelDisplayItem::itemWithIdentifier(QString(), HVModelDisplayInvalidType);
        EXPECT_EQ(item->type(), HVModelDisplayInvalidType);
    });
    EXPECT_TRUE(badMaking.contains("#ensure failed for identifier != nil")) << badMaking.toStdString();
    EXPECT_TRUE(badMaking.contains("type != HVModelDisplayInvalidType (0 != 0)")) << badMaking.toStdString();

    auto parent = HVModelDisplayItem::itemWithIdentifier("parent", HVModelDisplayEnumerationType);
    // Made without the factory, so no identifier or type was given. Adding it reports both, yet
    // the parent ends up with one child.
    auto nameless = std::make_shared<HVModelDisplayItem>();
    const QString badChild = capturedReports([&] { parent->addChildNode(nameless); });
    EXPECT_TRUE(badChild.contains("displayItem.type != HVModelDisplayInvalidType")) << badChild.toStdString();
    EXPECT_TRUE(badChild.contains("#ensure failed for displayItem.identifier != nil")) << badChild.toStdString();
    EXPECT_EQ(parent->childNodes().size(), 1);

    // Waking a formatted value without formatter and subtype reports both; with them, nothing.
    auto formatted = HVModelDisplayItem::itemWithIdentifier("pace", HVModelDisplayFormattedValueType);
    bool configured = false;
    const QString badWake = capturedReports([&] { formatted->configureForAwake([&] { configured = true; }); });
    EXPECT_TRUE(configured);
    EXPECT_TRUE(formatted->isAwake());
    EXPECT_TRUE(badWake.contains("#ensure failed for self.formatter != nil")) << badWake.toStdString();
    EXPECT_TRUE(badWake.contains("self.subtype > 0 (0 > 0)")) << badWake.toStdString();

    // Same kind of item, now with a formatter and a subtype of 2, which passes the "> 0" check. An
    // empty block is accepted too.
    auto good = HVModelDisplayItem::itemWithIdentifier("pace", HVModelDisplayFormattedValueType);
    good->setFormatter(std::make_shared<PlainFormatter>());
    good->setSubtype(2);
    const QString quiet = capturedReports([&] { good->configureForAwake({}); });
    EXPECT_FALSE(quiet.contains("#ensure failed")) << quiet.toStdString();

    // Told off the main thread (a thread of its own: a pool's task may be run by the waiting thread).
    auto label = HVModelDisplayItem::itemWithIdentifier("label", HVModelDisplayLabelType);
    // Joining inside the capture makes sure the report is written before the capture ends.
    const QString offMain = capturedReports([&] { std::thread([&] { label->updateForChangedValue(); }).join(); });
    EXPECT_TRUE(offMain.contains("#ensure failed for [NSThread isMainThread]")) << offMain.toStdString();
}

TEST(HVModelDisplayItem, DisposeDropsWhatItShowsWithoutNotifying)
{
    auto item = enumerationOfThree();
    CountingCell cell;
    item->setViewCell(&cell);
    item->setCaption("Surface");
    item->setNullPlaceholderValue("none");
    item->setImage(QIcon(QPixmap(4, 4)));
    // Value 1 picks "Asphalt" as the comment, so the empty comment after dispose() shows a real
    // clearing.
    item->setValue(1);
    int notifications = 0;
    struct Counter : platform::KeyValueObserver
    {
        // Has no initial value; it must be pointed at the counter before the observer is
        // registered.
        int *count;
        void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
        {
            ++*count;
        }
    } counter;
    counter.count = &notifications;
    // Registered after setValue(1), so whatever is counted comes from dispose() alone.
    item->addObserver(&counter, "value", platform::KeyValueObservingOptionNew, nullptr);

    item->dispose();
    EXPECT_TRUE(item->isDisposed());
    EXPECT_TRUE(item->caption().isEmpty());
    EXPECT_TRUE(item->comment().isEmpty());
    EXPECT_EQ(item->viewCell(), nullptr);
    EXPECT_FALSE(item->nullPlaceholderValue().isValid());
    EXPECT_TRUE(item->image().isNull());
    EXPECT_FALSE(item->value().isValid());
    EXPECT_EQ(notifications, 0);
    // The observer is a local object, so it is taken off while it still exists; this works on a
    // disposed item as well.
    item->removeObserver(&counter, "value");
}

} // namespace modeldisplayitemtest
