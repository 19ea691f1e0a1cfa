/*
 * Builds ids for elements and reads single entries of their dictionary forms. The three readers
 * share one path: look the key up, fall back if it is absent, and test the stored kind before
 * converting, since QVariant's own conversions would let mismatches through. No function here
 * keeps state or changes the form.
 */
#include "MRSerializable.h"

#include "HVDebug.h"
#include "String+MRKitAdditions.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <cmath>

namespace {

using Kind = platform::PropertyListValue::Kind;

// Numbers of property lists, whatever integer or real type the reader chose; booleans and
// texts are no numbers here.
bool isNumber(const QVariant &value)
{
    const Kind kind = platform::PropertyListValue::kind(value);
    return kind == Kind::Integer || kind == Kind::Real;
}

} // namespace

QString MRSerializable::generatedSerializedObjectID(const platform::Object *object)
{
    if (!HVEnsureNotNil(object))
        return {};
    // Once the object is freed, a later one of the same class can get its address and so the same
    // id.
    const QString address = QString::asprintf("%p", static_cast<const void *>(object));
    return QStringLiteral("%1_%2").arg(object->className(), MRKitAdditions::stringAsBase24ForHash(address));
}

std::optional<double> MRSerializable::doubleForKey(const QVariantMap &form, const QString &key, double fallback)
{
    const auto found = form.constFind(key);
    if (found == form.constEnd())
        return fallback;
    if (!isNumber(*found))
        return std::nullopt;
    return found->toDouble();
}

std::optional<std::uint64_t> MRSerializable::unsignedForKey(const QVariantMap &form, const QString &key,
                                                            std::uint64_t fallback)
{
    const auto found = form.constFind(key);
    if (found == form.constEnd())
        return fallback;
    if (!isNumber(*found))
        return std::nullopt;
    if (platform::PropertyListValue::kind(*found) == Kind::Real) {
        const double value = found->toDouble();
        // Casting a double outside the target's range is undefined, so this test comes before the
        // cast; 2^64 is the first value too large. 3.7 passes and becomes 3, while -0.5 is
        // refused.
        if (!std::isfinite(value) || value < 0 || value >= 18446744073709551616.0)
            return std::nullopt;
        return std::uint64_t(value);
    }
    // Integers are not read through double, which would round large values above 2^53.
    const auto integer = platform::PropertyListValue::integer(*found);
    if (integer.negative)
        return std::nullopt;
    return integer.unsignedValue;
}

std::optional<QString> MRSerializable::stringForKey(const QVariantMap &form, const QString &key,
                                                    const QString &fallback)
{
    const auto found = form.constFind(key);
    if (found == form.constEnd())
        return fallback;
    // Without this test toString would turn the number 12 into "12".
    if (found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::shared_ptr<platform::Object> MRSerializable::sharedElement(platform::Object *element)
{
    // Joins the existing ownership; a second shared_ptr made from the raw pointer would delete the
    // element twice.
    std::shared_ptr<platform::Object> shared = element ? element->weak_from_this().lock() : nullptr;
    HVEnsureNotNil(shared);
    return shared;
}
