/*
 * Gives store tests a temporary folder, a registered transformer for song payloads, and short
 * helpers to insert objects, build predicates and list values. SetUp runs before the test body, so
 * both folder and transformer are ready when a test opens its first stack.
 */
#pragma once

#include "StoreTestModels.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Store/Predicate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace storetest {

// Keeps song payloads as they are.
class PayloadTransformer final : public ValueTransformer
{
public:
    // A QString payload becomes its UTF-8 bytes and stays bytes after the reverse, so use a
    // QByteArray where a test compares payloads.
    QVariant transformedValue(const QVariant &value) const override { return value.toByteArray(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value; }
};

// A test with a fresh folder for store files and the payload transformer registered.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ValueTransformer::setValueTransformer(std::make_shared<PayloadTransformer>(),
                                              QStringLiteral("StoreTestPayloadTransformer"));
    }

    QString path(const QString &name = QStringLiteral("Store.sqlite")) const { return folder.filePath(name); }

    // Leaves the object unsaved; the test calls save itself. An object as a value must be wrapped
    // with toVariant.
    static ManagedObjectPtr insert(const ManagedObjectContextPtr &context, const QString &entity, const QVariantMap &values = {})
    {
        auto object = context->insertNewObjectForEntityForName(entity);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }

    // Compares in C++ through a block, unlike equals. Key and value are captured by copy, so the
    // predicate may outlive the arguments.
    static PredicatePtr where(const QString &key, const QVariant &value)
    {
        return Predicate::withBlock([key, value](const QVariant &object, const QVariantMap &) {
            return platform::isEqual(platform::valueForKey(object, key), value);
        });
    }

    // "key == value", which the store translates to SQL.
    static PredicatePtr equals(const QString &key, const QVariant &value)
    {
        return Predicate::withFormat(QStringLiteral("%K == %@"), {key, value});
    }

    // Keeps the order and gives one entry per object, an empty string for a null value, so
    // comparing the result also checks order and count.
    static QStringList names(const ManagedObjectList &objects, const QString &key = QStringLiteral("name"))
    {
        QStringList result;
        for (const auto &object : objects)
            result << object->valueForKey(key).toString();
        return result;
    }

    // Deletes itself and its contents with the fixture, after the locals of the test body are
    // gone.
    QTemporaryDir folder;
};

} // namespace storetest
