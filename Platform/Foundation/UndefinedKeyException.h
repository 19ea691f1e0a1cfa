#pragma once

#include <QString>

#include <exception>
#include <string>

namespace platform {

// Raised by key-value coding for a key that the receiver's class does not know (the default
// valueForUndefinedKey and setValueForUndefinedKey). The reason reads
// "[<Class 0x...> valueForUndefinedKey:]: this class is not key value coding-compliant for the key name.".
class UndefinedKeyException : public std::exception
{
public:
    // operation: "valueForUndefinedKey:" or "setValue:forUndefinedKey:"; receiver: "<Class 0x...>".
    UndefinedKeyException(const QString &receiver, const QString &operation, QString key);

    const QString &name() const;
    const QString &key() const { return _key; }
    const QString &reason() const { return _reason; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _key;
    QString _reason;
    std::string _what;
};

} // namespace platform
