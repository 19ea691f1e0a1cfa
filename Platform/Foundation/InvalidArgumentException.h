#pragma once

#include "Platform/Foundation/Exception.h"

namespace platform {

// The platform's "invalid argument" failure: raised for nil set on a scalar key (the default
// setNilValueForKey) and for an operation that an object does not perform.
class InvalidArgumentException : public Exception
{
public:
    explicit InvalidArgumentException(QString reason)
        : Exception(QStringLiteral("NSInvalidArgumentException"), std::move(reason))
    {
    }
};

} // namespace platform
