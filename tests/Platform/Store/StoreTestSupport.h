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
    QVariant transformedValue(const QVariant &value) const override { return value.toByteArray(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value; }
};

// "key == value" that a store can translate to SQL, standing in for the comparison predicates
// of the predicate parser.
class KeyEqualsPredicate final : public Predicate
{
public:
    KeyEqualsPredicate(QString key, QVariant value)
        : _key(std::move(key))
        , _value(std::move(value))
    {
    }
    bool evaluateWithObject(const QVariant &object, const QVariantMap &) const override
    {
        return platform::isEqual(platform::valueForKey(object, _key), _value);
    }
    QString predicateFormat() const override { return QStringLiteral("%1 == %2").arg(_key, _value.toString()); }
    PredicatePtr withSubstitutionVariables(const QVariantMap &) const override
    {
        return std::make_shared<KeyEqualsPredicate>(_key, _value);
    }
    PredicateSqlTranslation toSql(const PredicateSqlMapping &mapping) const override
    {
        const auto column = mapping.columnForKeyPath(_key);
        if (!column)
            return {};
        return {*column + QStringLiteral(" = ?"), {mapping.sqlValue(_key, _value)}, true};
    }

private:
    QString _key;
    QVariant _value;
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

    static ManagedObjectPtr insert(const ManagedObjectContextPtr &context, const QString &entity, const QVariantMap &values = {})
    {
        auto object = context->insertNewObjectForEntityForName(entity);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }

    static PredicatePtr where(const QString &key, const QVariant &value)
    {
        return Predicate::withBlock([key, value](const QVariant &object, const QVariantMap &) {
            return platform::isEqual(platform::valueForKey(object, key), value);
        });
    }

    static PredicatePtr equals(const QString &key, const QVariant &value)
    {
        return std::make_shared<KeyEqualsPredicate>(key, value);
    }

    static QStringList names(const ManagedObjectList &objects, const QString &key = QStringLiteral("name"))
    {
        QStringList result;
        for (const auto &object : objects)
            result << object->valueForKey(key).toString();
        return result;
    }

    QTemporaryDir folder;
};

} // namespace storetest
