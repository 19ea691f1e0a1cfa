#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>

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
};
