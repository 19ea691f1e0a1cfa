#pragma once

#include "Platform/Foundation/Object.h"

#include <QFont>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QVariant>

#include <functional>
#include <memory>
#include <typeindex>

namespace platform {
class ClassInfo;
class Formatter;
}

// A stateless descriptor of one kind of attribute value (text, number, distance, date, label
// colour...): the kind of its values and how they are stored, edited, filtered, shown and
// converted to and from text. Each class has one shared instance (valueType()).
//
// Objects declare the value type of a key k by an operation named k followed by "ValueType"
// (registered with the object's class); classes declare it by a class operation of that name
// (registerClassOperation). valueTypeForKey and valueTypeForKeyPath find them.
class HVValueType : public platform::Object
{
public:
    // Comparison operators, numbered as the platform's predicates number them.
    enum PredicateOperator : unsigned {
        LessThan = 0,
        LessThanOrEqualTo = 1,
        GreaterThan = 2,
        GreaterThanOrEqualTo = 3,
        EqualTo = 4,
        NotEqualTo = 5,
        BeginsWith = 8,
        EndsWith = 9,
        Contains = 99,
    };
    // Stored attribute kinds, numbered as the platform's object store numbers them.
    enum AttributeType : unsigned {
        UndefinedAttributeType = 0,
        Integer16AttributeType = 100,
        Integer32AttributeType = 200,
        DoubleAttributeType = 500,
        StringAttributeType = 700,
        BooleanAttributeType = 800,
        DateAttributeType = 900,
        TransformableAttributeType = 1800,
    };
    using Comparator = std::function<int(const QVariant &, const QVariant &)>;

    HVValueType();
    ~HVValueType() override;

    // The shared instance of this class.
    static std::shared_ptr<HVValueType> valueType() { return sharedInstance<HVValueType>(); }

    // ---- What a type answers ----
    virtual QMetaType valueClass() const;
    virtual unsigned valueAttributeType() const;
    virtual int editorControlType() const;
    virtual QVariantList typicalValues() const;
    virtual QList<unsigned> predicateOperatorTypes() const;
    // A new formatter for showing values, or nullptr; the options are passed on and ignored.
    virtual std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const;
    // The size that the widest typical value needs on one line in the font.
    QSizeF textSizeForProposedLayoutWidth(double width, const QFont &font, const QVariant &options) const;

    virtual QString stringForValue(const QVariant &value) const;
    virtual QVariant valueForString(const QString &string) const;
    virtual QVariant storedValueForTypeValue(const QVariant &value) const;
    virtual QVariant typeValueForStoredValue(const QVariant &storedValue) const;

    QString stringForStoredValue(const QVariant &storedValue) const;
    QVariant storedValueForString(const QString &string) const;
    // -1, 0 or 1 as the values of two stored values compare; a stored value without a value is
    // reported and counts as the same.
    int compareStoredValue(const QVariant &storedValue1, const QVariant &storedValue2) const;
    Comparator storedValueComparator() const;
    Comparator storedValueComparatorReverse() const;

    // ---- Finding the value type of a key ----
    // The type the object declares for the key; the null object when it declares none.
    static QVariant valueTypeForKey(const platform::Object &object, const QString &key);
    // Through a dotted key path; nil when an object on the way is nil.
    static QVariant valueTypeForKeyPath(const platform::Object &object, const QString &keyPath);
    static QVariant valueTypeForUndefinedKey(const platform::Object &object, const QString &key);
    // The type a class declares for the key, or nil.
    static QVariant valueTypeForKey(const platform::ClassInfo &objectClass, const QString &key);
    // The type a class declares for the key in a context ("<key>ValueTypeInContext:"), else
    // the one it declares for the key.
    static QVariant valueTypeForKey(const platform::ClassInfo &objectClass, const QString &key,
                                    const QVariant &context);

    // A class operation of a registered class, taking the context (nil without one).
    using ClassOperation = std::function<QVariant(const QVariant &context)>;
    static void registerClassOperation(const QString &className, const QString &operationName, ClassOperation operation);

    // The value type held in a lookup's answer; nullptr for nil and the null object.
    static std::shared_ptr<HVValueType> fromVariant(const QVariant &value);

protected:
    // The one instance of T for the life of the process, made on first use under the registry's
    // lock, so that two threads never make two.
    template<typename T>
    static std::shared_ptr<T> sharedInstance()
    {
        return std::static_pointer_cast<T>(sharedInstance(typeid(T), [] { return std::make_shared<T>(); }));
    }

private:
    static std::shared_ptr<HVValueType> sharedInstance(std::type_index type,
                                                       const std::function<std::shared_ptr<HVValueType>()> &create);
};
