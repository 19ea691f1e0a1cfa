#pragma once

#include <QString>
#include <QVariant>

namespace platform {

class EntityDescription;

// The kinds of value an attribute holds. In memory: 16- and 32-bit integers as int, 64-bit
// integers as qint64, doubles and floats as double and float, booleans as bool, strings as
// QString, dates as platform::Date, binary data as QByteArray, transformable values as whatever
// their value transformer turns back from data.
enum class AttributeType {
    Integer16,
    Integer32,
    Integer64,
    Double,
    Float,
    Boolean,
    String,
    Date,
    Binary,
    Transformable,
};

// One stored attribute of an entity: plain data, filled in while the model is built.
struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::String;
    bool optional = true;
    // The value a new object starts with (nil when none).
    QVariant defaultValue;
    // Whether the store keeps an index on the column, for fast look-ups by this attribute.
    bool indexed = false;
    // For transformable attributes: the name of the registered value transformer that turns the
    // value into data and back; empty takes the default transformer (Qt's own stream of the value).
    QString valueTransformerName;
    // Large data: loaded only when the value is first read, never with the object's other values.
    bool allowsExternalBinaryDataStorage = false;

    // Set when the model is finished: the entity that declares the attribute.
    const EntityDescription *entity = nullptr;

    // Whether the value stays out of the object's row load and is read on first access.
    bool loadsLazily() const { return type == AttributeType::Binary || allowsExternalBinaryDataStorage; }
    // The value converted to this attribute's in-memory form; nil stays nil. A value that does
    // not convert answers nil and sets *ok to false.
    QVariant coerce(const QVariant &value, bool *ok = nullptr) const;
    // A short name of the type ("string", "integer 32", ...) for model hashes and messages.
    static QString typeName(AttributeType type);
};

} // namespace platform
