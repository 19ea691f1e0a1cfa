/*
 * Readers for values in a dictionary form, along with helpers for element ids and shared
 * ownership. The number and text readers share one contract: an absent key yields the caller's
 * fallback, while a present value of the wrong type yields nullopt, so a damaged form can be told
 * from an incomplete one. Types are checked before converting, because QVariant would otherwise
 * turn a text such as "12" into a number.
 */
#include "MRSerializable.h"

#include "HVDebug.h"
#include "String+MRKitAdditions.h"

#include "Platform/Foundation/Object.h"

#include <cmath>

namespace {

// Numbers of property lists, whatever integer or real type the reader chose; booleans and
// texts are no numbers.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloatingPoint(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

} // namespace

QString MRSerializable::generatedSerializedObjectID(const platform::Object *object)
{
    if (!HVEnsureNotNil(object))
        return {};
    // The id follows the object's address, so two live objects of one class differ in the hashed
    // text, but an id must not be matched against one from another run.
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
    if (isFloatingPoint(*found)) {
        const double value = found->toDouble();
        // The bound is 2^64, the first double too large for the result; casting such a value, a
        // negative one or NaN would be undefined. Fractions are cut, so 3.7 gives 3, yet -0.5 is
        // refused.
        if (!std::isfinite(value) || value < 0 || value >= 18446744073709551616.0)
            return std::nullopt;
        return std::uint64_t(value);
    }
    // Read unsigned, since 2^63 and above would turn negative as qint64 and be refused below.
    if (found->typeId() == QMetaType::ULongLong || found->typeId() == QMetaType::ULong)
        return found->toULongLong();
    const qint64 value = found->toLongLong();
    if (value < 0)
        return std::nullopt;
    return std::uint64_t(value);
}

std::optional<QString> MRSerializable::stringForKey(const QVariantMap &form, const QString &key,
                                                    const QString &fallback)
{
    const auto found = form.constFind(key);
    if (found == form.constEnd())
        return fallback;
    if (found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::shared_ptr<platform::Object> MRSerializable::sharedElement(platform::Object *element)
{
    // Locking yields nullptr when no std::shared_ptr holds the element, so callers must expect a
    // null result.
    std::shared_ptr<platform::Object> shared = element ? element->weak_from_this().lock() : nullptr;
    HVEnsureNotNil(shared);
    return shared;
}
