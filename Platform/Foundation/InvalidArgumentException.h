#pragma once

#include <QString>

#include <exception>
#include <string>

namespace platform {

// The platform's "invalid argument" failure: raised for nil set on a scalar key (the default
// setNilValueForKey) and for an operation that an object does not perform.
class InvalidArgumentException : public std::exception
{
public:
    explicit InvalidArgumentException(QString reason);

    const QString &name() const;
    const QString &reason() const { return _reason; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _reason;
    std::string _what;
};

} // namespace platform
