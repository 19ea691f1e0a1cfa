/*
 * Exercises a controller that holds one value, passes each real change to a block, shows a
 * placeholder for empty values and can be bound to a property of another object. The tests install
 * a BlockLog's block first, then set or bind values, and compare the controller's value, the
 * logged values and the title of the bound model. The order matters for the log: whatever happens
 * before the block is installed is not recorded.
 */
#include "HVValueController.h"

#include "BindingTestModel.h"
#include "HVMapping.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

using bindingtest::Model;

namespace {

using bindingtest::Title;

// Records the values the change block saw.
struct BlockLog
{
    QVariantList values;
    HVValueController::ChangedValueBlock block()
    {
        // Captures the log by address, so the log must stay alive and in place while values are
        // being set. The controller argument is ignored.
        return [this](HVValueController *, const QVariant &value) { values.append(value); };
    }
};

} // namespace

TEST(HVValueControllerTests, ChangeBlockRunsForEachRealChangeOnly)
{
    auto controller = std::make_shared<HVValueController>();
    BlockLog log;
    controller->setUpdateForChangedValueBlock(log.block());
    int announcements = 0;
    const auto token = controller->observe(QStringLiteral("value"), 0, [&](platform::Object *, const platform::KeyValueChange &) {
        ++announcements;
    });

    controller->setValue(QStringLiteral("a"));
    controller->setValue(QStringLiteral("a"));
    controller->setValue(QStringLiteral("b"));
    // Three sets give two entries: the second "a" equals the value already held, so it reaches
    // neither the block nor the observer.
    EXPECT_EQ(log.values, (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(announcements, 2) << "an equal value is not announced";
}

TEST(HVValueControllerTests, PlaceholderStandsInForEmptyValues)
{
    HVValueController controller;
    BlockLog log;
    controller.setUpdateForChangedValueBlock(log.block());
    controller.setNullPlaceholderValue(QStringLiteral("none"));
    controller.setValue(QStringLiteral("a"));
    controller.setValue(QVariant());
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("none")));
    // The platform null object and an invalid QVariant both count as empty. The value is already
    // "none", so both calls end at "none" again and add nothing to the log.
    controller.setValue(platform::null());
    controller.setValue(QVariant());
    EXPECT_EQ(log.values, (QVariantList{QStringLiteral("a"), QStringLiteral("none")})) << "the second empty value changes nothing";
}

TEST(HVValueControllerTests, BoundValueFollowsTheObjectAndWritesBack)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    HVValueController controller;
    BlockLog log;
    controller.setUpdateForChangedValueBlock(log.block());
    controller.bindValueToObject(model, Title);
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("a")));
    ASSERT_FALSE(log.values.isEmpty()) << "binding runs the change block at least once";
    EXPECT_EQ(log.values.last(), QVariant(QStringLiteral("a")));

    // Drops the entries made while binding, whose number is left open, so that the next check can
    // ask for exactly one entry.
    log.values.clear();
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("b")));
    EXPECT_EQ(log.values, QVariantList{QStringLiteral("b")}) << "a bound change runs the block once";
    controller.setValue(QStringLiteral("c"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("c")));

    // Unbinding leaves the last value, "c", in place; the model then moves on to "d" alone.
    controller.unbindValue();
    model->setTitle(QStringLiteral("d"));
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("c")));
}

TEST(HVValueControllerTests, MappedBindingAndTriggerTwo)
{
    auto mapping = HVMapping::mapping();
    mapping->insertLeftValue(1, QStringLiteral("one"));
    mapping->insertLeftValue(2, QStringLiteral("two"));
    auto model = Model::withTitle(1);
    HVValueController controller;
    controller.setBindingTrigger(2);
    BlockLog log;
    controller.setUpdateForChangedValueBlock(log.block());
    // Left values belong to the model and right values to the controller. The model's 1 is
    // therefore read as "one", and setting "one" on the controller later writes 1 back.
    controller.bindValueToObject(model, Title, mapping);
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("one"))) << "the value is read once at the end of binding";
    EXPECT_FALSE(log.values.isEmpty());

    model->setTitle(2);
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("two")));
    controller.setValue(QStringLiteral("one"));
    EXPECT_EQ(model->title(), QVariant(1));
}

TEST(HVValueControllerTests, BindingAnEmptyValueTakesThePlaceholder)
{
    auto model = Model::withTitle(QVariant());
    HVValueController controller;
    controller.setNullPlaceholderValue(QStringLiteral("none"));
    BlockLog log;
    controller.setUpdateForChangedValueBlock(log.block());
    controller.bindValueToObject(model, Title);
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("none")));
    EXPECT_FALSE(log.values.isEmpty());
    EXPECT_FALSE(model->title().isValid()) << "the placeholder is not written into the object";

    // A binding that started empty still writes through: the real value replaces the placeholder
    // in the controller and lands in the model.
    controller.setValue(QStringLiteral("real"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("real")));
    controller.setValue(QVariant());
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("none")));
    EXPECT_FALSE(model->title().isValid()) << "clearing the value clears the object, without the placeholder";
}

TEST(HVValueControllerTests, DisposedControllerKeepsItsValueAndIgnoresChanges)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    HVValueController controller;
    BlockLog log;
    controller.setUpdateForChangedValueBlock(log.block());
    controller.setNullPlaceholderValue(QStringLiteral("none"));
    controller.bindValueToObject(model, Title);
    // Dispose removes the binding, the placeholder and the block, but the value stays "a".
    controller.dispose();
    EXPECT_FALSE(controller.hasBinding(QStringLiteral("value")));
    EXPECT_FALSE(controller.nullPlaceholderValue().isValid());
    EXPECT_FALSE(controller.updateForChangedValueBlock());
    // After dispose a set has no effect: the empty value neither clears "a" nor brings "none"
    // back.
    controller.setValue(QVariant());
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("a")));
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.value(), QVariant(QStringLiteral("a")));
}
