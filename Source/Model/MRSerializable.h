#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class Object;
} // namespace platform

// Serialized ids mapped to the elements already rebuilt from a dictionary form. Reading an
// element looks up the elements it refers to here and enters the element itself under its id,
// so later forms can refer to it.
using MRSerializationMapping = QHash<QString, std::shared_ptr<platform::Object>>;

// Elements of the route network that can be written as a plain dictionary of property-list
// values (snapshots, the route finder's keys, debug files) and rebuilt from it.
class MRSerializable
{
public:
    virtual ~MRSerializable() = default;

    // The element's key in dictionary forms: its identifier when it has one, else a generated
    // text that is stable only while the object lives.
    virtual QString serializedObjectID() const = 0;
    // The element's dictionary form.
    virtual QVariantMap serialize() const = 0;
    // Fills the receiver, made with its plain constructor and held by a std::shared_ptr, from
    // its dictionary form: references are resolved through the mapping, and the receiver is
    // entered in it. NO when the form cannot make an element.
    virtual bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) = 0;

    // The id of an element that has no identifier of its own: the class name, "_" and the
    // base-24 hash of the element's address. It is stable while the element lives, and differs
    // between runs.
    static QString generatedSerializedObjectID(const platform::Object *object);

protected:
    // Readers of one entry of a form: the fallback when the key is missing, nothing when the
    // value has the wrong kind (a text where a number belongs, a negative unsigned number), so
    // that a damaged form is refused before anything is changed.
    static std::optional<double> doubleForKey(const QVariantMap &form, const QString &key, double fallback);
    static std::optional<std::uint64_t> unsignedForKey(const QVariantMap &form, const QString &key,
                                                       std::uint64_t fallback);
    static std::optional<QString> stringForKey(const QVariantMap &form, const QString &key,
                                               const QString &fallback = QString());
    // The element as the shared pointer the mapping holds; nullptr (reported) for an element
    // that no std::shared_ptr holds, which can therefore not be entered.
    static std::shared_ptr<platform::Object> sharedElement(platform::Object *element);
};
