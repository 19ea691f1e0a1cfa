/*
 * Checks how a host object binds one of its names to a key path of a model, hears the model's
 * changes and writes values back through the binding. BindingHost supplies what the mix-in asks
 * for: a table for the records, a context for the names it handles and the method that receives
 * the changes. defaultBind() needs both table and context, and what it sets up lasts until the
 * name is unbound or bound again. A value set without a binding is kept in the same table.
 */
#include "HVKeyValueBindingAdditions.h"

#include "BindingTestModel.h"

#include <gtest/gtest.h>

using bindingtest::Model;

namespace {

using bindingtest::Title;
// A name for which BindingHost gives no context, used to see a binding declined.
const QString Other = QStringLiteral("other");

// Upper case one way, lower case back.
class UpperCaseTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        // Nil passes through unchanged; toString() would turn it into an empty text and the two
        // could no longer be told apart.
        return value.isValid() ? QVariant(value.toString().toUpper()) : value;
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        return value.isValid() ? QVariant(value.toString().toLower()) : value;
    }
};

// A host that handles "title" itself and leaves every other name to the platform.
class BindingHost : public platform::Object, public HVKeyValueBindingAdditions
{
public:
    struct Heard
    {
        QString keyPath;
        // Null when the value was set without a binding, since no object is observed then.
        platform::Object *object;
        QVariant newValue;
        void *context;
    };

    bool keepsTable = true;
    QList<Heard> heard;
    QStringList unbound;
    // Its address serves as the context for "title"; the number itself is not used.
    int titleContext = 0;

    HVBindingInfoContainer *bindingInfoContainer() override
    {
        if (!keepsTable)
            return nullptr;
        // The table is made on the first request and then kept, so the pointer handed out stays
        // valid as long as the host lives.
        if (!_table)
            _table.emplace();
        return &*_table;
    }
    void *contextForBinding(const QString &binding) override { return binding == Title ? &titleContext : nullptr; }
    void unbind(const QString &binding) override
    {
        // Notes the calls that come through this override, such as the one made when a name is
        // bound again. Calling defaultUnbind() directly leaves no entry.
        unbound.append(binding);
        defaultUnbind(binding);
    }
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override
    {
        heard.append({keyPath, object, change.newValue, context});
    }

private:
    std::optional<HVBindingInfoContainer> _table;
};

} // namespace

TEST(HVKeyValueBindingAdditionsTests, HostTakesItsOwnBindingAndHearsTheValueAtOnce)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    BindingHost host;
    ASSERT_TRUE(host.defaultBind(Title, model, Title, std::nullopt));
    // Binding alone already delivers the current value, before the model has changed.
    ASSERT_EQ(host.heard.size(), 1);
    EXPECT_EQ(host.heard[0].context, &host.titleContext);
    EXPECT_EQ(host.heard[0].newValue, QVariant(QStringLiteral("a")));
    EXPECT_EQ(host.bindingInfoContainer()->value(Title).size(), 2) << "nil options leave two entries";
    EXPECT_EQ(host.controllerForBinding(Title), model);
    EXPECT_EQ(host.keyPathForBinding(Title), Title);

    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(host.heard.size(), 2);
    EXPECT_EQ(host.valueForBinding(Title), QVariant(QStringLiteral("b")));
    // While the name is bound, the value goes to the model at the bound key path and not into the
    // host's table.
    host.setValueForBinding(QStringLiteral("c"), Title);
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("c")));

    ASSERT_TRUE(host.defaultUnbind(Title));
    EXPECT_FALSE(host.defaultUnbind(Title)) << "nothing is held any more";
    // Counted after unbinding, so that the comparison covers just the change made next.
    const auto heardBefore = host.heard.size();
    model->setTitle(QStringLiteral("d"));
    EXPECT_EQ(host.heard.size(), heardBefore) << "unbinding ends the observation";
}

TEST(HVKeyValueBindingAdditionsTests, BindingANameAgainUnbindsTheEarlierOneFirst)
{
    auto first = Model::withTitle(QStringLiteral("a"));
    auto second = Model::withTitle(QStringLiteral("b"));
    BindingHost host;
    host.defaultBind(Title, first, Title, std::nullopt);
    host.defaultBind(Title, second, Title, QVariantMap{{QStringLiteral("k"), 1}});
    // A single entry shows that binding a free name does not call unbind(), whereas binding it a
    // second time does.
    EXPECT_EQ(host.unbound, QStringList{Title});
    EXPECT_EQ(host.controllerForBinding(Title), second);
    EXPECT_EQ(host.bindingInfoContainer()->value(Title).value(platform::OptionsKey).toMap().value(QStringLiteral("k")), 1);
    const auto heardBefore = host.heard.size();
    // The first model is still alive and changing, but the host must not hear it any more.
    first->setTitle(QStringLiteral("x"));
    EXPECT_EQ(host.heard.size(), heardBefore);
}

TEST(HVKeyValueBindingAdditionsTests, NamesWithoutContextOrHostsWithoutTableAreDeclined)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    BindingHost host;
    EXPECT_FALSE(host.defaultBind(Other, model, Title, std::nullopt));
    // A declined name must leave neither a record nor a notification behind.
    EXPECT_TRUE(host.bindingInfoContainer()->isEmpty());
    EXPECT_TRUE(host.heard.isEmpty());
    EXPECT_FALSE(host.defaultUnbind(Other));

    BindingHost tableless;
    tableless.keepsTable = false;
    // Title has a context here, so it is the missing table that makes binding fail: there is
    // nowhere to keep the record.
    EXPECT_FALSE(tableless.defaultBind(Title, model, Title, std::nullopt));
    EXPECT_FALSE(tableless.defaultUnbind(Title));

    // The mix-in itself names no context.
    struct Plain : HVKeyValueBindingAdditions
    {
    } plain;
    EXPECT_EQ(plain.contextForBinding(Title), nullptr);
    EXPECT_EQ(plain.bindingInfoContainer(), nullptr);
}

TEST(HVKeyValueBindingAdditionsTests, UnboundValueIsKeptAndHeardByTheHost)
{
    BindingHost host;
    host.setValueForBinding(QStringLiteral("kept"), Title);
    EXPECT_EQ(host.bindingInfoContainer()->value(Title).value(HVUnboundValueKey), QVariant(QStringLiteral("kept")));
    ASSERT_EQ(host.heard.size(), 1);
    EXPECT_EQ(host.heard[0].keyPath, Title);
    // The host hears an unbound value through the same method as an observed one, with the binding
    // name as key path and no object.
    EXPECT_EQ(host.heard[0].object, nullptr);
    EXPECT_EQ(host.heard[0].context, &host.titleContext);
    EXPECT_EQ(host.valueForBinding(Title), QVariant(QStringLiteral("kept")));

    host.setValueForBinding(QStringLiteral("kept"), Title);
    EXPECT_EQ(host.heard.size(), 1) << "an equal value does nothing";
    host.setValueForBinding(QVariant(), Title);
    EXPECT_FALSE(host.bindingInfoContainer()->contains(Title)) << "nil removes the record";
    // Removing the value counts as a change, so the host hears it as the second call after "kept".
    EXPECT_EQ(host.heard.size(), 2);
}

TEST(HVKeyValueBindingAdditionsTests, TransformerByObjectOrByName)
{
    auto model = Model::withTitle(QStringLiteral("abc"));
    const auto transformer = std::make_shared<UpperCaseTransformer>();
    BindingHost host;
    // The transformer is converted to the base pointer type first, because a QVariant remembers
    // the exact type put into it and a pointer to the subclass would be a different one.
    host.defaultBind(Title, model, Title,
                     QVariantMap{{platform::ValueTransformerBindingOption, QVariant::fromValue(platform::ValueTransformerPtr(transformer))}});
    EXPECT_EQ(host.valueTransformerForBinding(Title), transformer);
    EXPECT_EQ(host.valueForBinding(Title), QVariant(QStringLiteral("ABC")));
    // Writing runs the transformer backwards: "XYZ" is set on the host and the model receives
    // "xyz".
    host.setValueForBinding(QStringLiteral("XYZ"), Title);
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("xyz")));
    host.defaultUnbind(Title);

    const QString name = QStringLiteral("HVKeyValueBindingAdditionsTestsUpperCase");
    platform::ValueTransformer::setValueTransformer(transformer, name);
    host.defaultBind(Title, model, Title, QVariantMap{{platform::ValueTransformerNameBindingOption, name}});
    // The model still holds "xyz" from the write above, so "XYZ" shows that the transformer was
    // found by its name.
    EXPECT_EQ(host.valueForBinding(Title), QVariant(QStringLiteral("XYZ")));
    // Names are registered for the whole process, so the entry is taken out again before it can
    // affect other tests.
    platform::ValueTransformer::setValueTransformer(nullptr, name);

    host.defaultUnbind(Title);
    host.defaultBind(Title, model, Title, std::nullopt);
    // A new binding without options must not inherit the transformer of the one before it.
    EXPECT_EQ(host.valueTransformerForBinding(Title), nullptr);
    host.unbindAll();
    EXPECT_TRUE(host.bindingInfoContainer()->isEmpty());
}
