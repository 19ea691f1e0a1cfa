/*
 * Builds the exception's reason and keeps the key; the base class is initialised first, so the
 * reason uses the key before it is moved.
 */
#include "Platform/Foundation/UndefinedKeyException.h"

namespace platform {

UndefinedKeyException::UndefinedKeyException(const QString &receiver, const QString &operation, QString key)
    : Exception(QStringLiteral("NSUnknownKeyException"),
                QStringLiteral("[%1 %2]: this class is not key value coding-compliant for the key %3.")
                    .arg(receiver, operation, key))
    , _key(std::move(key))
{
}

} // namespace platform
