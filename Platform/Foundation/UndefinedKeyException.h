#pragma once

#include "Platform/Foundation/Exception.h"

namespace platform {

// Raised by key-value coding for a key that the receiver's class does not know (the default
// valueForUndefinedKey and setValueForUndefinedKey). The reason reads
// "[<Class 0x...> valueForUndefinedKey:]: this class is not key value coding-compliant for the key name.".
class UndefinedKeyException : public Exception
{
public:
    // operation: "valueForUndefinedKey:" or "setValue:forUndefinedKey:"; receiver: "<Class 0x...>".
    UndefinedKeyException(const QString &receiver, const QString &operation, QString key);

    const QString &key() const { return _key; }

private:
    QString _key;
};

} // namespace platform
