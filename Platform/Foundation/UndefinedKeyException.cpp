#include "Platform/Foundation/UndefinedKeyException.h"

namespace platform {

UndefinedKeyException::UndefinedKeyException(const QString &receiver, const QString &operation, QString key)
    : _key(std::move(key))
{
    _reason = QStringLiteral("[%1 %2]: this class is not key value coding-compliant for the key %3.")
                  .arg(receiver, operation, _key);
    _what = (name() + QStringLiteral(": ") + _reason).toStdString();
}

const QString &UndefinedKeyException::name() const
{
    static const QString name = QStringLiteral("NSUnknownKeyException");
    return name;
}

} // namespace platform
