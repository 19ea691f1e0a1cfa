/*
 * Checks how a controller keeps its own key paths equal to those of observed models, with and
 * without mappings, placeholders, disabling and disposal. Most tests bind a TitleController to a
 * Model, change one side and read the other, usually without running an event loop, since values
 * travel synchronously. Failed conditions are reported rather than thrown, so capturedReports()
 * runs a step and returns the text it produced. One rule explains several results: a controller
 * has a single observation, belonging to the latest binding, but it keeps a write-back record for
 * each bound name.
 */
#include "OutputCapture.h"
#include "HVController.h"

#include "BindingTestModel.h"
#include "HVMapping.h"

#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/Null.h"

#include <gtest/gtest.h>

#include <thread>

using bindingtest::Model;
using bindingtest::TitleController;

namespace {

using bindingtest::Title;

using outputcapture::capturedReports;

// The left side holds the observed values and the right side the controller's: a model title of 1
// shows as "red", and setting "green" writes 2. Other values have no partner.
std::shared_ptr<HVMapping> colourMapping()
{
    auto mapping = HVMapping::mapping();
    mapping->insertLeftValue(1, QStringLiteral("red"));
    mapping->insertLeftValue(2, QStringLiteral("green"));
    return mapping;
}

struct CountingDelegate : HVControllerDelegate
{
    // Stores the caller rather than a number, so a test can check both how often a reload was
    // announced and by whom.
    QList<HVController *> reloaded;
    void reloadController(HVController *controller) override { reloaded.append(controller); }
};

} // namespace

TEST(HVControllerTests, NewControllerIsInitialisedEnabledWithTriggerThree)
{
    TitleController controller;
    EXPECT_TRUE(controller.isInitialized());
    EXPECT_TRUE(controller.isEnabled());
    // Trigger 3 delivers the observed value during bind; with 2 the controller waits for the next
    // change.
    EXPECT_EQ(controller.bindingTrigger(), 3u);
    controller.awake();
    EXPECT_TRUE(controller.isAwake());
    // Takes an awake controller back to the initialised state, which is why awake() is called
    // first.
    controller.reset();
    EXPECT_TRUE(controller.isInitialized());
}

TEST(HVControllerTests, BindingKeepsBothKeyPathsEqualInBothDirections)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    // One bind call sets up both directions; the later steps change each side in turn without
    // further setup.
    controller.bind(Title, model, Title);

    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a"))) << "the default trigger delivers at once";
    EXPECT_TRUE(controller.hasBinding(Title));
    EXPECT_EQ(controller.observedObjectForBinding(Title), model);
    EXPECT_EQ(controller.observedKeyPathForBinding(Title), Title);
    EXPECT_FALSE(controller.optionsForBinding(Title).has_value()) << "no options, no options entry";

    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("b")));

    controller.setTitle(QStringLiteral("c"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("c")));

    // Clearing the controller clears the observed value; a real value comes back.
    controller.setTitle(QVariant());
    // The cleared value arrives as an invalid QVariant, not as an empty string.
    EXPECT_FALSE(model->title().isValid());
    model->setTitle(QStringLiteral("d"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("d")));
}

TEST(HVControllerTests, TriggerTwoWaitsForTheFirstChange)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    // Must be set before bind, because bind is the moment when the trigger decides about the
    // initial value.
    controller.setBindingTrigger(2);
    controller.bind(Title, model, Title);
    EXPECT_FALSE(controller.title().isValid());
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("b")));
}

// Each row sets the controller's value, then gives the model an empty one, and names the title
// that must result. Without a placeholder, an absent value overwrites a real one but leaves a
// controller that is already empty as it is, so a null stays a null.
TEST(HVControllerTests, EmptyObservedValues)
{
    struct Case
    {
        const char *name;
        QVariant controllerValue;
        QVariant observedValue;
        std::optional<QVariantMap> options;
        QVariant expected;
    };
    const QVariant placeholder = QStringLiteral("none");
    const QVariantMap withPlaceholder{{platform::NullPlaceholderBindingOption, placeholder}};
    // Placeholder and mapping together: "none" has no partner in the colour mapping, so a
    // placeholder sent through it would be lost.
    QVariantMap placeholderAndMapping = withPlaceholder;
    placeholderAndMapping.insert(HVControllerMappingBindingOption, platform::toVariant(colourMapping()));
    const Case cases[] = {
        {"nil gives the placeholder", QStringLiteral("x"), QVariant(), withPlaceholder, placeholder},
        {"null gives the placeholder", QStringLiteral("x"), platform::null(), withPlaceholder, placeholder},
        {"the placeholder is not mapped", QStringLiteral("x"), QVariant(), placeholderAndMapping, placeholder},
        {"nil keeps a nil value", QVariant(), QVariant(), std::nullopt, QVariant()},
        {"nil keeps a null value", platform::null(), QVariant(), std::nullopt, platform::null()},
        {"nil overwrites a real value", QStringLiteral("x"), QVariant(), std::nullopt, QVariant()},
    };
    for (const Case &c : cases) {
        auto model = Model::withTitle(QStringLiteral("first"));
        TitleController controller;
        // Trigger 2 keeps the model's "first" out of the controller, so the row's own value is the
        // starting point.
        controller.setBindingTrigger(2);
        controller.bind(Title, model, Title, c.options);
        // The binding is already in place, so this also writes to the model. The observed value
        // must therefore be set after it.
        controller.setTitle(c.controllerValue);
        model->setTitle(c.observedValue);
        // Validity is compared as well as equality, so an absent value cannot pass for a present
        // one, whatever isEqual makes of the two.
        EXPECT_TRUE(platform::isEqual(controller.title(), c.expected) && controller.title().isValid() == c.expected.isValid())
            << c.name;
    }
}

TEST(HVControllerTests, TwoWayMappingMapsBothDirections)
{
    auto model = Model::withTitle(1);
    TitleController controller;
    controller.bind(Title, model, Title, QVariantMap{{HVControllerMappingBindingOption, platform::toVariant(colourMapping())}});
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("red")));
    model->setTitle(2);
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("green")));
    // The reverse lookup: "red" is found on the right side and its left partner 1 is written to
    // the model.
    controller.setTitle(QStringLiteral("red"));
    EXPECT_EQ(model->title(), QVariant(1));
}

TEST(HVControllerTests, DictionaryMappingIsOneWay)
{
    auto model = Model::withTitle(QStringLiteral("1"));
    TitleController controller;
    // Keys are observed values and entries are what the controller gets. Nothing leads back from
    // "one" to "1".
    const QVariantMap dictionary{{QStringLiteral("1"), QStringLiteral("one")}, {QStringLiteral("2"), QStringLiteral("two")}};
    QString reports = capturedReports(
        [&] { controller.bind(Title, model, Title, QVariantMap{{HVControllerMappingBindingOption, dictionary}}); });
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("one")));
    // Setting the mapped value on the controller must not echo it into the observed object.
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("1")));
    // Delivering "one" changes the controller's title, which could look like a change to write
    // back. The absence of this report shows that no write was tried.
    EXPECT_FALSE(reports.contains(QStringLiteral("not reversable"))) << reports.toStdString();

    model->setTitle(QStringLiteral("2"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("two")));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("2")));

    reports = capturedReports([&] { controller.setTitle(QStringLiteral("three")); });
    EXPECT_TRUE(reports.contains(QStringLiteral("not reversable, use mappings instead"))) << reports.toStdString();
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("three"))) << "the value passes unmapped";
}

TEST(HVControllerTests, UnknownMappingKindPassesValuesUnmapped)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    // 42 is neither a mapping object nor a dictionary, so there is nothing to look values up in.
    const QString bindReports = capturedReports(
        [&] { controller.bind(Title, model, Title, QVariantMap{{HVControllerMappingBindingOption, 42}}); });
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a")));
    // Exactly one report for the bind, even though it also delivers a value.
    EXPECT_EQ(bindReports.count(QStringLiteral("Undefined class for mapping")), 1) << bindReports.toStdString();
    EXPECT_TRUE(bindReports.contains(QStringLiteral("mappingType"))) << bindReports.toStdString();

    // The faulty option is stored with the binding, so a later write reports it again and still
    // passes the value on.
    const QString writeReports = capturedReports([&] { controller.setTitle(QStringLiteral("b")); });
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("b")));
    EXPECT_TRUE(writeReports.contains(QStringLiteral("Undefined class for mapping"))) << writeReports.toStdString();
}

TEST(HVControllerTests, UnbindStopsBothDirections)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    controller.bind(Title, model, Title);
    controller.unbind(QStringLiteral("unknown"));
    EXPECT_TRUE(controller.hasBinding(Title)) << "an unknown name is ignored";

    controller.unbind(Title);
    EXPECT_FALSE(controller.hasBinding(Title));
    // Each side is now changed once with the other expected to stay: the controller keeps "a"
    // while the model becomes "b", and the model keeps "b" while the controller becomes "c".
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a")));
    controller.setTitle(QStringLiteral("c"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("b")));
}

TEST(HVControllerTests, RebindingANameReportsAndTheNewObjectTakesOver)
{
    auto first = Model::withTitle(QStringLiteral("first"));
    auto second = Model::withTitle(QStringLiteral("second"));
    TitleController controller;
    controller.bind(Title, first, Title);
    // The failed condition is only reported; bind goes on and replaces the old binding, as the
    // checks below show.
    const QString reports = capturedReports([&] { controller.bind(Title, second, Title); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for !([self hasBinding:binding])"))) << reports.toStdString();

    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("second")));
    EXPECT_EQ(controller.observedObjectForBinding(Title), second);
    first->setTitle(QStringLiteral("ignored"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("second")));
    controller.setTitle(QStringLiteral("written"));
    EXPECT_EQ(second->title(), QVariant(QStringLiteral("written")));
    // Unlike two bindings under different names, rebinding the same name leaves no record of the
    // first object, so "written" does not reach it.
    EXPECT_EQ(first->title(), QVariant(QStringLiteral("ignored")));
}

TEST(HVControllerTests, OnlyTheLastBoundObjectDrivesButAllAreWrittenBack)
{
    auto first = Model::withTitle(QStringLiteral("a"));
    auto second = Model::withTitle(QStringLiteral("x"));
    TitleController controller;
    controller.bind(Title, first, Title);
    // A second name moves the controller's observation from first to second, while the record for
    // title stays.
    controller.bind(QStringLiteral("subtitle"), second, Title);
    EXPECT_EQ(controller.subtitle(), QVariant(QStringLiteral("x")));
    second->setTitle(QStringLiteral("y"));
    EXPECT_EQ(controller.subtitle(), QVariant(QStringLiteral("y")));

    // Nobody observes first any more, so the controller keeps "a" although the model now holds
    // "b".
    first->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a"))) << "the first observation ended";
    controller.setTitle(QStringLiteral("c"));
    EXPECT_EQ(first->title(), QVariant(QStringLiteral("c"))) << "its record still writes back";
    controller.setSubtitle(QStringLiteral("z"));
    EXPECT_EQ(second->title(), QVariant(QStringLiteral("z")));
}

TEST(HVControllerTests, SwitchedOffControllerTakesNoValues)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    controller.bind(Title, model, Title);
    // Awake first, so that the return to the initialised state can be seen when the controller is
    // switched off.
    controller.awake();
    controller.setEnabled(false);
    EXPECT_TRUE(controller.isInitialized()) << "switching off resets";
    EXPECT_EQ(controller.resets, 1);
    controller.setEnabled(false);
    EXPECT_EQ(controller.resets, 1) << "the same value changes nothing";

    // Dropped while the controller is off: its title stays "a".
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a")));

    controller.setEnabled(true);
    // Only the next change is checked; the test says nothing about whether switching on would
    // itself fetch the missed "b".
    model->setTitle(QStringLiteral("c"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("c")));
}

TEST(HVControllerTests, DisposedControllerAndDisposedObjects)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    auto delegate = std::make_shared<CountingDelegate>();
    TitleController controller;
    controller.setIdentifier(QStringLiteral("id"));
    controller.setDelegate(delegate);
    controller.setRepresentedObject(5);
    controller.bind(Title, model, Title);
    controller.reloadData();
    EXPECT_EQ(delegate->reloaded, QList<HVController *>{&controller});

    // Disposal ends the bindings and clears the identifier, delegate and represented object, but
    // the title keeps its last value, as the later checks rely on.
    controller.dispose();
    EXPECT_TRUE(controller.isDisposed());
    EXPECT_FALSE(controller.hasBinding(Title));
    EXPECT_TRUE(controller.identifier().isNull());
    EXPECT_FALSE(controller.delegate());
    EXPECT_FALSE(controller.representedObject().isValid());
    // Must be harmless when there is nothing left to unbind.
    controller.unbindAll();

    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a")));

    // The model holds "b" by now, so a bind that still delivered would show up in the title, which
    // must remain "a".
    const QString reports = capturedReports([&] { controller.bind(Title, model, Title); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for !([self isDisposed])"))) << reports.toStdString();
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a"))) << "a disposed controller takes no values";
    controller.setTitle(QStringLiteral("c"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("b"))) << "and writes none back";
}

TEST(HVControllerTests, DisposedObservedObjectIsLeftAlone)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    TitleController controller;
    controller.bind(Title, model, Title);
    // The disposed model still stores values, but takes no further part in the binding: its "b"
    // does not arrive, and the controller's "c" does not overwrite it.
    model->dispose();
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a")));
    controller.setTitle(QStringLiteral("c"));
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("b")));
}

TEST(HVControllerTests, MissingObservedObjectIsReported)
{
    TitleController controller;
    // The binding is refused, not merely reported: no record for the name remains.
    const QString reports = capturedReports([&] { controller.bind(Title, nullptr, Title); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for observable != nil"))) << reports.toStdString();
    EXPECT_FALSE(controller.hasBinding(Title));
}

TEST(HVControllerTests, MappingTable)
{
    // A row runs in two steps: bind to a model holding observedAtBind and check the controller,
    // then set setOnController and check the model. The last field is a piece of text that the
    // second step must report.
    struct Case
    {
        const char *name;
        QVariant mapping;
        QVariant observedAtBind;
        QVariant controllerAfterBind;
        QVariant setOnController;
        QVariant observedAfterSet;
        const char *writeReport; // nullptr: none expected
    };
    const QVariantMap dictionary{{QStringLiteral("1"), QStringLiteral("one")}, {QStringLiteral("2"), QStringLiteral("two")}};
    const QVariant twoWay = platform::toVariant(colourMapping());
    const Case cases[] = {
        {"two-way mapping, both directions", twoWay, 1, QStringLiteral("red"), QStringLiteral("green"), 2, nullptr},
        // The nil written back comes back as a change, and the mapping has no partner for nil.
        {"two-way mapping, values it lacks become nil", twoWay, 3, QVariant(), QStringLiteral("blue"), QVariant(),
         "missing nil mapping for left"},
        {"dictionary, observed to controller", dictionary, QStringLiteral("2"), QStringLiteral("two"), QStringLiteral("one"),
         QStringLiteral("one"), "not reversable, use mappings instead"},
        {"dictionary, a key it lacks gives nil", dictionary, QStringLiteral("9"), QVariant(), QStringLiteral("x"),
         QStringLiteral("x"), "not reversable, use mappings instead"},
        {"unknown kind passes values unmapped", 42, QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"),
         QStringLiteral("b"), "Undefined class for mapping"},
    };
    for (const Case &c : cases) {
        auto model = Model::withTitle(c.observedAtBind);
        TitleController controller;
        // A fresh title would already be invalid. Starting from "before" proves that the rows
        // expecting no value got it from the bind.
        controller.setTitle(QStringLiteral("before"));
        // Reports made while binding are captured but not checked here; only those of the write
        // matter.
        capturedReports([&] { controller.bind(Title, model, Title, QVariantMap{{HVControllerMappingBindingOption, c.mapping}}); });
        EXPECT_TRUE(platform::isEqual(controller.title(), c.controllerAfterBind)
                    && controller.title().isValid() == c.controllerAfterBind.isValid())
            << c.name << ": " << controller.title().toString().toStdString();
        // Holds even where the mapping finds no partner: the model keeps its 3 although the
        // controller received nothing.
        EXPECT_TRUE(platform::isEqual(model->title(), c.observedAtBind)) << c.name << ": binding wrote nothing back";

        const QString reports = capturedReports([&] { controller.setTitle(c.setOnController); });
        EXPECT_TRUE(platform::isEqual(model->title(), c.observedAfterSet)
                    && model->title().isValid() == c.observedAfterSet.isValid())
            << c.name << ": " << model->title().toString().toStdString();
        // Rows without an expected text must not fail any condition, so an unforeseen report also
        // fails the test.
        if (c.writeReport)
            EXPECT_TRUE(reports.contains(QLatin1String(c.writeReport))) << c.name << ": " << reports.toStdString();
        else
            EXPECT_FALSE(reports.contains(QStringLiteral("#ensure failed"))) << c.name << ": " << reports.toStdString();
    }
}

TEST(HVControllerTests, UnbindingEitherNameEndsTheOneObservation)
{
    // The two flags tell which model still receives the controller's values after one name is
    // unbound.
    struct Case
    {
        const char *name;
        QString unbound;
        bool titleWritesBack;
        bool subtitleWritesBack;
    };
    const Case cases[] = {
        {"unbinding the first name", Title, false, true},
        {"unbinding the second name", QStringLiteral("subtitle"), true, false},
    };
    for (const Case &c : cases) {
        auto first = Model::withTitle(QStringLiteral("a"));
        auto second = Model::withTitle(QStringLiteral("x"));
        TitleController controller;
        controller.bind(Title, first, Title);
        controller.bind(QStringLiteral("subtitle"), second, Title);
        // Either name ends the single observation, which belongs to second. Unbinding title
        // therefore also stops subtitle from following its model, though subtitle's write-back
        // record remains.
        controller.unbind(c.unbound);

        second->setTitle(QStringLiteral("y"));
        EXPECT_EQ(controller.subtitle(), QVariant(QStringLiteral("x"))) << c.name << ": the one observer is gone";
        first->setTitle(QStringLiteral("b"));
        EXPECT_EQ(controller.title(), QVariant(QStringLiteral("a"))) << c.name;

        controller.setTitle(QStringLiteral("t"));
        controller.setSubtitle(QStringLiteral("s"));
        // By now first holds "b" and second holds "y". Each becomes "t" or "s" only if the record
        // for its name survived, and the flag says which result is expected.
        EXPECT_EQ(first->title() == QVariant(QStringLiteral("t")), c.titleWritesBack) << c.name;
        EXPECT_EQ(second->title() == QVariant(QStringLiteral("s")), c.subtitleWritesBack) << c.name;

        // Binding again starts a new observation.
        controller.unbindAll();
        controller.bind(QStringLiteral("subtitle"), second, Title);
        second->setTitle(QStringLiteral("z"));
        EXPECT_EQ(controller.subtitle(), QVariant(QStringLiteral("z"))) << c.name;
    }
}

TEST(HVControllerTests, ChangeNotificationsOffTheMainThreadAreReported)
{
    TitleController controller;
    const QString reports = capturedReports([&] {
        std::thread worker([&] { controller.setTitle(QStringLiteral("from a worker")); });
        // Joined inside the captured step, so the worker's reports are complete before they are
        // read and its write is visible to the check on the title.
        worker.join();
    });
    // A single setTitle fails the main-thread condition twice, and neither failure stops the value
    // from being stored.
    EXPECT_EQ(reports.count(QStringLiteral("#ensure failed for [NSThread isMainThread]")), 2) << reports.toStdString();
    EXPECT_EQ(controller.title(), QVariant(QStringLiteral("from a worker"))) << "and the change goes on";
}
